#pragma once
// sREADOUT: an ADC event of `columns` samples `dwell` ns apart, with its 128-byte measurement data
// header (MdhProxy). Copy assignment copies the header and its flags.
#include "rt/MdhProxy.h"
#include "rt/RTEvent.h"

class sREADOUT : public RTEvent {
public:
  sREADOUT() = default;
  explicit sREADOUT(const char* pszIdent) : RTEvent(pszIdent) {}

  // Stores columns and dwell in every case; 0x28140001, or 0xE8250020 for columns outside
  // 1..adc.maxColumns, a dwell below adc.minDwell_ns or off the dwell raster. The header's sample
  // count and dwell follow.
  NLS_STATUS prep(long lColumns, long lDwell_ns, bool bUnused = false, long lUnused = 0);

  void setColumns(long lColumns) { m_lColumns = lColumns; }
  long getColumns() const { return m_lColumns; }
  void setDwellTime(long lDwell_ns) { m_lDwell_ns = lDwell_ns; }
  long getDwellTime() const { return m_lDwell_ns; }
  // columns x dwell / 1000, us.
  double getDuration() const { return double(m_lColumns) * double(m_lDwell_ns) / 1000.0; }
  // The duration rounded up to a multiple of lIncrement_us (1 when not positive).
  long getRoundedDuration(long lIncrement_us = 1) const;
  // Shortest gap (us) between the end of this readout and the start of `next`: the configuration's
  // minDist.adcToAdc, at least twice the longer dwell.
  long getMinDistanceBetweenReadout(const sREADOUT& next, bool bUnused = false) const;

  void setRelevantForMeasTime(bool b) { m_bRelevantForMeasTime = b; }
  bool isRelevantForMeasTime() const { return m_bRelevantForMeasTime; }
  void setRxGainConfigSet(long l) { m_lRxGainConfigSet = l; }
  long getRxGainConfigSet() const { return m_lRxGainConfigSet; }
  void setSliceDataValid(bool b) { m_bSliceDataValid = b; }
  bool isSliceDataValid() const { return m_bSliceDataValid; }

  MdhProxy& Mdh() { return m_Mdh; }
  const MdhProxy& Mdh() const { return m_Mdh; }

  mrfw::rt::EventKind mrfw_kind() const final { return mrfw::rt::EventKind::Readout; }
  NLS_STATUS mrfw_fill(mrfw::rt::EventRecord& rec) const final;
  const unsigned char* mrfw_header() const override { return m_Mdh.mrfw_bytes(); }

private:
  long m_lColumns = 0;
  long m_lDwell_ns = 0;
  bool m_bRelevantForMeasTime = true;
  long m_lRxGainConfigSet = 0;
  bool m_bSliceDataValid = false;
  MdhProxy m_Mdh;
};
