#pragma once
// Global state of the stand-in (configuration, recorder, registry store, trace capture, ...).
// Each library keeps its own state and registers a reset function; resetForTest() restores every
// default and is called by the test fixture before each test.
#include <cstdint>
#include <functional>

namespace mrfw {

// Registers a function that restores one library's defaults. Call from a static initialiser.
bool registerReset(const char* name, std::function<void()> reset);

// Restores every registered default, in registration order.
void resetForTest();

// Faults the stand-in counts instead of reading or writing outside a record.
enum class Fault : int { RawOutOfRange = 0, IndexOutOfRange, HeaderOffset, Count_ };
void countFault(Fault f);
int64_t faultCount(Fault f);

} // namespace mrfw
