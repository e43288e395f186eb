/*
 * Turns each hook call into text and appends it to the record list of the one global object,
 * SeqUT. The setters only format their arguments; the thickness ones also raise a flag, and the
 * registered reset drops both.
 */
#include "uthook/cSeqUT.h"

#include "common/Context.h"

#include <cstdio>

cSeqUT SeqUT;

namespace {

// Two 64-bit values take at most 20 characters each, so they fit with separators; snprintf would
// cut longer text.
std::string format(const char* pszFormat, long a, long b) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pszFormat, a, b);
  return buffer;
}

// %g keeps six significant digits: 0.1234567 is recorded as "0.123457".
std::string number(double d) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", d);
  return buffer;
}

std::string number(long l) { return std::to_string(l); }

// The variable exists so that its initializer registers the reset during static initialization.
const bool s_registered = mrfw::registerReset("uthook", [] { SeqUT.mrfw_clear(); });

} // namespace

void cSeqUT::EnableTestCase(long lCode, long lOrigin) {
  add("EnableTestCase", format("%ld, %ld", lCode, lOrigin));
}

void cSeqUT::DisableTestCase(long lCode, long lOrigin, const char* pszReason) {
  // A null reason must be replaced before the concatenation: codes 3 and 7 give "3, 7, null".
  add("DisableTestCase", format("%ld, %ld, ", lCode, lOrigin) + (pszReason ? pszReason : "null"));
}

void cSeqUT::setRFThicknessInfo(double dThickness_mm) {
  m_bThicknessSet = true;
  add("setRFThicknessInfo", number(dThickness_mm));
}

void cSeqUT::setRFThicknessInfo(sRF_PULSE* pRF, double dThickness_mm) {
  // Set even for a null pulse.
  m_bThicknessSet = true;
  add("setRFThicknessInfo", std::string(pRF ? "pulse" : "null") + ", " + number(dThickness_mm));
}

void cSeqUT::setExpectedPhysioHalts(long lHalts) { add("setExpectedPhysioHalts", number(lHalts)); }
void cSeqUT::setAbsFirstGSMoment(double dMoment) { add("setAbsFirstGSMoment", number(dMoment)); }
void cSeqUT::setAbsTETolerance(double dTolerance_us) { add("setAbsTETolerance", number(dTolerance_us)); }
void cSeqUT::setSizeOfDimSet(long lSize) { add("setSizeOfDimSet", number(lSize)); }
void cSeqUT::setSizeOfDimAcq(long lSize) { add("setSizeOfDimAcq", number(lSize)); }
void cSeqUT::setVencIndex(long lIndex) { add("setVencIndex", number(lIndex)); }

void cSeqUT::mrfw_clear() {
  m_records.clear();
  m_bThicknessSet = false;
}
