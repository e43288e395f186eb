// marlo: the protocol consistency checks of the preparation and the registry reads they and Init
// share.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"

#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"

#include "common/SEQEnums.h"
#include "config/SysProperties.h"
#include "limits/SeqLim.h"
#include "loops/SeqLoop.h"
#include "protocol/MrProt.h"
#include "trace/SeqTrace.h"

#include <initializer_list>

namespace {
constexpr const char* kSource = "RuDaviduz/MrImaging/seq/a_marlo/a_marlo";
constexpr const char* kFunction = "fSeqPrep_CheckProtocolParameters";

// The largest base resolution of the rotating-strip mode; 0 until first needed.
long s_lSorvelMaxBaseResolution = 0;

bool isHalfOr58(SEQ::PartialFourierFactor e) { return e == SEQ::PF_HALF || e == SEQ::PF_5_8; }

bool anyOf(long lCode, std::initializer_list<long> codes) {
  for (long c : codes)
    if (lCode == c) return true;
  return false;
}

// A refusal: the message goes out in the normal context only.
bool refuse(const SeqLim* pSeqLim, int iLine, const char* pszMessage) {
  if (pSeqLim->isContextNormal()) SEQ_TRACE_AT(1, kSource, iLine, kFunction, "%s", pszMessage);
  return false;
}
// "Error at <source>(<line>)", with or without the closing full stop.
bool refuseAt(const SeqLim* pSeqLim, int iLine, bool bStop = true) {
  if (!pSeqLim->isContextNormal()) return false;
  if (bStop) SEQ_TRACE_AT(1, kSource, iLine, kFunction, "Error at %s(%d).", kSource, iLine);
  else SEQ_TRACE_AT(1, kSource, iLine, kFunction, "Error at %s(%d)", kSource, iLine);
  return false;
}
} // namespace

#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
uint32_t fReadDWORDFromRegistry(HKEY root, const char* pszSubKey, const char* pszValueName, uint32_t ulDefault) {
  if (pszSubKey == nullptr || pszValueName == nullptr) return ulDefault;
  HKEY hKey = nullptr;
  if (regOpenKey(root, pszSubKey, REG_READ, &hKey) != REG_OK) return ulDefault;
  uint32_t ulValue = 0;
  unsigned long ulType = 0;
  unsigned long ulSize = sizeof ulValue;
  const long lResult = regQueryValue(hKey, pszValueName, &ulType, &ulValue, &ulSize);
  regCloseKey(hKey);
  // Only a stored 4-byte DWORD is a value; a string or a shorter value is not read as one.
  if (lResult != REG_OK || ulType != REG_DWORD || ulSize != sizeof ulValue) return ulDefault;
  return ulValue;
}
#endif

namespace marlo {
long sorvelMaxBaseResolution(SeqLim* pSeqLim) {
  const long lMark = 2 * pSeqLim->getBaseResolution().getMax();
  if (s_lSorvelMaxBaseResolution == 0) s_lSorvelMaxBaseResolution = lMark;
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
  if (s_lSorvelMaxBaseResolution == lMark) {
    constexpr uint32_t kDefault = 384;
    const uint32_t ulValue =
        fReadDWORDFromRegistry(HKEY_LOCAL_MACHINE, "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\SORVEL",
                               "MATRIX_MAX_SIZE", kDefault);
    s_lSorvelMaxBaseResolution = static_cast<long>(ulValue);
  }
#endif
  return s_lSorvelMaxBaseResolution;
}
void forgetSorvelMaxBaseResolution() { s_lSorvelMaxBaseResolution = 0; }
} // namespace marlo

bool fSeqPrep_CheckProtocolParameters(MrProt* pMrProt, SeqLim* pSeqLim, long lGSRFPolarity) {
  const MrProt& P = *pMrProt;
  const MrKSpace& K = P.kSpace();
  const bool b3D = K.dimension() == SEQ::DIM_3;
  const long lFat = static_cast<long>(P.preparationPulses().fatSuppression());
  const long lInversion = static_cast<long>(P.preparationPulses().inversion());
  const bool bNoInversion = lInversion == 4;
  const long lPATMode = static_cast<long>(P.PAT().PATMode());
  const long lRefScanMode = static_cast<long>(P.PAT().RefScanMode());
  const long lResp = P.NavigatorParam().mode();
  const long lTurbo = P.fastImaging().turboFactor();
  const double dB0 = SysProperties::getNominalBZero();
  const bool bHighField = dB0 > 2.5;
  const long lRFType = P.txSpec().rfPulseType();

  if (b3D && P.contrasts() > 1) return refuse(pSeqLim, __LINE__, "ERROR: 3D not allowed with multiple contrasts");
  if (lFat == 32 && !bNoInversion) return refuse(pSeqLim, __LINE__, "ERROR: SPAIR not allowed with inversion pulse");
  if (P.calcRealPartImages() && bNoInversion)
    return refuse(pSeqLim, __LINE__, "ERROR: RealPartReconstruction not allowed without inversion pulse");
  if (P.calcRealPartImages() && (isHalfOr58(K.phasePartialFourierFactor()) || isHalfOr58(K.slicePartialFourierFactor())))
    return refuse(pSeqLim, __LINE__, "ERROR: RealPartReconstruction not allowed with partialFourier half or 5/8");
  if (isHalfOr58(K.phasePartialFourierFactor()) && isHalfOr58(K.slicePartialFourierFactor()))
    return refuse(pSeqLim, __LINE__,
                  "ERROR: PartialFourierFactor HALF or 5/8 not allowed in phase and slice simultaneously");
  if (K.phaseResolution() > 1.0 && !K.interpolation2D() && P.fastImaging().segmentationMode() != 2)
    return refuse(pSeqLim, __LINE__, "ERROR: PhaseRes > 1 AND Interpolation=false AND SegmentationMode!=shots");
  if (mrfw::isFailure(SeqLoop::ct_try_prot(pMrProt, pSeqLim->isContextNormal())))
    return refuseAt(pSeqLim, __LINE__, false);
  if (P.MDS().mode() == 4 && P.compensateT2Decay()) return refuseAt(pSeqLim, __LINE__, false);

  if (K.trajectory() == SEQ::TRAJECTORY_ROTATING_STRIPS) {
    if (b3D) return refuseAt(pSeqLim, __LINE__);
    if (P.reconstructionMode() != 1) return refuseAt(pSeqLim, __LINE__);
    if (K.interpolation2D()) return refuseAt(pSeqLim, __LINE__);
    if (lPATMode != 1 && lPATMode != 2) return refuseAt(pSeqLim, __LINE__);
    if (lPATMode == 2 && lRefScanMode != 2) return refuseAt(pSeqLim, __LINE__);
    if (P.averages() != 1) return refuseAt(pSeqLim, __LINE__);
    if (P.fastImaging().segmentationMode() != 1) return refuseAt(pSeqLim, __LINE__);
    if (anyOf(lResp, {1, 2, 128, 512, 2048})) return refuseAt(pSeqLim, __LINE__);
    if (P.compensateT2Decay()) return refuseAt(pSeqLim, __LINE__);
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
    if (K.baseResolution() > marlo::sorvelMaxBaseResolution(pSeqLim))
      return refuseAt(pSeqLim, __LINE__);
#endif
    if (P.contrasts() > 1) return refuseAt(pSeqLim, __LINE__);
    if (P.ellipticalFilter().on()) return refuseAt(pSeqLim, __LINE__);
  } else if (K.phaseEncodingLines() < 32) {
    return refuseAt(pSeqLim, __LINE__);
  }

  if (lPATMode != 1 && lRefScanMode == 4 && anyOf(lResp, {1, 2, 8, 64, 128, 256, 512, 1024, 2048, 4096}))
    return false;
  if (lPATMode == 4 && lRefScanMode == 4) {
    if (!pSeqLim->isContextPrepForBinarySearch())
      SEQ_TRACE_AT(1, kSource, __LINE__, kFunction, "%s",
                   "ERROR: PATMode 'Veltra' not allowed in combination with ref.scan mode 'separate'.");
    return false;
  }
  if (bHighField && lRFType != 4 && lFat == 2) return false;
  if (bHighField && lFat == 2 && (P.deft() || P.sliceSeries().front().thickness() < 2.0)) return false;
  if (lTurbo == 1 && (P.flipAngle() > 130.0 || P.hyperecho())) return false;
  if (lTurbo != 1 && P.flipAngle() < (P.hyperecho() ? 60.0 : 120.0)) return false;
  if (P.contrasts() > 1 && P.hyperecho()) return false;
  // Each contrast reads its lines on echoes of its own share of every train.
  if (P.contrasts() > lTurbo)
    return refuse(pSeqLim, __LINE__, "ERROR: more contrasts than echoes per train (turbo factor)");
  if (P.stereotaxis() && P.hyperecho())
    return refuse(pSeqLim, __LINE__, "ERROR: Stereotaxis support AND hyperecho not allowed ");
  if (P.hyperecho() && !bHighField && P.MDS().mode() != 4)
    return refuse(pSeqLim, __LINE__, "ERROR: Hyperecho at 1.5T not allowd, if not UlfaCT mode MDS_ONCO");
  if ((SysProperties::isCorsa() || SysProperties::isIdrun()) && P.stereotaxis() && fBodyCoilRXselected(pMrProt))
    return refuse(pSeqLim, __LINE__,
                  "ERROR: On Corsa/Idrun scanners: Stereotaxisframe support not allowed if bodycoil (as receive "
                  "coil) selected");
  if (lGSRFPolarity < 0 && P.flowComp()[0] == 8) return false;
  if (b3D && (bHighField ? (lRFType != 1 && lRFType != 2) : lRFType != 2)) return false;
  if (P.compensateT2Decay() && lTurbo % 2 == 0) return false;
  return true;
}

// ---- TE grid ----
long getMyTEInc(long lTE, long) {
  if (lTE < 10000) return 100;
  if (lTE < 1000000) return 1000;
  return 10000;
}

long getMyTE(long lTE, long lContrast) {
  const long lStep = getMyTEInc(lTE, lContrast);
  return lStep * static_cast<long>(static_cast<double>(lTE) / static_cast<double>(lStep) + 0.5);
}

bool checkMyTE(long lWantedTE, long lNeededTE, long lContrast) {
  const long lHalf = getMyTEInc(lWantedTE, lContrast) / 2;
  return lWantedTE - lHalf <= lNeededTE && lNeededTE < lWantedTE + lHalf;
}
