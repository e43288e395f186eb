#pragma once
// Status codes: 32-bit NLS codes. A code with either of the two top bits set is a failure.
#include <cstdint>

using NLS_STATUS = uint32_t;
using BOOL = int;

#define SEQU_NORMAL 0x28140002u
#define SEQU__NORMAL SEQU_NORMAL
#define SEQU_INTERNAL_OK 0x28140001u
#define SEQU_ERROR 0xEE14000Du
#define SEQU_NEGATIVE_TEFILL 0xEE14000Bu

namespace mrfw {

constexpr NLS_STATUS kSuccess = 0x28140002u;         // entry point success
constexpr NLS_STATUS kInternalSuccess = 0x28140001u; // internal steps and conversion
constexpr NLS_STATUS kLoopSuccess = 0x28240001u;     // loop operations
constexpr NLS_STATUS kSeqError = 0xEE14000Du;        // general sequence error
constexpr NLS_STATUS kNegativeTEFill = 0xEE14000Bu;

constexpr bool isFailure(NLS_STATUS code) { return (code & 0xC0000000u) != 0; }
constexpr bool isSuccess(NLS_STATUS code) { return !isFailure(code); }
// Some call sites require both top bits for a failure.
constexpr bool bothTopBits(NLS_STATUS code) { return (code & 0xC0000000u) == 0xC0000000u; }

} // namespace mrfw

// The status record of class-style operations: eight 32-bit words, seven zero and the code last.
class NLSStatus {
public:
  NLSStatus() = default;
  NLSStatus(NLS_STATUS code) : m_Code(code) {} // NOLINT(google-explicit-constructor): used as a code
  NLS_STATUS getCode() const { return m_Code; }
  bool operator==(NLS_STATUS code) const { return m_Code == code; }
  bool operator!=(NLS_STATUS code) const { return m_Code != code; }
  bool operator==(const NLSStatus& other) const { return m_Code == other.m_Code; }

  uint32_t m_Reserved[7] = {};
  NLS_STATUS m_Code = mrfw::kInternalSuccess;
};
static_assert(sizeof(NLSStatus) == 32, "NLSStatus is eight 32-bit words");
