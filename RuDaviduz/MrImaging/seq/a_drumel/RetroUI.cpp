// drumel's retrospective-gating protocol functions (both builds) and the host's special card.
#include "RuDaviduz/MrImaging/seq/a_drumel/RetroUI.h"

#include "protocol/MrProt.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

constexpr long kMethodRetro = 8;
constexpr long kMaxPhases = 512;
constexpr long kMinPhases = 3;

struct PhysioMode {
  long signal1 = 1;
  long method1 = 1;
  long signal2 = 1;
  long method2 = 1;
};

PhysioMode physioMode(const MrProt* pMrProt) {
  PhysioMode m;
  pMrProt->physiology().getPhysioMode(m.signal1, m.method1, m.signal2, m.method2);
  return m;
}

long wip(const MrProt* pMrProt, long i) { return pMrProt->wipMemBlock().alFree(i); }
void wip(MrProt* pMrProt, long i, long v) { pMrProt->wipMemBlock().alFree(i, v); }

} // namespace

long fCalcRetroMaxPhases(MrProt* pMrProt) {
  const long lTR_us = pMrProt->tr()[0];
  if (lTR_us < 1) return kMinPhases;
  long n = 2 * static_cast<long>(1.536e6 / static_cast<double>(lTR_us));
  if (n > kMaxPhases) n = kMaxPhases;
  if (n < kMinPhases) n = kMinPhases;
  return n;
}

bool isRetroGatingActive(MrProt* pMrProt) {
  const PhysioMode m = physioMode(pMrProt);
  return m.method1 == kMethodRetro || m.method2 == kMethodRetro;
}

bool isArrhythmiaDetectionActive(MrProt* pMrProt) {
  const PhysioMode m = physioMode(pMrProt);
  long lSignal = 0;
  if (m.method1 == kMethodRetro)
    lSignal = m.signal1;
  else if (m.method2 == kMethodRetro)
    lSignal = m.signal2;
  else
    return false;
  return pMrProt->physiology().arrhythmiaDetection(lSignal) != 1;
}

#ifdef SEQ_REALTIME
bool checkNPhsPerHB(MrProt*) { return true; }
#else
bool checkNPhsPerHB(MrProt* pMrProt) {
  const long lTR_us = pMrProt->tr()[0];
  if (lTR_us < 1) return false;
  if (500000 / lTR_us < 3) return false;
  return 1500000 / lTR_us <= fCalcRetroMaxPhases(pMrProt);
}
#endif

void saveRRInProt_us(MrProt* pMrProt, long lRRMean_us, long lRRSDev_us) {
  wip(pMrProt, retro::kIdxRRTimeStamp, static_cast<long>(std::time(nullptr)));
  wip(pMrProt, retro::kIdxRRMean, lRRMean_us);
  wip(pMrProt, retro::kIdxRRSDev, lRRSDev_us);
}

bool setRRWindow(MrProt* pMrProt) {
  const PhysioMode m = physioMode(pMrProt);
  const long lTriggerWindow = pMrProt->physiology().triggerWindow(m.signal1);
  long lMin = 0;
  long lMax = 0;
  if (wip(pMrProt, retro::kIdxFixedRRWindow) == retro::kSwitchOn) {
    const long lScanWindow_ms = pMrProt->physiology().scanWindow(m.signal1);
    const long lHalf_us = lTriggerWindow * 1000 / 2;
    lMin = lScanWindow_ms - lHalf_us / 1000;
    lMax = lScanWindow_ms + lHalf_us / 1000;
  } else {
    long lSDev_us = wip(pMrProt, retro::kIdxRRSDev);
    if (lSDev_us < 10000) lSDev_us = 10000;
    const long lMean_us = wip(pMrProt, retro::kIdxRRMean);
    const long lHalf_us =
        static_cast<long>(static_cast<double>(lTriggerWindow) * static_cast<double>(lSDev_us) * 0.5);
    lMin = (lMean_us - lHalf_us) / 1000;
    lMax = (lMean_us + lHalf_us) / 1000;
  }
  if (lMin < 0) lMin = 0;
  if (lMax > 10000) lMax = 10000;
  wip(pMrProt, retro::kIdxMinRR, lMin);
  wip(pMrProt, retro::kIdxMaxRR, lMax);
  return true;
}

long getRRMean_us(MrProt* pMrProt) {
  const long v = wip(pMrProt, retro::kIdxRRMean);
  return static_cast<uint32_t>(v) > 100u ? v : 1000000;
}

long getRRSDev_us(MrProt* pMrProt) {
  const long v = wip(pMrProt, retro::kIdxRRSDev);
  return static_cast<uint32_t>(v) > 100u ? v : 20000;
}

long getArrhythmiaMode(MrProt* pMrProt) {
  if (!isRetroGatingActive(pMrProt)) return 1;
  const PhysioMode m = physioMode(pMrProt);
  const long lDetection = pMrProt->physiology().arrhythmiaDetection(m.signal1);
  return lDetection == 2 || lDetection == 4 ? wip(pMrProt, retro::kIdxArrhythmiaMode) : 1;
}

long getTargetRR_ms(MrProt* pMrProt) {
  if (!isRetroGatingActive(pMrProt)) return 0;
  return pMrProt->physiology().scanWindow(physioMode(pMrProt).signal1);
}

long getRRAccepanceWindow_ms(MrProt* pMrProt) {
  if (!isRetroGatingActive(pMrProt)) return 0;
  return pMrProt->physiology().triggerWindow(physioMode(pMrProt).signal1);
}

long getMinRR_ms(MrProt* pMrProt) { return wip(pMrProt, retro::kIdxMinRR); }
long getMaxRR_ms(MrProt* pMrProt) { return wip(pMrProt, retro::kIdxMaxRR); }
bool isQuarnelTrace(MrProt* pMrProt) { return wip(pMrProt, retro::kIdxPmuTrace) == retro::kSwitchOn; }
bool isDebugMode(MrProt* pMrProt) { return wip(pMrProt, retro::kIdxDebugMode) == retro::kSwitchOn; }
long getPhaseIncrementMode(MrProt* pMrProt) { return wip(pMrProt, retro::kIdxPhaseIncrementMode); }
double getPhaseIncrement(MrProt* pMrProt) {
  return pMrProt->wipMemBlock().adFree(retro::kIdxPhaseIncrementDouble);
}
long getPMUPollInterval(MrProt* pMrProt) { return wip(pMrProt, retro::kIdxPollInterval); }

void formatRRTimeStamp(long lTime_s, char* pszText, unsigned long ulSize) {
  if (pszText == nullptr || ulSize == 0) return;
  pszText[0] = '\0';
  const std::time_t t = static_cast<std::time_t>(lTime_s);
  std::tm utc{};
  if (gmtime_r(&t, &utc) == nullptr) return;
  // asctime's form "Www Mmm dd hh:mm:ss yyyy" without its line end.
  if (std::strftime(pszText, ulSize, "%a %b %e %H:%M:%S %Y", &utc) == 0) pszText[0] = '\0';
}

#ifndef SEQ_REALTIME
RetroUI::RetroUI() = default;

NLS_STATUS RetroUI::init(SeqLim*) { return 0x28140001; }

NLS_STATUS RetroUI::prep(MrProt*, SeqLim*, SeqExpo*) { return 0x28140001; }
#endif
