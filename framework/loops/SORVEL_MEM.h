#pragma once
// SORVEL_MEM: the estimate of the memory the rotating-strip reconstruction needs for a protocol
// (host build). The reconstruction keeps every strip's raw data of the slices of one TR
// (8 bytes per complex sample: oversampled columns x phase-encoding lines x strips x receive
// channels) and grids them into an image of twice the base resolution in each direction
// (8 bytes per pixel) per slice.
#if defined(SEQ_REALTIME) && SEQ_REALTIME
#error "The strip reconstruction's memory estimate is a host service."
#endif

#include <cstdint>

class MrProt;

class SORVEL_MEM {
public:
  // Fills rBytes for the protocol with lSlices slices per TR; false (rBytes unchanged) for a
  // protocol without strips, columns, lines or slices, or an estimate beyond 64 bits.
  bool operator()(const MrProt* pMrProt, long lSlices, uint64_t& rBytes) const;

  // Stand-in switch for tests: a fixed estimate (bOk false: the estimate fails). Cleared by
  // mrfw::resetForTest.
  static void mrfw_setEstimate(bool bOk, uint64_t ulBytes);
  static void mrfw_clearEstimate();
};
