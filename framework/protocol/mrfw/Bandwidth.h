#pragma once
// Readout bandwidth and effective dwell time of a protocol, kept consistent as the host's card
// keeps them: a readout of base resolution x readout oversampling columns, each the effective
// dwell apart, lasts 1 / bandwidth per pixel. The bandwidth is what the operator sets; the dwell
// follows from it and the base resolution (the card's bandwidth and base-resolution links, the
// default protocol).
#include <cstddef>

class MrProt;

namespace mrfw {

// The effective dwell (ns) nearest to 1e9 / (bandwidth x base resolution x oversampling) for
// which the readout's sample dwell (oversampling x effective dwell, truncated) lies on the
// ADC's dwell raster; 0 when the inputs give none (bandwidth, resolution or oversampling not
// positive and finite, or a dwell beyond the range of a long).
long effectiveDwellForBandwidth(double bandwidth_HzPerPixel, long baseResolution, double readoutOS,
                                long dwellRaster_ns = 1);

// Sets the effective and the second dwell time of contrast slot i (0..15) from its bandwidth and
// the protocol's base resolution, with the configured readout oversampling and dwell raster;
// false (nothing changed) when they give no dwell or i is outside the slots.
bool fitDwellToBandwidth(MrProt& rProt, long lIndex);
// The same for every contrast slot; the number of slots set.
std::size_t fitDwellsToBandwidth(MrProt& rProt);

// The bandwidth per pixel a readout of contrast slot i plays with the protocol's dwell:
// 1e9 / (base resolution x oversampling x effective dwell); 0 when that is not defined.
double playedBandwidth(const MrProt& rProt, long lIndex);

} // namespace mrfw
