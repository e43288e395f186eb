#pragma once
// Status codes of the real-time events and the event-block recorder.
#include "common/NLSStatus.h"

namespace mrfw::rt {

constexpr NLS_STATUS kOk = 0x28140001u;

// Gradient events.
constexpr NLS_STATUS kGradAmplitude = 0xE8250001u;   // amplitude above the event's maximum
constexpr NLS_STATUS kGradSlew = 0xE8250002u;        // ramp shorter than amplitude step x rise time
constexpr NLS_STATUS kGradRaster = 0xE8250003u;      // time off the 10 us raster
constexpr NLS_STATUS kGradTime = 0xE8250004u;        // negative or inconsistent time
constexpr NLS_STATUS kGradMoment = 0xE8250005u;      // moment not reachable
constexpr NLS_STATUS kInvalidNumber = 0xE8250006u;   // NaN, limit <= 0, no axis

// RF pulses.
constexpr NLS_STATUS kRFInvalid = 0xE8250010u;       // invalid or not prepared
constexpr NLS_STATUS kRFVoltage = 0xE8250011u;       // peak voltage above the transmitter maximum
constexpr NLS_STATUS kRFExternalUnknown = 0xE8250012u;

// Readouts and slices.
constexpr NLS_STATUS kReadoutInvalid = 0xE8250020u;  // columns or dwell invalid
constexpr NLS_STATUS kSliceInvalid = 0xE8250021u;    // slice index outside the series, zero normal

// Event blocks.
constexpr NLS_STATUS kNoBlock = 0xE8250030u;         // no open block, or more than 4096 events
constexpr NLS_STATUS kOutsideBlock = 0xE8250031u;    // event outside its block
constexpr NLS_STATUS kBlockRaster = 0xE8250032u;     // raster violation in a block
constexpr NLS_STATUS kBlockAmplitude = 0xE8250033u;  // summed amplitude above the system limit
constexpr NLS_STATUS kBlockSlew = 0xE8250034u;       // summed slew above the system limit
constexpr NLS_STATUS kEventLimit = 0xE8250035u;      // a gradient beyond the limits it was prepared under
constexpr NLS_STATUS kRFOverlap = 0xE8250036u;       // RF on RF, on an enabled readout or on an earlier block's gradient
constexpr NLS_STATUS kBlockRFVoltage = 0xE8250037u;  // played RF peak above the amplifier limit

// Waits.
constexpr NLS_STATUS kWakeupNever = 0xE8250038u;     // the awaited wake-up never comes (no signal)

} // namespace mrfw::rt
