#pragma once
// Receive settings, per contrast: effective dwell time (ns), the second dwell-time array used
// for the minimum distance between readouts, and the bandwidth per pixel (Hz/pixel); plus the
// receiver gain word. Both dwell arrays and the bandwidth are stored; the card's bandwidth and
// base-resolution links and the default protocol set the dwells from the bandwidth
// (protocol/mrfw/Bandwidth.h). The neutral values agree with bandwidth = 1e9 / (base resolution x
// readout OS x effDwellTime) for 256, 2, 7500 ns to within 0.2 %.
#include "protocol/MrProtStaticArray.h"
#include "protocol/mrfw/ValueField.h"

#define MRFW_RXSPEC_VALUES(F) F(long, gain, 0) /* non-zero = high gain */

class MrRXSpec {
public:
  MRFW_RXSPEC_VALUES(MRFW_VALUE_ACCESS)

  MrProtStaticArray<long, 16>& effDwellTime() { return m_effDwellTime; } // ns
  const MrProtStaticArray<long, 16>& effDwellTime() const { return m_effDwellTime; }
  MrProtStaticArray<long, 16>& realDwellTime() { return m_realDwellTime; } // ns
  const MrProtStaticArray<long, 16>& realDwellTime() const { return m_realDwellTime; }
  MrProtStaticArray<double, 16>& bandWidthPerPixel() { return m_bandWidthPerPixel; } // Hz/pixel
  const MrProtStaticArray<double, 16>& bandWidthPerPixel() const { return m_bandWidthPerPixel; }

  bool operator==(const MrRXSpec&) const = default;

private:
  MRFW_RXSPEC_VALUES(MRFW_VALUE_MEMBER)
  MrProtStaticArray<long, 16> m_effDwellTime{7500};
  MrProtStaticArray<long, 16> m_realDwellTime{7500};
  MrProtStaticArray<double, 16> m_bandWidthPerPixel{260.0};
};
