// sarvik: the protocol's settings handed to the gradient-echo kernel.
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"

#include "config/GPAProxy.h"
#include "config/MSUProxy.h"
#include "config/SysProperties.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Translates the protocol and the k-space layout held in the object's members into settings of
// m_KESPKernel, returning a success code or the first failure. The line, partition and centre
// members must hold the reordering's results before the call, because the measured ranges are
// derived from them. Settings go from gradient performance through readout shape and excitation to
// the echo asymmetries and ranges. The asymmetries are rebuilt from 0.5 on each call, so calling
// again discards an override set on the kernel in between; prepare relies on this to return to the
// standard readout.
NLS_STATUS Quendo::fSetKernelParameter(MrProt* pMrProt, SeqLim* pSeqLim, bool bSwapAsymmetry) {
  static const char* const ptModule = "Quendo::fSetKernelParameter";
  constexpr NLS_STATUS kSuccess = 0x28140002;
  constexpr NLS_STATUS kError = 0xee14000d;
  const double B0 = MSUProxy::getNominalB0();
  // The clamp keeps the contrast index inside adAsym, which has kMaxContrasts rows. A protocol
  // with 0 contrasts still fills row 0.
  const long lContrasts = std::clamp(static_cast<long>(pMrProt->contrasts()), 1L, SBBKESPKernel::kMaxContrasts);

  m_KESPKernel.setDefaultGradientPerformance();
  const auto rise = [&](long lMode) {
    return m_KESPKernel.getMinRiseTime(static_cast<SEQ::Gradients>(lMode), 0);
  };
  double r[3];
  // Two contrasts near 2.9 T get the faster floor: rise(2) = 5.0 becomes 5.88, while 7.0 stays
  // 7.0. The first entry is fixed at 5.88 without asking the kernel.
  if (std::fabs(B0 - 2.9) <= 0.1 && pMrProt->contrasts() == 2) {
    r[0] = 5.88;
    r[1] = std::max(rise(2), 5.88);
    r[2] = std::max(rise(4), 5.88);
  } else {
    r[0] = std::max(rise(1), 8.125);
    r[1] = std::max(rise(2), 8.125);
    r[2] = std::max(rise(4), 8.125);
  }
  for (long i = 0; i < 16; ++i) m_KESPKernel.setMinRiseTimes(r, i); // index -1: every set
  // This must follow the loop, which would otherwise overwrite it. Only entries 5 and 4 get the
  // shorter first value, 5.5 instead of at least 8.125; r[1] and r[2] keep what was computed
  // above.
  if (std::fabs(B0 - 1.5) <= 0.1 && std::fabs(GPAProxy::getGradMaxAmplAbsolute() - 40.0) <= 0.1 &&
      std::fabs(GPAProxy::getGradMinRiseTimeAbsolute() - 5.0) <= 0.1) {
    r[0] = 5.5;
    m_KESPKernel.setMinRiseTimes(r, 5);
    m_KESPKernel.setMinRiseTimes(r, 4);
  }
  m_KESPKernel.setGSWDGradientPerformance(pMrProt, pSeqLim);
  m_KernelCalcLimits.setLimitsForPixelSizeRO(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  m_KernelCalcLimits.setLimitsForPixelSizePE(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  m_KernelCalcLimits.setLimitsForPixelSize3D(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  m_KernelCalcLimits.setLimitsForSliceThickness(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  if (!m_KESPKernel.setPointerToCalculationLimits(&m_KernelCalcLimits)) return m_KESPKernel.getNLSStatus();

  m_KESPKernel.setbUsePERewinder(true);
  const long T = m_eSequenceType;
  if (T == 0) {
    m_KESPKernel.seteReadOutGradType(SBBKESPKernel::Constant);
  } else if (T == 1 || T == 2) {
    m_KESPKernel.seteReadOutGradType(SBBKESPKernel::Spoiler);
    m_KESPKernel.setdRelRODephasingMoment(0.5);
    m_KESPKernel.setdRelSSDephasingMoment(-15.0);
  } else {
    SEQ_TRACE_ERROR("%s: Undefined sequence type = %d  ", ptModule, static_cast<int>(T));
    return kError;
  }
  // TOM 2 switches the check off whatever the member says. In the other modes the member decides,
  // and getTEAndTRMin and calcTEMinForCards clear it while they prepare.
  m_KESPKernel.setbPerformNegativeTEFillCheck(pMrProt->TOM() == 2 ? false : m_bPerformNegativeTEFillCheck);
  m_KESPKernel.setbSendOscBit(true);
  pMrProt->physiology().getPhysioMode(m_eSignal1, m_eMethod1, m_eSignal2, m_eMethod2);
  m_KESPKernel.setbRampsOutsideOfEventBlock(m_eMethod1 == 1);
  const long lFat = static_cast<long>(pMrProt->preparationPulses().fatSuppression());
  if (lFat == 2) m_KESPKernel.seteWEMode(SBBKESPKernel::WE_121_180);
  else if (lFat == 16) m_KESPKernel.seteWEMode(SBBKESPKernel::WE_11_180);
  m_KESPKernel.setdWEBandwidthTimeProduct(pMrProt->kSpace().dimension() == SEQ::DIM_3 ? 10.0 : 2.0);
  m_KESPKernel.seteReadOutPolarity(static_cast<long>(pMrProt->readOutMode()) == 2 ? SBBKESPKernel::Alternating
                                                                                   : SBBKESPKernel::AllPositive);
  // Echoes on the gradient raster for every protocol, not only with Dixon: otherwise the echo of a
  // dwell that follows the bandwidth plays up to one raster step before TE.
  m_KESPKernel.setbEchoOnGRT(true);

  // Readout asymmetries (before, after the echo) per contrast.
  double adAsym[SBBKESPKernel::kMaxContrasts][2];
  for (long c = 0; c < lContrasts; ++c) adAsym[c][0] = adAsym[c][1] = 0.5;
  if (pMrProt->kSpace().asymmetricEcho()) {
    if (T == 0) {
      adAsym[0][0] = pMrProt->fastImaging().segments() == 1 ? 0.1640625 : 0.25;
    } else if (T == 1 || T == 2) {
      const long lMode = static_cast<long>(pMrProt->kSpace().asymmetricEchoMode());
      double a = 0.0;
      if (lMode == 1) {
        a = 0.30859375;
      } else if (lMode == 2) {
        a = lContrasts == 2 && SysProperties::getNominalB0() > 2.5 ? 0.125 : 0.1640625;
      } else {
        SEQ_TRACE_ERROR("%s: Undefined asymmetric echo mode = %d  ", ptModule, static_cast<int>(lMode));
        return kError;
      }
      // With two contrasts the shortened sides face each other: a = 0.125 gives (0.5, 0.125) for
      // the first echo and (0.125, 0.5) for the second. A single contrast is shortened before its
      // echo.
      if (lContrasts == 2) {
        adAsym[0][1] = a;
        adAsym[1][0] = a;
      } else {
        adAsym[0][0] = a;
      }
    } else {
      SEQ_TRACE_ERROR("%s: Undefined sequence type = %d  ", ptModule, static_cast<int>(T));
      return kError;
    }
    // The swap touches contrast 0 alone and applies only with an asymmetric echo: (0.1640625, 0.5)
    // becomes (0.5, 0.1640625).
    if (bSwapAsymmetry) std::swap(adAsym[0][0], adAsym[0][1]);
  }
  for (long c = 0; c < lContrasts; ++c) m_KESPKernel.setadReadOutAsym(c, adAsym[c][0], adAsym[c][1]);

  // Lines and partitions are counted from the k-space centre, with both ends included. 256 lines
  // with centre 128 give -128 to 127, which is again 256 lines.
  m_KESPKernel.setlFirstLineToMeasure(-m_lKSpaceCenterLine);
  m_KESPKernel.setlLastLineToMeasure(m_lLines - m_lKSpaceCenterLine - 1);
  m_KESPKernel.setlKSpaceCenterLine(m_lKSpaceCenterLine);
  m_KESPKernel.setlFirstPartToMeasure(-m_lKSpaceCenterPartition);
  m_KESPKernel.setlLastPartToMeasure(m_lPartitions - m_lKSpaceCenterPartition - 1);
  m_KESPKernel.setlKSpaceCenterPartition(m_lKSpaceCenterPartition);
  return kSuccess;
}
