/*
 * Computes the reconstruction's memory need in double arithmetic, unless the static switch has set
 * a fixed estimate, which then answers every call, even one with a null protocol.
 */
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
#include "loops/SORVEL_MEM.h"

#include "common/Context.h"
#include "config/System.h"
#include "protocol/MrProt.h"

#include <algorithm>
#include <cmath>

namespace {
bool s_bFixed = false;
bool s_bFixedOk = true;
uint64_t s_ulFixedBytes = 0;
const bool s_registered = mrfw::registerReset("loops.sorvelMem", [] { SORVEL_MEM::mrfw_clearEstimate(); });
} // namespace

bool SORVEL_MEM::operator()(const MrProt* pMrProt, long lSlices, uint64_t& rBytes) const {
  if (s_bFixed) {
    if (s_bFixedOk) rBytes = s_ulFixedBytes;
    return s_bFixedOk;
  }
  if (pMrProt == nullptr) return false;
  const double strips = double(pMrProt->sorvel().strips());
  const double base = double(pMrProt->kSpace().baseResolution());
  const double columns = base * mrfw::cfg::system().readoutOSFactor;
  const double lines = double(pMrProt->kSpace().phaseEncodingLines());
  const double channels = double(std::max(1L, pMrProt->coilInfo().getNumOfUsedRxChan()));
  const double slices = double(lSlices);
  if (!(strips >= 1.0 && columns >= 1.0 && lines >= 1.0 && slices >= 1.0)) return false;
  // One slice, base resolution 256, oversampling 2, 32 lines, 10 strips and 4 channels give
  // 5242880 bytes of raw data plus 2097152 for the image, 7340032 in all.
  const double bytes = slices * (8.0 * columns * lines * strips * channels + 8.0 * (2.0 * base) * (2.0 * base));
  // The limit lies just below 2^64, because converting a larger double to uint64_t is undefined.
  if (!(bytes < 1.8e19)) return false;
  rBytes = static_cast<uint64_t>(bytes);
  return true;
}

void SORVEL_MEM::mrfw_setEstimate(bool bOk, uint64_t ulBytes) {
  s_bFixed = true;
  s_bFixedOk = bOk;
  s_ulFixedBytes = ulBytes;
}

void SORVEL_MEM::mrfw_clearEstimate() {
  s_bFixed = false;
  s_bFixedOk = true;
  s_ulFixedBytes = 0;
}
#endif
