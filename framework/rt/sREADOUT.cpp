/*
 * Checks and stores the sample count and dwell of a readout, derives its rounded length and the
 * gap to a following readout, and copies the values into an event record.
 */
#include "rt/sREADOUT.h"

#include "config/System.h"
#include "rt/mrfw/Codes.h"
#include "rt/mrfw/Recorder.h"

#include <algorithm>
#include <cstdint>

NLS_STATUS sREADOUT::prep(long lColumns, long lDwell_ns, bool, long) {
  const auto& adc = mrfw::cfg::system().adc;
  m_lColumns = lColumns;
  m_lDwell_ns = lDwell_ns;
  const bool ok = lColumns >= 1 && lColumns <= adc.maxColumns && lDwell_ns >= adc.minDwell_ns &&
                  (adc.dwellRaster_ns <= 1 || lDwell_ns % adc.dwellRaster_ns == 0);
  // After a rejected request the header keeps its earlier count and dwell.
  if (ok) {
    m_Mdh.setSamplesInScan(static_cast<uint16_t>(lColumns));
    m_Mdh.setDwellTime(static_cast<uint32_t>(lDwell_ns));
  }
  m_NLSStatus = ok ? mrfw::rt::kOk : mrfw::rt::kReadoutInvalid;
  return m_NLSStatus;
}

long sREADOUT::getRoundedDuration(long lIncrement_us) const {
  const long inc = lIncrement_us > 0 ? lIncrement_us : 1;
  const int64_t ns = int64_t(m_lColumns) * int64_t(m_lDwell_ns);
  const int64_t step = int64_t(inc) * 1000;
  if (ns <= 0) return 0;
  // Integer round-up: 3 columns of 2500 ns with an increment of 10 give (7500 + 9999) / 10000 = 1
  // step, so 10 us.
  return static_cast<long>((ns + step - 1) / step * inc);
}

long sREADOUT::getMinDistanceBetweenReadout(const sREADOUT& next, bool) const {
  const long dwell = std::max(m_lDwell_ns, next.m_lDwell_ns);
  const long twoDwell_us = (2 * dwell + 999) / 1000;
  return std::max(mrfw::cfg::system().minDist.adcToAdc, twoDwell_us);
}

NLS_STATUS sREADOUT::mrfw_fill(mrfw::rt::EventRecord& rec) const {
  rec.adc = mrfw::rt::ReadoutValues{};
  rec.adc.columns = static_cast<int32_t>(m_lColumns);
  rec.adc.dwell_ns = static_cast<int32_t>(m_lDwell_ns);
  rec.adc.header = mrfw::rt::kNoHeader;
  rec.adc.centreColumn = m_Mdh.getKSpaceCentreColumn();
  // The setters can change both values after prep, so the lower bounds are tested again here.
  return m_lColumns >= 1 && m_lDwell_ns >= 1 ? mrfw::rt::kOk : mrfw::rt::kReadoutInvalid;
}
