/*
 * Builds the timing, gradients and RF events of a spin-echo train for derived kernels: one
 * excitation, refocusing pulses with slice spoilers, readouts between them and an optional
 * flip-back at the end. The timing comes first: calculateSETiming sets the minimum spacing,
 * calculateROTiming and calculateTabTiming can widen it through insertROEvents and insertTimeSlot,
 * and setTEFillTimes adds the fills. prepSE and prepRO then shape the final gradients inside that
 * frame, the check methods test them, and the run_ steps play them at stored start times plus the
 * fill offsets. Failures are left in the block's status.
 */
#include "RuDaviduz/MrImaging/seq/a_marlo/SBBSEBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "RuDaviduz/MrImaging/seq/common/GridFit.h"
#include "common/Raster.h"
#include "config/AdjAccessIF.h"
#include "config/MeasNucleus.h"
#include "config/SysProperties.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "reorder/ReorderInfo.h"
#include "sbb/KernelCalculationLimits.h"
#include "rt/mrfw/Codes.h"
#include "rt/sFREQ_PHASE.h"
#include "rt/sSLICE_POS.h"
#include "sequtil/GSL.h"
#include "sequtil/SUReadout.h"
#include "sequtil/SUSliceSelect.h"
#include "sequtil/SUSpoil.h"
#include "trace/SEQDebugMode.h"

namespace {

constexpr NLS_STATUS kSeqError = SEQU_ERROR;
constexpr NLS_STATUS kNegativeTEFill = SEQU_NEGATIVE_TEFILL;
constexpr NLS_STATUS kClippedRefocRF = 0xEF140041u;
// The next three codes are the verdicts of the charge-balance check. checkRFPACB tries to adapt
// the refocusing pulses after one of these; another failure status is handed back as it stands.
constexpr NLS_STATUS kRFPAMeanPower = 0xEF14000Fu;
constexpr NLS_STATUS kRFPABurstAndMeanPower = 0xEF140010u;
constexpr NLS_STATUS kRFPABurstPower = 0xEF140011u;

constexpr uint32_t kDebugEntry = 0x10001;
constexpr uint32_t kDebugExit = 0x10002;
constexpr uint32_t kDebugRFPA = 0x10004;
constexpr uint32_t kDebugDetail = 0x10020;

constexpr const char* kEntryFormat = "%s: %-8s -----------------------------------------";

uint32_t debugMask(const SeqLim* pSeqLim) { return pSeqLim ? pSeqLim->getSeqDebugMode().getMask() : 0; }
// A null SeqLim counts as not being in a binary search and, in the next helper, as the normal
// context, so a caller that passes none still gets its error messages.
bool inBinarySearch(const SeqLim* pSeqLim) { return pSeqLim && pSeqLim->isContextPrepForBinarySearch(); }
bool inNormalContext(const SeqLim* pSeqLim) { return pSeqLim == nullptr || pSeqLim->isContextNormal(); }
// Debug trace of a combination, outside binary search.
bool debugTrace(const SeqLim* pSeqLim, uint32_t ulCombination) {
  return !inBinarySearch(pSeqLim) && mrfw::debugOn(debugMask(pSeqLim), ulCombination);
}

// Up / down onto the 10 us raster within [0, 3.6e9], as a long.
long roundUp(double dValue) {
  // The raster fit returns a double, and the cast truncates. Adding 0.1 first keeps a raster value
  // held as 119.9999999 at 120; without it the cast would give 119, which is off the raster.
  return static_cast<long>(fitValueToIncrement(0.0, 3.6e9, dValue, 10.0) + 0.1);
}
long roundDown(double dValue) {
  return static_cast<long>(fitValueDownToIncrement(0.0, 3.6e9, dValue, 10.0) + 0.1);
}

// The flat top of a readout of ramps lUp and lDown that makes its length an even number of 10 us
// rasters: the room the timing gives the readout between two refocusing pulses is even
// (insertROEvents), so the readout fills it and its centre lies on the spin echo.
long flatTopFillingEvenRoom(long lUp, long lFlat, long lDown) {
  // One raster step is enough because the three inputs are multiples of 10. Ramps of 200 and a
  // flat top of 2570 make 2970, which leaves 10 after division by 20, so the flat top becomes 2580
  // and the length 2980; half of that, 1490, is on the raster again.
  return lFlat + ((lUp + lFlat + lDown) % 20 != 0 ? 10 : 0);
}

bool is3D(const MrProt* pMrProt) { return pMrProt->kSpace().dimension() == SEQ::DIM_3; }
double firstSliceThickness(const MrProt* pMrProt) {
  return pMrProt->sliceSeries().chronological(0).thickness();
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Construction

SeqBuildBlockSEBase::SeqBuildBlockSEBase(SBBList* pSBBList, long lMaxNoOfDifferentTEFills)
    : SeqBuildBlock(pSBBList), m_lMaxNoOfDifferentTEFills(lMaxNoOfDifferentTEFills) {
  setIdent("SBBSEBase");
  // A start of -1 marks a dummy area as unused: setADCLoopCounter skips areas with a negative
  // start.
  for (long i = 0; i < kDummyAreas; ++i) {
    m_alDummyScanLength[i] = -1;
    m_alDummyScanStart[i] = -1;
  }
  struct EventName {
    sGRAD_PULSE* pEvent;
    const char* pszIdent;
    long lAxis;
  };
  const EventName aEvents[] = {
      {&m_GSv2, "VERSE refoc. plateau 2", SEQ::AXIS_SLICE},
      {&m_GSv3, "VERSE refoc. plateau 3", SEQ::AXIS_SLICE},
      {&m_GSv_deft, "VERSE refoc. plateau 3 DEFT", SEQ::AXIS_SLICE},
      {&m_GPE1, "PE-Table", SEQ::AXIS_PHASE},
      {&m_G3D1, "3D-Table", SEQ::AXIS_SLICE},
      {&m_GRO, "RO gradient", SEQ::AXIS_READOUT},
      {&m_GROl, "RO grad last echo", SEQ::AXIS_READOUT},
      {&m_GSRf, "GS for Refoc", SEQ::AXIS_SLICE},
      {&m_GRs2, "GR FID-spoiling 2", SEQ::AXIS_READOUT},
      {&m_GSs1, "GS FID-spoiling 1", SEQ::AXIS_SLICE},
      {&m_GSr2, "ramp last  GSRf", SEQ::AXIS_SLICE},
      {&m_GRpp, "GR prephasing", SEQ::AXIS_READOUT},
      {&m_GScp, "comp GS Moment", SEQ::AXIS_SLICE},
      {&m_GSr1, "ramp first GSRf", SEQ::AXIS_SLICE},
      {&m_GSs2, "GS FID-spoiling 2", SEQ::AXIS_SLICE},
      {&m_GRs1, "GR FID-spoiling 1", SEQ::AXIS_READOUT},
      {&m_GSDf, "Deft refocussing", SEQ::AXIS_SLICE},
      {&m_GSRf1, "GS longer Refoc1", SEQ::AXIS_SLICE},
      {&m_GRr1, "GR Rephasing 1", SEQ::AXIS_READOUT},
      {&m_GRr2, "GR Rephasing 2", SEQ::AXIS_READOUT},
      {&m_GPsp, "GP Spoiling", SEQ::AXIS_PHASE},
      {&m_GSs0, "GSlongRefocspoil", SEQ::AXIS_SLICE},
  };
  // The run steps pass an event nothing but a time offset, so the axis has to be fixed here once.
  // A gradient added to the class needs a row in this table as well.
  for (const EventName& e : aEvents) {
    e.pEvent->setIdent(e.pszIdent);
    e.pEvent->setAxis(e.lAxis);
  }

  // The parentheses zero the new array, so an entry without a registered pulse is a null pointer
  // that the preparation can detect. If the allocation fails the pulse count becomes 0, which
  // keeps the loops over the pulses away from the missing array.
  m_apRFRf = new (std::nothrow) sRF_PULSE*[1]();
  m_abRFRfValid = new (std::nothrow) bool[1]();
  if (m_apRFRf == nullptr) m_lNumberOfDifferentRefocusingRFPulses = 0;

  // The fill table has at least one entry, also for a requested size of 0 or less: getTEFill
  // clamps its index to the table size minus one and falls back to entry 0, so an empty table
  // would be read out of bounds.
  const long lEntries = std::max(1L, lMaxNoOfDifferentTEFills);
  m_alTEFill = new (std::nothrow) long[static_cast<size_t>(lEntries)]();
  if (m_alTEFill == nullptr) {
    SEQ_TRACE(2,
              "SeqBuildBlockSEBase::SeqBuildBlockSEBase() : failed to get "
              "m_lMaxNoOfDifferentTEFills=%ld\n",
              lMaxNoOfDifferentTEFills);
    // The fallback table of one entry uses the throwing form of new, so after this line the
    // pointer is valid or the constructor has been left by an exception. With one entry, all
    // echoes share the same fill.
    m_alTEFill = new long[1]();
    m_lMaxNoOfDifferentTEFills = 1;
  } else {
    m_lMaxNoOfDifferentTEFills = lEntries;
  }
}

// Frees the arrays of the block but not the pulses they point to. The refocusing pulses, the
// excitation block, the reordering and the calculation limits belong to whoever passed them in and
// must outlive their use here.
SeqBuildBlockSEBase::~SeqBuildBlockSEBase() {
  delete[] m_alTEFill;
  delete[] m_apRFRf;
  delete[] m_abRFRfValid;
}

// Registers the function that picks the excitation block for a protocol. calculateSETiming calls
// it on each run and fails without it. A null pointer is refused and leaves an earlier
// registration in place.
bool SeqBuildBlockSEBase::setConfigureExcitationSBBFunction(ConfigureExcitationSBBFunction pfFunction) {
  if (pfFunction == nullptr) {
    setNLSStatus(kSeqError, "SeqBuildBlockEPIKernel::setConfigureExcitationSBBFunction",
                 "pfFunction==NULL", 1);
    return false;
  }
  m_pfConfigureExcitationSBB = pfFunction;
  return true;
}

// Stores the reordering without taking ownership. Null is refused, and an earlier pointer stays
// valid. calculateSETiming insists on a reordering, and the readout steps take the line and
// partition numbers from it.
int SeqBuildBlockSEBase::setPointerToReorderInfo(ReorderInfo* pReorderInfo) {
  if (pReorderInfo == nullptr) {
    setNLSStatus(kSeqError, "SeqBuildBlockMARLOKernel::setPointerToReorderInfo",
                 "no reordering info", 1);
    return 0;
  }
  m_pReorderInfo = pReorderInfo;
  return 1;
}

// ------------------------------------------------------------------------------------------------
// Accessors

void SeqBuildBlockSEBase::setROSpoilMomentConstant(double d) {
  // The sign is dropped, so spoil moments are stored as magnitudes. The spoilers and the echo
  // spacing are sized from this value, hence the block must be timed and prepared again after a
  // change; the three setters below work the same way.
  m_dROSpoilMomentConstant = std::fabs(d);
  resetPrepared();
}
void SeqBuildBlockSEBase::setROSpoilMomentFor10mmPixel(double d) {
  m_dROSpoilMomentFor10mmPixel = std::fabs(d);
  resetPrepared();
}
void SeqBuildBlockSEBase::setSSSpoilMomentConstant(double d) {
  m_dSSSpoilMomentConstant = std::fabs(d);
  resetPrepared();
}
void SeqBuildBlockSEBase::setSSSpoilMomentFor10mmSlice(double d) {
  m_dSSSpoilMomentFor10mmSlice = std::fabs(d);
  resetPrepared();
}

sREADOUT* SeqBuildBlockSEBase::getReadOutAddress() { return &m_ADC; }

// The excitation block is chosen in calculateSETiming; before that there is none, and the answer
// is 0.
long SeqBuildBlockSEBase::getTimeToFlatTop() {
  return m_pSBBExcite ? m_pSBBExcite->getGSData().getlTimeToFirstFlatTop() : 0;
}

void SeqBuildBlockSEBase::resetDummyScans() {
  for (long i = 0; i < kDummyAreas; ++i) {
    m_alDummyScanStart[i] = -1;
    m_alDummyScanLength[i] = -1;
  }
}

// Declares echoes lStart to lStart + lLength - 1 as played without acquisition. An area number out
// of range is traced and ignored. Areas should be filled in ascending order of their start,
// because setADCLoopCounter walks them by number and stops at the one that holds the current echo.
void SeqBuildBlockSEBase::setDummyScans(long lAreaNumber, long lStart, long lLength) {
  if (lAreaNumber < 0 || lAreaNumber >= kDummyAreas) {
    SEQ_TRACE_AT(2, "RuDaviduz/MrImaging/seq/Kernels/SBBSEBase", __LINE__,
                 "SeqBuildBlockSEBase::setDummyScans",
                 "%s: passed lAreaNumber: %ld exceeds number of dummy areas supported",
                 "SeqBuildBlockSEBase::setDummyScans", lAreaNumber);
    return;
  }
  m_alDummyScanStart[lAreaNumber] = lStart;
  m_alDummyScanLength[lAreaNumber] = lLength;
}

// Turns the echo number into the index of the acquired echo by taking off the dummy echoes passed
// so far. With one area at start 0 and length 2, echoes 0 and 1 both give counter 0 with the ADC
// off, echo 2 gives 0 with the ADC on, and echo 3 gives 1.
void SeqBuildBlockSEBase::setADCLoopCounter() {
  long lCounter = m_lEcho;
  m_bADCOn = true;
  for (long i = 0; i < kDummyAreas; ++i) {
    const long lStart = m_alDummyScanStart[i];
    if (lStart < 0 || lStart > m_lEcho) continue;
    if (m_lEcho < lStart + m_alDummyScanLength[i]) {
      // Inside an area the counter is held at the index of the next acquired echo. With a second
      // area at 5 of length 1, after the one at 0 of length 2, echo 5 gives 5 - 2 = 3 without ADC
      // and echo 6 gives 6 - 2 - 1 = 3 with it.
      lCounter += lStart - m_lEcho;
      m_bADCOn = false;
      break;
    }
    lCounter -= m_alDummyScanLength[i];
  }
  m_lADCLoopCounter = lCounter;
}

// ------------------------------------------------------------------------------------------------
// Refocusing pulses

long SeqBuildBlockSEBase::getNumberOfAppliedRefocusingRFPulses() {
  const long lETL = m_lEchoTrainLength < 1 ? 1 : m_lEchoTrainLength;
  if (!m_bDEFT) return lETL;
  return lETL % 2 == 0 ? lETL + 1 : lETL + 2;
}

// Sizes the pulse table. Asking for the current number changes nothing and keeps the registered
// pulses; any other valid number drops them, so each pulse has to be registered again with
// setRFPulseForRefocusing.
int SeqBuildBlockSEBase::setNumberOfDifferentRefocusingRFPulses(long lValue) {
  static const char* const kFn = "SeqBuildBlockSEBase::setNumberOfRefocusingRFPulses";
  if (lValue == m_lNumberOfDifferentRefocusingRFPulses) return 1;
  if (lValue < 1) {
    setNLSStatus(kSeqError, kFn, "lValue < 1", 1);
    return 0;
  }
  m_lNumberOfDifferentRefocusingRFPulses = lValue;
  delete[] m_apRFRf;
  delete[] m_abRFRfValid;
  // Cleared before the allocations below: if the first of them fails the method returns, and the
  // destructor would otherwise delete the old flag array a second time.
  m_abRFRfValid = nullptr;
  m_apRFRf = new (std::nothrow) sRF_PULSE*[static_cast<size_t>(lValue)]();
  if (m_apRFRf == nullptr) {
    m_lNumberOfDifferentRefocusingRFPulses = 0;
    setNLSStatus(kSeqError, kFn, "cant't get memory for m_apRFRf", 1);
    return 0;
  }
  m_abRFRfValid = new (std::nothrow) bool[static_cast<size_t>(lValue)]();
  if (m_abRFRfValid == nullptr) {
    delete[] m_apRFRf;
    m_apRFRf = nullptr;
    m_lNumberOfDifferentRefocusingRFPulses = 0;
    setNLSStatus(kSeqError, kFn, "cant't get memory for m_abRFRfValid", 1);
    return 0;
  }
  return 1;
}

// Registers a pulse under its number, without taking ownership. The block loses its prepared state
// before the arguments are checked, so a refused pulse also forces a new preparation.
int SeqBuildBlockSEBase::setRFPulseForRefocusing(sRF_PULSE* pRFPulse, MrProt* pMrProt, SeqExpo*,
                                                 long lRFPulseNumber) {
  static const char* const kFn = "SeqBuildBlockSEBase::setRFPulseForRefocussing";
  resetPrepared();
  if (pMrProt == nullptr || !pMrProt->hyperecho()) {
    // The VERSE state describes gradient shapes worked out for earlier pulses. It survives only in
    // hyperecho protocols, and only when a VERSE pulse carries the same gradient factor to within
    // 1e-6; otherwise it is switched off, and calculateSETiming switches it on again after
    // reshaping the pulses.
    m_verse.setVerse(false);
  } else if (pRFPulse != nullptr && pRFPulse->getVerse() && m_verse.isVerse()) {
    auto* pArb = dynamic_cast<sRF_PULSE_ARB*>(pRFPulse);
    if (pArb == nullptr) {
      SEQ_TRACE_ERROR("%s WARNING - cannot cast rf pulse pointer", kFn);
      m_verse.setVerse(false);
    } else if (!(m_verse.isValid() &&
                 std::fabs(pArb->getMaxVerseGradientFactor() - m_verse.getVERSEFactor()) <= 1e-6)) {
      SEQ_TRACE_ERROR("%s WARNING - inconsistency: VERSE factor %f (pulse %s) vs. %f (m_verse, valid %d)",
                      kFn, pArb->getMaxVerseGradientFactor(), pArb->getIdent(),
                      m_verse.getVERSEFactor(), m_verse.isValid() ? 1 : 0);
      m_verse.setVerse(false);
    }
  }
  // The order of the tests matters: the type query in the last one dereferences the pulse, so the
  // null test has to come first. The first condition that fails names the error.
  const char* pszError = nullptr;
  if (pRFPulse == nullptr)
    pszError = "pRFPulse==NULL";
  else if (m_apRFRf == nullptr)
    pszError = "m_apRFRf==NULL";
  else if (lRFPulseNumber < 0 || lRFPulseNumber > m_lNumberOfDifferentRefocusingRFPulses - 1)
    pszError = "lRFPulseNumber<0 || lRFPulseNumber>m_lNumberOfDifferentRefocusingRFPulses-1";
  else if (!pRFPulse->isTypeRefocussing())
    pszError = "pRFPulse->isTypeRefocussing()==FALSE";
  if (pszError) {
    setNLSStatus(kSeqError, kFn, pszError, 1);
    return 0;
  }
  m_apRFRf[lRFPulseNumber] = pRFPulse;
  return 1;
}

// Remembers for each refocusing pulse whether the protocol already held a valid amplitude before
// this block prepared it. resetRFRfValidFlags and the clipped-pulse handling later use the flags
// to tell such amplitudes from those that came in afterwards.
bool SeqBuildBlockSEBase::storeRFRfValidFlags(MrProt* pMrProt, SeqLim*, SeqExpo*) {
  static const char* const kFn = "SeqBuildBlockSEBase::storeRFRfValidFlags";
  if (m_apRFRf == nullptr) {
    setNLSStatus(kSeqError, kFn, "m_apRFRf==NULL", 1);
    return false;
  }
  if (m_abRFRfValid == nullptr) {
    SEQ_TRACE_ERROR("%s m_abRFRfValid == NULL", kFn);
    setNLSStatus(kSeqError);
    return false;
  }
  // All flags start as false, so a pulse without a protocol entry counts as not valid, and an
  // early return below leaves no flag from an earlier protocol behind.
  for (long i = 0; i < m_lNumberOfDifferentRefocusingRFPulses; ++i) m_abRFRfValid[i] = false;
  if (m_lNumberOfDifferentRefocusingRFPulses > kMaxDifferentRefocusingPulses) {
    SEQ_TRACE_ERROR("%s Number of different refocusing pulses %ld > max=%d", kFn,
                    m_lNumberOfDifferentRefocusingRFPulses,
                    static_cast<int>(kMaxDifferentRefocusingPulses));
    setNLSStatus(kSeqError);
    return false;
  }
  for (long i = 0; i < m_lNumberOfDifferentRefocusingRFPulses; ++i) {
    sRF_PULSE* pRF = m_apRFRf[i];
    if (pRF == nullptr || !pRF->hasIdent()) {
      SEQ_TRACE_ERROR("%s RF pulse has no valid identifier", kFn);
      setNLSStatus(kSeqError);
      return false;
    }
    const RFPulse* pEntry = pMrProt->txSpec().rfPulse().getbyName(pRF->getIdent());
    if (pEntry) m_abRFRfValid[i] = pEntry->amplitudeValid();
  }
  return true;
}

// Undoes the validity of amplitudes that were not valid when storeRFRfValidFlags ran; amplitudes
// valid at that time are left alone. checkRFPACB calls this between adapting the pulses and
// preparing them again. A missing protocol entry is an error here, whereas storing the flags
// accepts it.
bool SeqBuildBlockSEBase::resetRFRfValidFlags(MrProt* pMrProt) {
  static const char* const kFn = "SeqBuildBlockSEBase::resetRFRfValidFlags";
  resetPrepared();
  if (m_apRFRf == nullptr || m_lNumberOfDifferentRefocusingRFPulses < 1) return true;
  for (long i = 0; i < m_lNumberOfDifferentRefocusingRFPulses; ++i) {
    sRF_PULSE* pRF = m_apRFRf[i];
    const char* pszError = nullptr;
    RFPulse* pEntry = nullptr;
    if (pRF == nullptr || !pRF->hasIdent())
      pszError = "%s: RF pulse has no valid identifier";
    else if (m_abRFRfValid == nullptr)
      pszError = "%s: m_abRFRfValid == NULL";
    else if ((pEntry = pMrProt->txSpec().rfPulse().getbyName(pRF->getIdent())) == nullptr)
      pszError = "%s: Error retrieving protocol entry";
    if (pszError) {
      SEQ_TRACE_ERROR(pszError, kFn);
      setNLSStatus(kSeqError);
      return false;
    }
    if (!m_abRFRfValid[i]) pEntry->amplitudeValid(false);
  }
  return true;
}

// The clipping hook is optional: without one this reports success and leaves the pulses as they
// are. The next method differs: without its hook it reports failure, since the charge balance
// cannot be met when nothing is able to change the pulses.
int SeqBuildBlockSEBase::handleClippedRefocRF(long lPulse, MrProt* pMrProt, SeqLim* pSeqLim,
                                              SeqExpo* pSeqExpo) {
  if (m_pfHandleClippedRefocRF == nullptr) return 1;
  return m_pfHandleClippedRefocRF(m_apRFRf, m_abRFRfValid, m_lNumberOfDifferentRefocusingRFPulses,
                                  lPulse, pMrProt, pSeqLim, pSeqExpo);
}

int SeqBuildBlockSEBase::adaptRefocRFAngleForRFPACB(double dFactor, MrProt* pMrProt,
                                                    SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (m_pfAdaptRefocRFAngleForRFPACB == nullptr) return 0;
  return m_pfAdaptRefocRFAngleForRFPACB(m_apRFRf, m_abRFRfValid,
                                        m_lNumberOfDifferentRefocusingRFPulses,
                                        getNumberOfAppliedRefocusingRFPulses(), dFactor, pMrProt,
                                        pSeqLim, pSeqExpo);
}

// Prepares all refocusing pulses and makes sure that one timing fits them. calculateSETiming calls
// it without the hardware part to learn durations and amplitudes, and prepSE calls it again with
// the hardware part once the timing stands. All entries must be registered, as a null entry fails
// before any pulse is touched.
int SeqBuildBlockSEBase::prepRFPulsesForRefocusing(MrProt* pMrProt, SeqLim* pSeqLim,
                                                   SeqExpo* pSeqExpo, bool bPrepHardware) {
  static const char* const kFn = "SeqBuildBlockSEBase::prepRFPulsesForRefocusing";
  char acMessage[mrfw::trace::kTextSize];
  if (m_apRFRf == nullptr) {
    setNLSStatus(kSeqError, kFn, "m_apRFRf==NULL", 1);
    return 0;
  }
  for (long i = 0; i < m_lNumberOfDifferentRefocusingRFPulses; ++i) {
    if (m_apRFRf[i] == nullptr) {
      std::snprintf(acMessage, sizeof acMessage, "m_apRFRf[%ld]==NULL", i);
      setNLSStatus(kSeqError, kFn, acMessage, 1);
      return 0;
    }
  }
  const auto prepPulse = [&](long i) {
    sRF_PULSE* pRF = m_apRFRf[i];
    pRF->setPrepHardware(bPrepHardware);
    if (pRF->prep(pMrProt, pSeqExpo)) return true;
    std::snprintf(acMessage, sizeof acMessage, "m_apRFRf[%ld]->prep(pMrProt,pSeqExpo) failed", i);
    setNLSStatus(pRF->getNLSStatus(), kFn, acMessage, 1);
    return false;
  };

  // The pulse with the largest flip angle first: the clipped-pulse handling lowers the others.
  long lLargest = 0;
  double dLargest = 0.0;
  // Pulses with variable flip angles take part with their maximum. The comparison is strict, so
  // among equal angles the lowest number wins, and if all angles are 0 pulse 0 is used.
  for (long i = 0; i < m_lNumberOfDifferentRefocusingRFPulses; ++i) {
    const sRF_PULSE* pRF = m_apRFRf[i];
    const double dAngle = pRF->getNmbrOfVarFlipAngles() != 0 ? pRF->getMaxFlipAngle() : pRF->getFlipAngle();
    if (dAngle > dLargest) {
      dLargest = dAngle;
      lLargest = i;
    }
  }
  sRF_PULSE* pLargest = m_apRFRf[lLargest];
  const bool bValid = m_abRFRfValid ? m_abRFRfValid[lLargest] : false;
  if (!prepPulse(lLargest)) return 0;
  // A pulse whose real flip angle misses the wanted one is handed to the hook, unless its
  // amplitude was valid in the protocol beforehand: such an amplitude is taken as it is. Without a
  // hook the deviation is accepted, too.
  if (!bValid && !pLargest->isFlipAngleExact(0.1) && m_pfHandleClippedRefocRF != nullptr &&
      pLargest->getActualFlipAngle() > 0.0) {
    if (handleClippedRefocRF(lLargest, pMrProt, pSeqLim, pSeqExpo) == 0) {
      setNLSStatus(kClippedRefocRF);
      return 0;
    }
    RFPulse* pEntry = nullptr;
    if (!pLargest->hasIdent()) {
      SEQ_TRACE_ERROR("%s RF pulse has no valid identifier", kFn);
      setNLSStatus(kSeqError);
      return 0;
    }
    if (!pMrProt->txSpec().rfPulse().create(pLargest->getIdent(), pEntry) || pEntry == nullptr) {
      SEQ_TRACE_ERROR("%s Error retrieving protocol entry", kFn);
      setNLSStatus(kSeqError);
      return 0;
    }
    // The entry still holds the amplitude of the clipped preparation. Marking it invalid before
    // the second preparation keeps that amplitude from being taken for a valid one. The angle must
    // then be met to within the tolerance, or the method fails.
    pEntry->amplitudeValid(false);
    if (!prepPulse(lLargest)) return 0;
    if (!pLargest->isFlipAngleExact(0.1)) {
      SEQ_TRACE_ERROR("%s handleClippedRefocRF succeeded, but RF-amplitude is still too high.", kFn);
      setNLSStatus(kClippedRefocRF);
      return 0;
    }
  }
  // The remaining pulses follow only now, because the hook may have changed their flip angles
  // along with that of the largest pulse.
  for (long i = 0; i < m_lNumberOfDifferentRefocusingRFPulses; ++i)
    if (i != lLargest && !prepPulse(i)) return 0;

  bool bDifferent = false;
  if (m_lNumberOfDifferentRefocusingRFPulses >= 2) {
    const sRF_PULSE* pFirst = m_apRFRf[0];
    // The slice gradient and the block times are worked out from one pulse and used for the whole
    // train, so the pulses must agree. A longer first pulse is the exception: pulse 1 becomes the
    // reference for amplitude and duration, and as the loop starts at 1, pulse 0 is compared with
    // none in these two.
    const sRF_PULSE* pReference = m_bIsFirstRefocLonger ? m_apRFRf[1] : m_apRFRf[0];
    for (long i = 1; i < m_lNumberOfDifferentRefocusingRFPulses; ++i) {
      const sRF_PULSE* pRF = m_apRFRf[i];
      if (std::fabs(pRF->getAsymmetry() - pFirst->getAsymmetry()) > 1e-4) {
        SEQ_TRACE(2, "%s: %s", kFn, "asymmetry not equal");
        bDifferent = true;
      }
      if (m_bCheckForSameRefocGSAmplitude &&
          std::fabs(pRF->getGSAmplitude() - pReference->getGSAmplitude()) > 1e-4) {
        SEQ_TRACE(2, "%s: %s", kFn, "GS amplitude not equal");
        bDifferent = true;
      }
      if (pRF->getDuration() != pReference->getDuration()) {
        SEQ_TRACE(2, "%s: %s", kFn, "duration not equal");
        bDifferent = true;
      }
    }
  }
  // Half the difference in duration enters getTimingShift as a shift of gradient events. Durations
  // of 1200 and 800 give 200, which is on the 10 us raster; 1200 and 810 would give 195, which is
  // not.
  if (m_bIsFirstRefocLonger && m_lNumberOfDifferentRefocusingRFPulses >= 2 &&
      std::labs(m_apRFRf[0]->getDuration() - m_apRFRf[1]->getDuration()) % 20 != 0) {
    SEQ_TRACE(2, "%s: %s", kFn,
              "duration difference between refocusing pulses 0 and 1 does not equal an even "
              "multiple of the gradient raster time");
    bDifferent = true;
  }
  if (bDifferent) {
    setNLSStatus(kSeqError, kFn, "relevant attributes of refocusing RF pulses are not identical", 1);
    return 0;
  }

  // The flip angles are written back to the protocol in the normal context only, so trial
  // preparations leave no trace there. This needs an entry for each pulse, and a missing one fails
  // the preparation.
  if (inNormalContext(pSeqLim) && pSeqLim != nullptr && m_bStoreRealFlipanglesInProtUSERINFO) {
    for (long i = 0; i < m_lNumberOfDifferentRefocusingRFPulses; ++i) {
      RFPulse* pEntry = pMrProt->txSpec().rfPulse().getbyName(m_apRFRf[i]->getIdent());
      if (pEntry == nullptr) {
        SEQ_TRACE_ERROR("%s Error retrieving protocol entry for refoc pulse[%ld]", kFn, i);
        setNLSStatus(kSeqError, kFn,
                     "Error retrieving protocol entry for refoc pulse when trying to save "
                     "flipangle into txSpec().UserInfo",
                     1);
        return 0;
      }
      pEntry->userInfo(m_apRFRf[i]->getFlipAngle());
    }
  }
  return 1;
}

// Selects the pulse of an echo for the run steps. One pulse needs no index function and is used
// for all echoes; with several pulses the function is mandatory, and its answer is checked against
// the table before use.
int SeqBuildBlockSEBase::setPointerRFRf(long lEcho) {
  static const char* const kFn = "SeqBuildBlockSEBase::setPointerRFRf";
  if (m_apRFRf == nullptr) {
    setNLSStatus(kSeqError, kFn, "m_apRFRf==NULL", 1);
    return 0;
  }
  if (m_lNumberOfDifferentRefocusingRFPulses > 1 && m_pfGetRefocRFIndex == nullptr) {
    setNLSStatus(kSeqError, kFn,
                 "m_lNumberOfDifferentRefocusingRFPulses>1 && m_pfGetRefocRFIndex==NULL => use "
                 "setGetRefocusingRFIndexFunction",
                 1);
    return 0;
  }
  const long lIndex = m_pfGetRefocRFIndex ? m_pfGetRefocRFIndex(lEcho, m_pReorderInfo) : 0;
  if (lIndex < 0 || lIndex > m_lNumberOfDifferentRefocusingRFPulses - 1) {
    setNLSStatus(kSeqError, kFn, "lRFIndex<0 || lRFIndex>m_lNumberOfDifferentRefocusingRFPulses-1", 1);
    return 0;
  }
  m_pRFRf = m_apRFRf[lIndex];
  return 1;
}

// Must follow setPointerRFRf, because it acts on the pulse selected there. A pulse with a single
// flip angle ignores the index; for one with a flip-angle array the index must lie inside the
// array, so the array has to cover all applied pulses and not just the acquired echoes.
bool SeqBuildBlockSEBase::selectRefocFlipangle(long lIndex) {
  static const char* const kFn = "SeqBuildBlockSEBase::selectRefocFlipangle";
  if (m_pRFRf == nullptr) {
    setNLSStatus(kSeqError, kFn, "m_apRFRf==NULL", 1);
    return false;
  }
  if (m_pRFRf->getNmbrOfVarFlipAngles() == 0) return true;
  if (lIndex < 0 || lIndex >= m_pRFRf->getNmbrOfVarFlipAngles()) {
    setNLSStatus(kSeqError, kFn, "ERROR: index exceeds flipangle array size", 1);
    return false;
  }
  m_pRFRf->setRunIndex(lIndex);
  return true;
}

// ------------------------------------------------------------------------------------------------
// Energy, duration, fills, spoil moments, timing shift

double SeqBuildBlockSEBase::getEnergyPerRequest() {
  if (!isPrepared() || m_pSBBExcite == nullptr) {
    setEnergyPerRequest(0.0);
    return 0.0;
  }
  double dEnergy = m_pSBBExcite->getEnergyPerRequest();
  for (long i = 0; i < getNumberOfAppliedRefocusingRFPulses(); ++i) {
    if (!setPointerRFRf(i)) {
      setNLSStatus(kSeqError, "", "setPointerRFRf() failed", 1);
      return 0.0;
    }
    if (!selectRefocFlipangle(i)) {
      setNLSStatus(kSeqError, "", "selectRefocFlipangle() failed", 1);
      return 0.0;
    }
    dEnergy += m_pRFRf->getPulseEnergyWs();
  }
  // The flip-back has its own pulse in single-slab 3D. Otherwise run_DEFTRFGS1 plays the
  // excitation a second time, so its energy counts twice.
  if (m_bDEFT) {
    if (m_bSingleSlab3D)
      dEnergy += m_pRFDEFT ? m_pRFDEFT->getPulseEnergyWs() : 0.0;
    else
      dEnergy += m_pSBBExcite->getEnergyPerRequest();
  }
  // The loop has moved the current pulse to that of the last echo. Later steps, such as the
  // compensation moment, expect pulse 0.
  m_pRFRf = m_apRFRf ? m_apRFRf[0] : nullptr;
  setEnergyPerRequest(dEnergy);
  return dEnergy;
}

// Adds the excitation with its lead time, the rest of the first block, all echo spacings but the
// last, the last block and the fills. With 8 pulses, spacing 10000, excitation 3000, lead 100,
// blocks of 2000 and 9000, fills of 8000 in total and 190 of ramp outside, this is 70000 + 3000 +
// 100 + 2000 + 9000 + 8000 - 190 = 91910.
long SeqBuildBlockSEBase::getDurationPerRequest() {
  if (!isPrepared() || m_pSBBExcite == nullptr) {
    setDurationPerRequest(0);
    return 0;
  }
  long lDuration = (getNumberOfAppliedRefocusingRFPulses() - 1) * m_lEchoSpacing +
                   m_pSBBExcite->getDurationPerRequest() + m_pSBBExcite->getRequiredLeadTime() +
                   m_lLastEchoRTEBTime + m_lExciteRTEBTime + getTEFill(-2) -
                   m_lRampTimeOutsideSBB_us;
  // A longer first pulse stretches the first echo spacing. This adds the same amount by which
  // getTimingShift delays the events of echo 0.
  if (m_bSingleSlab3D && m_bIsFirstRefocLonger)
    lDuration += (m_GSRf.getDuration() - m_GSRf1.getDuration()) / 2 +
                 (m_lFirstEchoSpacing - m_lEchoSpacing) / 2;
  setDurationPerRequest(lDuration);
  return lDuration;
}

// Index -2 writes all entries, another index writes one, and an index outside the table is ignored
// without a message. Negative fills are stored as 0.
void SeqBuildBlockSEBase::setTEFill(long lIndex, long lFill) {
  if (lFill < 0) lFill = 0;
  if (lIndex == -2) {
    for (long i = 0; i < m_lMaxNoOfDifferentTEFills; ++i) m_alTEFill[i] = lFill;
  } else if (lIndex >= 0 && lIndex < m_lMaxNoOfDifferentTEFills) {
    m_alTEFill[lIndex] = lFill;
  }
}

long SeqBuildBlockSEBase::getTEFill(long lIndex) {
  if (lIndex == -1) return m_lTEFill;
  if (lIndex == -2) {
    // The fill of the whole train, summed echo by echo: echo i plays entry min(i, M - 1), so a
    // train longer than the table repeats the last entry.
    const long N = getNumberOfAppliedRefocusingRFPulses();
    long lSum = 0;
    for (long i = 0; i < N; ++i) lSum += m_alTEFill[std::min(i, m_lMaxNoOfDifferentTEFills - 1)];
    // An entry is the fill on one side of an echo, so the sum counts twice. With entries 100 and
    // 200 and four echoes the sum is 100 + 200 + 200 + 200 = 700, and the train grows by 1400. The
    // run steps spend the same total: one fill after the excitation, two between neighbouring
    // echoes, one in the last block.
    return 2 * lSum;
  }
  if (lIndex < 0) return m_alTEFill[0];
  return m_alTEFill[std::min(lIndex, m_lMaxNoOfDifferentTEFills - 1)];
}

// The spoil moment is given for a 10 mm pixel and grows as the pixel shrinks; the part that the
// readout ramp supplies by itself is taken off. A field of view of 256 mm with 256 columns gives 1
// mm, hence ten times the stored value: 500 becomes 5000, and a 200 us ramp to 10 mT/m takes off
// 1000, leaving 4000.
double SeqBuildBlockSEBase::getROSpoilMoment(MrProt* pMrProt, long lRampTime, double dAmplitude,
                                             int bApplyFactor) {
  const long lBase = pMrProt->kSpace().baseResolution();
  const double dPixel = lBase > 0 ? pMrProt->sliceSeries().chronological(0).readoutFOV() / double(lBase) : 0.0;
  const double m = (dPixel > 0.0 ? 10.0 / dPixel * m_dROSpoilMomentFor10mmPixel : 0.0) -
                   double(lRampTime) * dAmplitude * 0.5;
  // With the limits applied, the moment is scaled to cover the range of pixel sizes they allow. A
  // negative moment needs the opposite end of that range to stay the larger of the two, hence the
  // other factor.
  double dFactor = 1.0;
  if (bApplyFactor != 0 && m_pCalcLimits != nullptr)
    dFactor = m >= 0.0 ? m_pCalcLimits->getFactorForPixelSizeRO(pMrProt)
                       : m_pCalcLimits->getFactorForUpperPixelSizeRO(pMrProt);
  return std::max(0.0, m * dFactor + m_dROSpoilMomentConstant);
}

// The slice counterpart of the readout moment, with the thickness of the first slice in place of
// the pixel. In 3D the result is 0, as the scaling is skipped; only single-slab 3D with
// ReduceB1FieldSens puts its own fixed moment in its place. Negative results become 0.
double SeqBuildBlockSEBase::getSSSpoilMoment(MrProt* pMrProt, long lRampTime, double dAmplitude,
                                             int bApplyFactor) {
  double dValue = 0.0;
  if (!is3D(pMrProt)) {
    const double dThickness = firstSliceThickness(pMrProt);
    const double m = (dThickness > 0.0 ? 10.0 / dThickness * m_dSSSpoilMomentFor10mmSlice : 0.0) -
                     double(lRampTime) * dAmplitude * 0.5;
    double dFactor = 1.0;
    if (bApplyFactor != 0 && m_pCalcLimits != nullptr)
      dFactor = m >= 0.0 ? m_pCalcLimits->getFactorForSliceThickness(pMrProt)
                         : m_pCalcLimits->getFactorForUpperSliceThickness(pMrProt);
    dValue = m * dFactor + m_dSSSpoilMomentConstant;
  }
  if (m_bSingleSlab3D && pMrProt->txSpec().ReduceB1FieldSens())
    dValue = m_dSliceEncodeAdiabaticModeSpoilMoment;
  return std::max(0.0, dValue);
}

// With bRelative the stored factor is turned into a moment, as a share of the outermost
// phase-encoding step; otherwise the bare factor is returned. A factor of 0.1 with 256 lines and a
// step of 50 gives 0.1 * 0.5 * 50 * 256 = 640. The next method does the same for partitions and
// gives 0 outside 3D.
double SeqBuildBlockSEBase::getPhaseEncodeConstSpoilMoment(MrProt* pMrProt, bool bRelative) {
  double d = m_dPhaseEncodeRelativeSpoilMoment;
  if (bRelative) d *= 0.5 * fGSLGetPEDeltaMoment(pMrProt) * double(pMrProt->kSpace().phaseEncodingLines());
  return d;
}

double SeqBuildBlockSEBase::getSliceEncodeConstSpoilMoment(MrProt* pMrProt, bool bRelative) {
  if (!is3D(pMrProt)) return 0.0;
  double d = m_dSliceEncodeRelativeSpoilMoment;
  if (bRelative) d *= 0.5 * fGSLGet3DDeltaMoment(pMrProt) * double(pMrProt->kSpace().partitions());
  return d;
}

// Extra delay of echo 0 when its refocusing pulse is longer than the others. The second argument
// is the echo number in the run steps, so later echoes get 0. Pulse gradients of 1000 and 600 with
// spacings of 6000 and 5000 give 200 + 500 = 700; type 2 gives the full difference of 400, and
// unknown types give 0.
long SeqBuildBlockSEBase::getTimingShift(long lType, long lFlag) {
  if (!m_bIsFirstRefocLonger || lFlag != 0) return 0;
  switch (lType) {
  case 0: case 1: case 3: case 4: case 5: case 6:
    return (m_GSRf.getDuration() - m_GSRf1.getDuration()) / 2 + (m_lFirstEchoSpacing - m_lEchoSpacing) / 2;
  case 2:
    return m_GSRf.getDuration() - m_GSRf1.getDuration();
  default:
    return 0;
  }
}

long SeqBuildBlockSEBase::getTotalTimingShift() { return m_bIsFirstRefocLonger ? getTimingShift(0, 0) : 0; }

// What is still missing between the refocusing pulse and the ADC to satisfy the minimum the system
// demands, or 0 when the gap is long enough. Once the block is prepared its timing is fixed, and
// the answer is 0. calculateROTiming turns a shortage into a time slot.
long SeqBuildBlockSEBase::getIncreaseTimeBetweenRFAndADC() {
  if (isPrepared()) return 0;
  return std::max(0L, SysProperties::getMinDurationBetweenRFPulseAndReadout() -
                          (m_lMinTimeRFRfToGRO + m_lROOverlapTime));
}

// The same question for the other half of the echo: what remains of the echo spacing after the
// plateau, the gap, the readout ramp and the ADC is the time before the next pulse.
long SeqBuildBlockSEBase::getIncreaseTimeBetweenADCAndRF(MrProt*) {
  if (isPrepared()) return 0;
  return std::max(0L, SysProperties::getMinDurationBetweenReadoutAndRFPulse() -
                          (m_lEchoSpacing - m_lROOverlapTime - m_lMinTimeRFRfToGRO -
                           m_GSRf.getFlatTopTime() - m_ADC.getRoundedDuration(1)));
}

// ------------------------------------------------------------------------------------------------
// Timing and moments

void SeqBuildBlockSEBase::updateGradientPerformance(SEQ::Gradients eMode) {
  SeqBuildBlock::updateGradientPerformance(eMode);
  const auto set = [&](sGRAD_PULSE& rGrad, long k) {
    rGrad.setMinRiseTime(getMinRiseTime(eMode, k));
    rGrad.setMaxMagnitude(getMaxMagnitude(eMode, k));
  };
  for (sGRAD_PULSE* p : {static_cast<sGRAD_PULSE*>(&m_GSRf), static_cast<sGRAD_PULSE*>(&m_GSr1),
                         static_cast<sGRAD_PULSE*>(&m_GSr2), static_cast<sGRAD_PULSE*>(&m_GSv2),
                         static_cast<sGRAD_PULSE*>(&m_GSv3), static_cast<sGRAD_PULSE*>(&m_GSv_deft),
                         static_cast<sGRAD_PULSE*>(&m_GSs1), static_cast<sGRAD_PULSE*>(&m_GSs2),
                         static_cast<sGRAD_PULSE*>(&m_GScp), static_cast<sGRAD_PULSE*>(&m_GSRf1),
                         static_cast<sGRAD_PULSE*>(&m_GSs0)})
    set(*p, 0);
  set(m_GRO, 1);
  for (sGRAD_PULSE* p : {&m_GRs1, &m_GRs2, &m_GRpp, &m_GRr1, &m_GRr2}) set(*p, 4);
  set(m_GPE1, 2);
  set(m_GPsp, 2);
  set(m_G3D1, 3);
  // Must stay below the group assignments, which would overwrite it. The refocusing gradient
  // respects the lower of two amplitude limits, and in single-slab 3D the partition table takes
  // the slower of two rise times.
  m_GSRf.setMaxMagnitude(std::min(getMaxMagnitude(eMode, 0), getMaxMagnitude(eMode, 5)));
  if (m_bSingleSlab3D) m_G3D1.setMinRiseTime(std::max(getMinRiseTime(eMode, 3), getMinRiseTime(eMode, 6)));
}

// More than a query: it first applies the protocol's gradient mode to all gradients of the block,
// replacing the limits set before.
double SeqBuildBlockSEBase::getMaxGSRFAmpl(MrProt* pMrProt) {
  updateGradientPerformance(static_cast<SEQ::Gradients>(pMrProt->gradSpec().mode()));
  return m_GSRf.getMaxMagnitude();
}

// The room for the slice spoiler between the refocusing plateau and the flat top of the readout,
// fill included. prepSE gives it to the spoiler as its limit, so the fill must be set first, else
// the spoiler is shaped for the shorter time. The next method is the same for the readout spoiler.
long SeqBuildBlockSEBase::getAvailableTimeForGSs() {
  return m_lTEFill + m_lROOverlapTime + m_lMinTimeRFRfToGRO;
}

long SeqBuildBlockSEBase::getAvailableTimeForGRs() {
  return m_lTEFill + m_GRO.getRampUpTime() + m_lMinTimeRFRfToGRO;
}

// The echo spacing is governed by the pulses after the first one. When the first is longer, their
// plateau is that of m_GSRf1, and m_GSRf belongs to echo 0 alone.
long SeqBuildBlockSEBase::getGSRfContributionToEchoSpacing() {
  return m_bIsFirstRefocLonger ? m_GSRf1.getFlatTopTime() : m_GSRf.getFlatTopTime();
}

long SeqBuildBlockSEBase::getTimeNeededOnlyInFirstEchoSpacing() {
  return m_bIsFirstRefocLonger ? m_GSs0.getTotalTime() : 0;
}

// Returns the time for one half of the first echo spacing, so callers add it once to the
// excitation block and twice to the spacing. Symmetric pulses of 1000 and 600, a first spoiler of
// 500 and spacings of 4400 and 5000 give (2500 - 300) - (2200 - 500 - 500) = 1000.
long SeqBuildBlockSEBase::getAdditionalTimeForFirstEchoSpacing() {
  if (m_apRFRf == nullptr || m_lNumberOfDifferentRefocusingRFPulses < 2 || m_apRFRf[0] == nullptr ||
      m_apRFRf[1] == nullptr) {
    setNLSStatus(kSeqError, "SeqBuildBlockSEBase::getAdditionalTimeForFirstEchoSpacing",
                 "FATAL ERROR: function call with m_apRFRf[0]==NULL or m_apRFRf[1]==NULL", 1);
    return 0;
  }
  const double a1 = m_apRFRf[1]->getAsymmetry();
  const double a0 = m_apRFRf[0]->getAsymmetry();
  const long t1 = static_cast<long>(double(m_apRFRf[1]->getDuration()) * std::max(a1, 1.0 - a1));
  const long t0 = static_cast<long>(double(m_apRFRf[0]->getDuration()) * (1.0 - a0));
  const long x = (m_lEchoSpacing / 2 - t1) - (m_lFirstEchoSpacing / 2 - t0 - getTimeNeededOnlyInFirstEchoSpacing());
  long t = x < 0 ? 0 : roundDown(double(x));
  // The first echo spacing must also not end up shorter than the others; half their difference,
  // 300 in the numbers above, is therefore a lower bound.
  if (m_lEchoSpacing > m_lFirstEchoSpacing) t = std::max(t, (m_lEchoSpacing - m_lFirstEchoSpacing) / 2);
  return t;
}

// Widens both halves of an echo by the same time, so the echo stays midway between two refocusing
// pulses. The excitation block grows by one half as well, which keeps the first echo on the
// spin-echo condition. A wish of 13 is rounded up to 20 and lengthens the echo spacing by 40.
void SeqBuildBlockSEBase::insertTimeSlot(long lTime) {
  const long t = roundUp(double(lTime));
  m_lEchoSpacing += 2 * t;
  m_lExciteRTEBTime += t;
  m_lLastEchoRTEBTime += t;
  m_lMinTimeRFRfToGRO += t;
  resetPrepared();
}

// With equal pulses the type is ignored and all echoes grow together. With a longer first pulse,
// types 0 and 2 lengthen the first echo alone, and type 1 lengthens the later ones. An unknown
// type changes nothing and keeps the prepared state.
void SeqBuildBlockSEBase::insertTimeSlot(long lTime, long lType) {
  if (!m_bIsFirstRefocLonger) {
    insertTimeSlot(lTime);
    m_lFirstEchoSpacing = m_lEchoSpacing;
    return;
  }
  const long t = roundUp(double(lTime));
  switch (lType) {
  case 0:
  case 2:
    m_lExciteRTEBTime += t;
    m_lFirstEchoSpacing += 2 * t;
    break;
  case 1: {
    m_lEchoSpacing += 2 * t;
    m_lLastEchoRTEBTime += t;
    m_lMinTimeRFRfToGRO += t;
    // Has to come after the new echo spacing is stored, because the function reads it. It returns
    // what the first echo needs to keep up, which may be 0.
    const long lAdd = getAdditionalTimeForFirstEchoSpacing();
    m_lExciteRTEBTime += lAdd;
    m_lFirstEchoSpacing += 2 * lAdd;
    break;
  }
  default:
    return;
  }
  resetPrepared();
}

// Places a readout of the given length in the middle between two refocusing plateaus and widens
// the echo spacing if it does not fit. The overlap is the part of the readout, its ramp, that may
// reach into the gap reserved after the plateau.
void SeqBuildBlockSEBase::insertROEvents(long lROTime, long lOverlapTime) {
  long m = roundUp(double(lROTime));
  const long o = roundDown(double(lOverlapTime));
  if (m % 20 != 0) m += 10;
  const long G = m_lMinTimeRFRfToGRO;
  const long lContribution = m_bSingleSlab3D ? getGSRfContributionToEchoSpacing() : m_GSRf.getFlatTopTime();
  // Half the room between two plateaus is split into G, the gap before the readout, and h, the
  // rest up to the echo; r is what half the readout lacks. Spacing 5000, plateau 1000, G 600 and h
  // 1400 with overlap 200: a readout of 3000 gives 1500 - 200 - 1400 = -100, so it fits, while
  // 3600 gives 200 and the spacing grows to 5400.
  const long h = (m_lEchoSpacing - lContribution) / 2 - G;
  long r = m / 2 - std::min(o, G) - h;
  if (r > 0) {
    m_lEchoSpacing += 2 * r;
    if (!m_bSingleSlab3D) {
      m_lExciteRTEBTime += r;
    } else if (!m_bIsFirstRefocLonger) {
      m_lFirstEchoSpacing = m_lEchoSpacing;
      m_lExciteRTEBTime += r;
    } else {
      const long lAdd = getAdditionalTimeForFirstEchoSpacing();
      m_lExciteRTEBTime += lAdd;
      m_lFirstEchoSpacing += 2 * lAdd;
    }
  } else {
    r = 0;
  }
  // The gap left before the readout. In the case that fits it is the half room less half the
  // readout, 2000 - 1500 = 500, and the readout is centred. In the other case it is 600 + 200 -
  // 1800 + 1400 = 400, the old gap less the overlap.
  m_lMinTimeRFRfToGRO = G + r - m / 2 + h;
  m_lROOverlapTime = o;
  // With the flip-back, calculateSETiming has already laid out the last block beyond the echo, so
  // it just grows along. Without it the block ends with the readout and is set anew.
  if (m_bDEFT)
    m_lLastEchoRTEBTime += r;
  else
    m_lLastEchoRTEBTime = lContribution + m_lMinTimeRFRfToGRO + m;
  resetPrepared();
}

// Finds the largest compensation moment that the slice thicknesses within the calculation limits
// can ask for. calculateSETiming reserves time for this moment, and prepSE later plays the moment
// of the actual protocol within that time.
double SeqBuildBlockSEBase::getMaxAbsGSCompensatingMoment(MrProt* pMrProt, SeqLim* pSeqLim) {
  static const char* const kFn = "SeqBuildBlockSEBase::getMaxAbsGSCompensatingMoment";
  if (debugTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kFn, "running");
  const double dSS = getSSSpoilMoment(pMrProt, m_lGSRfRampUpTime, m_dGSRfAmplitude, 1);
  if (m_pSBBExcite == nullptr) {
    setNLSStatus(kSeqError, kFn, "m_pSBBExcite==NULL", 1);
    return 0.0;
  }
  double dScaling = 0.0;
  double dConstant = 0.0;
  if (!is3D(pMrProt)) {
    if (debugTrace(pSeqLim, kDebugDetail)) SEQ_TRACE(2, "%s: %-40s = %s", kFn, "dimension", "NOT 3D");
    dConstant = m_dSSSpoilMomentConstant;
    const double dThickness = firstSliceThickness(pMrProt);
    dScaling = (dThickness > 0.0 ? 10.0 / dThickness * m_dSSSpoilMomentFor10mmSlice : 0.0) -
               double(m_lGSRfRampUpTime) * m_dGSRfAmplitude * 0.5;
  }
  if (m_bSingleSlab3D) {
    dConstant = (is3D(pMrProt) ? 0.5 * fGSLGet3DDeltaMoment(pMrProt) * double(pMrProt->kSpace().partitions()) *
                                     m_dSliceEncodeRelativeSpoilMoment
                               : 0.0) +
                (m_bIsFirstRefocLonger ? m_dSlice180RfRFSpoilMoment : 0.0);
    if (pMrProt->txSpec().ReduceB1FieldSens()) dConstant += dSS;
  }
  const double R = m_pSBBExcite->getGSData().getdRequiredRefocusingMoment();
  const double fS = m_pCalcLimits ? m_pCalcLimits->getFactorForSliceThickness(pMrProt) : 1.0;
  const double fU = m_pCalcLimits ? m_pCalcLimits->getFactorForUpperSliceThickness(pMrProt) : 1.0;
  double dResult = 0.0;
  // The needed moment is linear in the thickness factor, so its magnitude peaks at one of the two
  // ends, and comparing both is enough. When the scaling part is negative the spoil moment is cut
  // at 0 instead: then the excitation's moment counts alone, is added to a spoiler of the same
  // sign, or is compared at both ends when the signs differ.
  if (dScaling >= 0.0) {
    dResult = std::max(std::fabs(fU * (R + dScaling) + dConstant), std::fabs(fS * (R + dScaling) + dConstant));
  } else if (dConstant <= 0.001) {
    dResult = std::fabs(fS * R);
  } else if (R >= 0.0) {
    dResult = fS * R + dSS;
  } else {
    const double m = std::max(0.0, fS * dScaling + dConstant);
    dResult = std::max(std::fabs(fS * R + m), std::fabs(fU * R + dSS));
  }
  if (debugTrace(pSeqLim, kDebugDetail)) {
    SEQ_TRACE(2, "%s: %-40s = %15.6f", kFn, "dScalingSpoilMoment", dScaling);
    SEQ_TRACE(2, "%s: %-40s = %15.6f", kFn, "dConstantSpoilMoment", dConstant);
    SEQ_TRACE(2, "%s: %-40s = %15.6f", kFn, "m_pSBBExcite->getGSData().getdRequiredRefocusingMoment()", R);
    SEQ_TRACE(2, "%s: %-40s = %15.6f", kFn, "m_pCalcLimits->getFactorForUpperSliceThickness(pMrProt)", fU);
    SEQ_TRACE(2, "%s: %-40s = %15.6f", kFn, "m_pCalcLimits->getFactorForSliceThickness(pMrProt)", fS);
    SEQ_TRACE(2, "%s: %-40s = %15.6f", kFn, "dMaxAbsCompMoment", std::fabs(dResult));
  }
  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return std::fabs(dResult);
}

// The refocusing pulse reverses the phase gathered before it, so the slice moments before its
// centre must equal those from there to the echo. This solves for the compensation gradient: the
// excitation's rephasing moment, less what the ramp and the first part of the plateau supply, plus
// what follows the centre.
double SeqBuildBlockSEBase::getGSCompensatingMoment(MrProt* pMrProt, SeqLim*) {
  static const char* const kFn = "SeqBuildBlockSEBase::getGSCompensatingMoment";
  if (m_pRFRf == nullptr) {
    setNLSStatus(kSeqError, kFn, "m_pRFRf==NULL", 1);
    return 0.0;
  }
  if (m_pSBBExcite == nullptr) {
    setNLSStatus(kSeqError, kFn, "m_pSBBExcite==NULL", 1);
    return 0.0;
  }
  const double tRF = double(m_pRFRf->getDuration()) * m_pRFRf->getAsymmetry() + double(m_lShiftRFRf);
  const double d = double(m_GSRf.getDuration()) - tRF;
  const double R = m_pSBBExcite->getGSData().getdRequiredRefocusingMoment();
  const double A1 = m_GSr1.getAmplitude();
  const double r1 = double(m_GSr1.getRampUpTime());
  const double A = m_GSRf.getAmplitude();
  const double rd = double(m_GSRf.getRampDownTime());
  const double M = m_GSs1.getMomentumTOT();
  double dResult = 0.0;
  if (!m_verse.isVerse()) {
    // With a symmetric pulse the plateau and ramp terms cancel. Amplitude 10, ramps of 200, a
    // plateau of 1000, a spoiler of 3000 and a rephasing moment of -6000 give -6000 - 1000 - 5000
    // + 1000 + 3000 + 5000 = -3000, the rephasing moment plus the spoiler.
    dResult = R - A1 * r1 / 2.0 - A * tRF + A * rd / 2.0 + M + A * d;
  } else {
    const double Av = m_GSv2.getAmplitude();
    const double ruv = double(m_GSv2.getRampUpTime());
    const double rdv = double(m_GSv2.getRampDownTime());
    const double Aw = m_GSv3.getAmplitude();
    const double rdw = double(m_GSv3.getRampDownTime());
    dResult = R - A1 * r1 / 2.0 - (Av + A1) * ruv / 2.0 - Av * (tRF - ruv) +
              ((Av + Aw) * rdv + Aw * rdw) / 2.0 + M + Av * (d - rdv);
  }
  // In single-slab 3D the moment also has to balance the constant part of the partition tables and
  // the extra spoiler after a longer first pulse. A remainder below 1e-10 is rounding noise and is
  // set to 0, so later tests see a clear zero.
  if (m_bSingleSlab3D) {
    dResult += (is3D(pMrProt) ? 0.5 * fGSLGet3DDeltaMoment(pMrProt) * double(pMrProt->kSpace().partitions()) *
                                    m_dSliceEncodeRelativeSpoilMoment
                              : 0.0) +
               (m_bIsFirstRefocLonger ? m_dSlice180RfRFSpoilMoment : 0.0);
    if (std::fabs(dResult) < 1e-10) dResult = 0.0;
  }
  return dResult;
}

// Works out the shortest echo spacing and the lengths of the first and last blocks from the
// excitation, the refocusing pulses and the slice spoilers. It has to run before the readout and
// table timing, which start from these values and can only enlarge them. Returns 1, or 0 with a
// status.
int SeqBuildBlockSEBase::calculateSETiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  static const char* const kFn = "SeqBuildBlockSEBase::calculateSETiming";
  const auto fail = [&](NLS_STATUS code, const char* pszMessage) {
    setNLSStatus(mrfw::isFailure(code) ? code : kSeqError, kFn, pszMessage, 1);
    return 0;
  };
  if (debugTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kFn, "running");
  // Results of an earlier protocol are cleared first, so a failure further down cannot leave a
  // block that looks prepared. VERSE stays off until all pulses have been reshaped.
  resetPrepared();
  m_dGSRfAmplitude = 0.0;
  m_lGSRfRampUpTime = m_lGSRfRampDownTime = m_lGSRfFlatTopTime = 0;
  m_dGSRfVERSEMomentM0 = m_dGSRfVERSEMomentM1 = 0.0;
  m_verse.setVerse(false);

  // 2. Preconditions.
  if (m_apRFRf == nullptr) return fail(kSeqError, "m_apRFRf==NULL");
  if (m_bIsFirstRefocLonger && (m_lNumberOfDifferentRefocusingRFPulses < 2 || m_apRFRf[1] == nullptr))
    return fail(kSeqError, "m_bIsFirstRefocLonger && (m_apRFRf[1]==NULL)");
  if (m_pCalcLimits == nullptr) return fail(kSeqError, "missing calculation limits, can't proceed");
  if (m_pReorderInfo == nullptr) return fail(kSeqError, "missing reordering information");
  if (m_pfConfigureExcitationSBB == nullptr)
    return fail(kSeqError, "missing pointer to ConfigureExcitationSBB-Function => use member-function "
                           "setConfigureExcitationSBBFunction");

  // 3.-4. The excitation block of this protocol.
  m_pSBBExcite = m_pfConfigureExcitationSBB(pMrProt, pSeqLim, pSeqExpo);
  if (m_pSBBExcite == nullptr) return fail(kSeqError, "missing pointer to excitation SBB");
  // These settings must be made before the excitation is prepared, as its duration depends on
  // them. The ramp-down may overlap the gradients that follow, the pulse centre lies on the raster
  // so that the echo times do too, and the excitation plays inside the block that this kernel
  // opens.
  m_pSBBExcite->setLastRampDownOutsideSBB(true);
  m_pSBBExcite->setRFCenterOnGradientRaster(true);
  m_pSBBExcite->setUseOwnEventBlock(false);
  if (!m_pSBBExcite->setPointerToCalculationLimits(m_pCalcLimits))
    return fail(m_pSBBExcite->getNLSStatus(), "m_pSBBExcite->setPointerToCalculationLimits");
  if (!m_pSBBExcite->prep(pMrProt, pSeqLim, pSeqExpo))
    return fail(m_pSBBExcite->getNLSStatus(), "m_pSBBExcite->prep()");
  const long lExcRampOutside = m_pSBBExcite->getRampTimeOutsideSBB();
  const long lExcTE = m_pSBBExcite->getTEContribution();

  // 5.-6.
  m_lAdiabaticTE = pMrProt->txSpec().ReduceB1FieldSens() ? 2 * m_pSBBExcite->getAdiabaticModeTime() : 0;
  if (!storeRFRfValidFlags(pMrProt, pSeqLim, pSeqExpo)) {
    if (!inBinarySearch(pSeqLim)) SEQ_TRACE_ERROR("%s: %s", kFn, "storeRFRfValidFlags failed");
    return 0;
  }

  const double dSliceFactor = m_pCalcLimits->getFactorForSliceThickness(pMrProt);
  double dScratch = 0.0;

  // 7. VERSE refocusing pulses.
  const bool bVERSE = m_apRFRf[0]->getVerse();
  if (bVERSE) {
    for (long i = 1; i < m_lNumberOfDifferentRefocusingRFPulses; ++i)
      if (!m_apRFRf[i]->getVerse()) return fail(kSeqError, "inconsistent VERSE flags on rf pulses for refocusing");
    auto* pArb0 = dynamic_cast<sRF_PULSE_ARB*>(m_apRFRf[0]);
    if (pArb0 == nullptr)
      return fail(kSeqError, "sRF_PULSE_ARB * pArbPulse = dynamic_cast<sRF_PULSE_ARB*> (m_apRFRf[0]) failed");
    // A plain trapezoid for the unshaped pulse serves as the reference from which the VERSE shape
    // is derived. It is a local copy with the limits of m_GSRf, so the member is not altered here.
    sGRAD_PULSE_TRAP sPlain;
    sPlain.setMaxMagnitude(m_GSRf.getMaxMagnitude());
    sPlain.setMinRiseTime(m_GSRf.getMinRiseTime());
    if (!fSUCalcSSGrad(&sPlain, &dScratch, &m_lShiftRFRf, pArb0, true, dSliceFactor))
      return fail(sPlain.getNLSStatus(), "fSUCalcSSGrad for the plain refocusing gradient failed");
    m_verse.setOriginalProperties(sPlain.getFlatTopTime(), sPlain.getAmplitude(), m_GSRf.getMaxMagnitude(),
                                  m_GSRf.getMinRiseTime() > 0.0 ? 1000.0 / m_GSRf.getMinRiseTime() : 0.0);
    if (pArb0->getVerseGradientShapeParameter() >= 0.0)
      m_verse.setGradientShapeParameter(pArb0->getVerseGradientShapeParameter());
    if (!m_verse.calcGradientShapeParameters(pArb0->getDuration(), pArb0->getGSAmplitude(), m_lShiftRFRf,
                                             pArb0->getMaxVerseGradientFactor()))
      return fail(kSeqError, "VERSEBase::calcGradientShapeParameters(...) failed");
    if (std::fabs(m_verse.getVERSEFactor() - pArb0->getMaxVerseGradientFactor()) > 1e-6 && !inBinarySearch(pSeqLim))
      SEQ_TRACE_ERROR("INFO: %s: actual VERSE factor differs from max. desired of rf pulse.", kFn);
    for (long i = 0; i < m_lNumberOfDifferentRefocusingRFPulses; ++i) {
      auto* pArb = dynamic_cast<sRF_PULSE_ARB*>(m_apRFRf[i]);
      if (pArb == nullptr)
        return fail(kSeqError, "pArbPulse = dynamic_cast<sRF_PULSE_ARB*> (m_apRFRf[lI]) failed");
      const long n = pArb->getSamples();
      // The sample memory holds two sets of n samples: the working set comes first and the
      // unshaped reference follows. Reading from the second and writing to the first allows this
      // method to run again and again without shaping a pulse that is already shaped.
      sSample* pSamples = pArb->getDataPointer();
      // The memory must hold the working and the reference half before the reference is read.
      if (n < 1 || pSamples == nullptr || pArb->getNumberOfStoredSamples() < 2 * n)
        return fail(kSeqError, "sample memory of the rf pulse does not hold the reference samples");
      const double dReferenceIntegral = VERSEBase::calcAmplitudeIntegral(n, pSamples + n);
      if (dReferenceIntegral <= 0.0) return fail(kSeqError, "dTrueOriginalNormalizedAmplitudeIntegral <= 0.0");
      // The ratio of the pulse's current integral to that of its reference samples is carried over
      // to the new samples. An integral of 0.30 against a reference of 0.25 gives 1.2, so a new
      // integral of 0.40 is stored as 0.48. The reference integral was tested above to avoid a
      // division by 0.
      const double R = RFCtrl::getNormalizedAmplitudeIntegral(pArb) / dReferenceIntegral;
      double dNewIntegral = 0.0;
      if (!m_verse.modifyRFPulseSamples(pArb->getDuration(), pArb->getGSAmplitude(), n, pSamples + n, n, pSamples,
                                        &dNewIntegral, 0, 0.0, nullptr, nullptr))
        return fail(kSeqError, "m_verse.modifyRFPulseSamples(...) failed");
      pArb->setPara(pSamples, R * dNewIntegral);
      if (pMrProt->hyperecho()) pArb->setMaxVerseGradientFactor(m_verse.getVERSEFactor());
    }
    m_verse.setVerse(true);
  }

  // 8.-9. The refocusing pulses, the flip-back pulse.
  if (!prepRFPulsesForRefocusing(pMrProt, pSeqLim, pSeqExpo, false)) {
    if (inBinarySearch(pSeqLim)) return 0;
    SEQ_TRACE_ERROR("%s: %s", kFn, "checkRFPulseForRefocusing failed");
    return 0;
  }
  m_pRFRf = m_apRFRf[0];
  // The separate flip-back pulse exists in single-slab 3D only; its duration enters the last block
  // further down, so it must be prepared by then. Without single-slab 3D the excitation block is
  // replayed instead.
  if (m_bSingleSlab3D && m_bDEFT) {
    if (m_pRFDEFT == nullptr) return fail(kSeqError, "missing pointer to DEFT RF pulse");
    if (!m_pRFDEFT->prepRect(pMrProt, pSeqExpo)) {
      if (!inBinarySearch(pSeqLim)) SEQ_TRACE_ERROR("%s: %s", kFn, "preparation of DEFT RF pulse failed");
      return fail(kSeqError, "m_pRFDEFT->prepRect() failed");
    }
  }

  // 10.-12. Refocusing slice gradient and its cache.
  if (!fSUCalcSSGrad(&m_GSRf, &dScratch, &m_lShiftRFRf, m_pRFRf, true, dSliceFactor))
    return fail(m_GSRf.getNLSStatus(), "fSUCalcSSGrad for m_GSRf failed");
  if (m_bSingleSlab3D && m_bIsFirstRefocLonger) {
    // The shift of the second gradient goes to a local variable: m_lShiftRFRf keeps the value of
    // pulse 0, which the fill calculation below and the start times use.
    long lShift1 = 0;
    if (!fSUCalcSSGrad(&m_GSRf1, &dScratch, &lShift1, m_apRFRf[1], true, dSliceFactor))
      return fail(m_GSRf1.getNLSStatus(), "fSUCalcSSGrad for m_GSRf1 failed");
  }
  // prepSE overwrites both gradients when it splits their ramps and joins the spoilers. It starts
  // from these kept copies, so it can be repeated without a new timing.
  m_TimedGSRf.keep(m_GSRf);
  m_TimedGSRf1.keep(m_GSRf1);
  m_lGSRfFlatTopTime = m_GSRf.getFlatTopTime();
  if (bVERSE) {
    // The VERSE plateau is higher than the plain one, so at the same slew rate its ramps take
    // longer by the VERSE factor. Rounding up keeps them on the raster and within the slew limit.
    // The cached values replace those of m_GSRf in the spoiler calculation.
    m_lGSRfRampUpTime = roundUp(double(m_GSRf.getRampUpTime()) * m_verse.getVERSEFactor());
    m_lGSRfRampDownTime = roundUp(double(m_GSRf.getRampDownTime()) * m_verse.getVERSEFactor());
    m_dGSRfAmplitude = m_verse.getPlateauAmplitude() * 1000.0;
    m_verse.getMomentsFromRFCenter(m_lGSRfRampDownTime, &m_dGSRfVERSEMomentM0, &m_dGSRfVERSEMomentM1);
  } else {
    m_lGSRfRampUpTime = m_GSRf.getRampUpTime();
    m_lGSRfRampDownTime = m_GSRf.getRampDownTime();
    m_dGSRfAmplitude = m_GSRf.getAmplitude();
  }
  // How much the slice amplitude could still grow within the ramp time in use. With a limit of 30
  // mT/m, a ramp of 200 us and a rise time of 5 us per mT/m, the ramp would reach 40, so 30
  // counts; an amplitude of 12 gives a factor of 2.5.
  double dPerfFactor = 0.0;
  // A cached amplitude or rise time of 0 leaves the factor 0 (no division).
  if (std::fabs(m_GSRf.getAmplitude()) > 1e-10 && m_dGSRfAmplitude != 0.0 && m_GSRf.getMinRiseTime() > 0.0)
    dPerfFactor = std::fabs(std::min(m_GSRf.getMaxMagnitude(), double(m_lGSRfRampUpTime) / m_GSRf.getMinRiseTime()) /
                            m_dGSRfAmplitude);
  m_pCalcLimits->setGSGradPerfLimitFactor(dPerfFactor, pMrProt);

  // 13.-16. Spoilers and compensation gradient.
  m_lGSRfRampTimeForSpoil = m_lGSRfRampUpTime;
  const double dMaxSSSpoilMoment = getSSSpoilMoment(pMrProt, m_lGSRfRampUpTime, m_dGSRfAmplitude, 1);
  if (!m_GSs1.prepSymmetricTOTShortestTime(dMaxSSSpoilMoment))
    return fail(m_GSs1.getNLSStatus(), "m_GSs1.prepSymmetricTOTShortestTime(dMaxSSSpoilMoment)");
  if (m_bSingleSlab3D && m_bIsFirstRefocLonger &&
      !m_GSs0.prepSymmetricTOTShortestTime(getSlice180RfRFSpoilMoment() + m_GSs1.getMomentumTOT()))
    return fail(m_GSs0.getNLSStatus(), "m_GSs0.prepSymmetricTOTShortestTime(dGSs0SpoilMoment)");
  // The spoiler follows the plateau, and its ramp-up may overlap the plateau's ramp-down. A
  // spoiler of 1000 with a 100 us ramp-up after a 200 us ramp-down needs 1000 + 200 - 100 = 1100;
  // with a ramp-up of 200 or more the overlap covers the whole ramp-down, and 1000 is enough.
  m_lMinTimeRFRfToGRO = m_GSs1.getTotalTime() + m_lGSRfRampDownTime -
                        std::min(m_lGSRfRampDownTime, m_GSs1.getRampUpTime());
  const double dMaxAbsCompMoment = getMaxAbsGSCompensatingMoment(pMrProt, pSeqLim);
  if (!m_GScp.prepSymmetricTOTShortestTime(dMaxAbsCompMoment))
    return fail(m_GScp.getNLSStatus(), "m_GScp.prepSymmetricTOTShortestTime(dMaxAbsCompMoment)");

  // 17. Symmetric fill around the first refocusing centre.
  const long tRF = static_cast<long>(double(m_pRFRf->getDuration()) * m_pRFRf->getAsymmetry());
  long A = lExcRampOutside + lExcTE + m_GScp.getTotalTime() + m_lGSRfRampUpTime + tRF + m_lShiftRFRf;
  if (m_bSingleSlab3D) A += m_lTimeDelayFirstRefocusRF;
  long B = m_lGSRfFlatTopTime - tRF - m_lShiftRFRf + m_lMinTimeRFRfToGRO;
  if (m_bSingleSlab3D && m_bIsFirstRefocLonger) B += m_GSs0.getTotalTime();
  long lFillBefore = 0;
  long lFillAfter = 0;
  if (A > B)
    lFillAfter = roundDown(double(A - B));
  else
    lFillBefore = roundDown(double(B - A));

  // 18.-19. Echo spacing and event blocks.
  if (!m_bSingleSlab3D) {
    m_lEchoSpacing = m_lGSRfFlatTopTime + 2 * (m_lMinTimeRFRfToGRO + lFillAfter);
    m_lExciteRTEBTime = lExcRampOutside + m_GScp.getTotalTime() + m_lGSRfRampUpTime + lFillBefore;
    m_lLastEchoRTEBTime = m_lMinTimeRFRfToGRO + m_lGSRfFlatTopTime + lFillAfter;
  } else {
    const long lContribution = getGSRfContributionToEchoSpacing();
    m_lExciteRTEBTime = lExcRampOutside + m_GScp.getTotalTime() + m_GSRf.getRampUpTime() +
                        m_lTimeDelayFirstRefocusRF + lFillBefore +
                        std::max(0L, lContribution - m_GSRf.getFlatTopTime()) / 2;
    m_lEchoSpacing = lContribution + 2 * (m_lMinTimeRFRfToGRO + lFillAfter);
    m_lFirstEchoSpacing = m_lEchoSpacing;
    m_lLastEchoRTEBTime = lContribution + m_lMinTimeRFRfToGRO + lFillAfter;
    // With a longer first pulse only the first echo has to match the long excitation side, so the
    // fill is taken out of the later echoes again. The first spacing is then twice the distance
    // between the excitation's centre and the first refocusing centre.
    if (m_bIsFirstRefocLonger) {
      m_lLastEchoRTEBTime -= lFillAfter;
      m_lEchoSpacing -= 2 * lFillAfter;
      m_lFirstEchoSpacing = 2 * (tRF + lExcTE + m_lShiftRFRf + m_lExciteRTEBTime);
    }
    m_lExciteRTEBTime += m_lExciteRTEBAddedTime;
  }

  // 20.
  m_lRampTimeOutsideSBB_us = 0;
  // Fills of an earlier timing are dropped here. setTEFillTimes has to be called after the timing
  // is complete to bring them back.
  setTEFill(-2, 0);

  // 21.-22. Driven-equilibrium flip-back.
  if (m_bDEFT && !m_bSingleSlab3D) {
    const long lExcDuration = m_pSBBExcite->getDurationPerRequest();
    // The flip-back replays the excitation with its centre on the echo, which works only if the
    // time before the centre equals the time after it. A ramp of 200 outside the block and 1400
    // from the centre to its end demand a duration of 200 + 2 * 1400 = 3000.
    if (lExcRampOutside + 2 * lExcTE != lExcDuration) {
      SEQ_TRACE_ERROR("ERROR: %s: Excitation pulse is NOT symmetric. No DEFT can be applied.", kFn);
      setNLSStatus(kSeqError);
      return 0;
    }
    const long lHold = m_pSBBExcite->getRequiredHoldTime();
    m_lLastEchoRTEBTime = lExcDuration + m_lGSRfFlatTopTime + m_lExciteRTEBTime;
    // The block must stay open for the hold time after the pulse. A ramp shorter than that
    // lengthens the block by the difference; a longer ramp can hang over the end by the part that
    // exceeds the hold time.
    if (lExcRampOutside <= lHold) m_lLastEchoRTEBTime += lHold - lExcRampOutside;
    m_lRampTimeOutsideSBB_us = getbLastRampDownOutsideSBB() ? std::max(0L, lExcRampOutside - lHold) : 0;
  }
  if (m_bDEFT && m_bSingleSlab3D) {
    const sRF_PULSE* pRefoc = m_bIsFirstRefocLonger ? m_apRFRf[1] : m_apRFRf[0];
    // From the start of the last refocusing pulse to its centre, half an echo spacing to the echo,
    // where the flip-back is centred, and half of the flip-back itself; the coil control lead is
    // added on top.
    m_lLastEchoRTEBTime = m_pRFDEFT->getDuration() / 2 + pRefoc->getDuration() / 2 +
                          SysProperties::getCoilCtrlLead() + m_lEchoSpacing / 2;
  }

  // 23. Minimum echo spacing of single-slab 3D.
  if (m_bSingleSlab3D && m_lMinimumEchoSpacing != 0) {
    const long t = roundUp(0.5 * double(m_lMinimumEchoSpacing - m_lEchoSpacing));
    if (t > 0) {
      m_lEchoSpacing += 2 * t;
      m_lLastEchoRTEBTime += t;
      if (!m_bIsFirstRefocLonger) {
        m_lExciteRTEBTime += t;
        m_lFirstEchoSpacing = m_lEchoSpacing;
      } else {
        const long lAdd = getAdditionalTimeForFirstEchoSpacing();
        m_lExciteRTEBTime += lAdd;
        m_lFirstEchoSpacing += 2 * lAdd;
      }
    }
  }

  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return 1;
}

// A debugging aid that needs a current refocusing pulse. Querying the duration also stores it in
// the block, and stores 0 while the block is not prepared.
void SeqBuildBlockSEBase::printTimingData(const char* pszCaller) {
  const char* pszName = pszCaller ? pszCaller : "";
  if (m_pRFRf == nullptr) {
    setNLSStatus(kSeqError, pszName, "m_pRFRf==NULL", 1);
    return;
  }
  const auto line = [&](const char* pszText) { SEQ_TRACE(2, "%s: %s", pszName, pszText); };
  const auto value = [&](const char* pszText, long lValue) {
    SEQ_TRACE(2, "%s: %-40s = %8ld", pszName, pszText, lValue);
  };
  line("");
  line("calling function SeqBuildBlockSEBase::printTimingData");
  line("");
  value("m_lExciteRTEBTime", m_lExciteRTEBTime);
  value("m_lFirstEchoSpacing", m_lFirstEchoSpacing);
  value("m_lEchoSpacing", m_lEchoSpacing);
  value("m_lLastEchoRTEBTime", m_lLastEchoRTEBTime);
  value("m_lMinTimeRFRfToGRO", m_lMinTimeRFRfToGRO);
  value("m_lROOverlapTime", m_lROOverlapTime);
  value("m_lGROStartTime", m_lGROStartTime);
  value("m_lShiftADC", m_lShiftADC);
  value("m_lShiftRFRf", m_lShiftRFRf);
  value("m_lRampTimeOutsideSBB_us", m_lRampTimeOutsideSBB_us);
  value("getDurationPerRequest()", getDurationPerRequest());
  line("");
  value("m_pRFRf->getDuration()", m_pRFRf->getDuration());
  value("m_ADC.getDuration()", static_cast<long>(m_ADC.getDuration()));
  value("m_GRs1.getTotalTime()", m_GRs1.getTotalTime());
  value("m_GRr1.getTotalTime()", m_GRr1.getTotalTime());
  value("m_GSs0.getTotalTime()", m_GSs0.getTotalTime());
  value("m_GSs1.getTotalTime()", m_GSs1.getTotalTime());
  value("m_GPE1.getTotalTime()", m_GPE1.getTotalTime());
  value("m_GPsp.getTotalTime()", m_GPsp.getTotalTime());
  line("");
}

// ------------------------------------------------------------------------------------------------
// RF power amplifier charge balance

// Entry trace and the two preconditions of both forms of checkRFPACB.
bool SeqBuildBlockSEBase::checkRFPACBPreconditions(SeqLim* pSeqLim) {
  static const char* const kFn = "SeqBuildBlockSEBase::checkRFPACB";
  if (debugTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kFn, "running");
  if (!isPrepared()) {
    setNLSStatus(kSeqError, kFn, "SBB not prepared => can't proceed", 1);
    return false;
  }
  if (m_apRFRf == nullptr) {
    setNLSStatus(kSeqError, kFn, "m_apRFRf==NULL", 1);
    return false;
  }
  return true;
}

#if defined(SEQ_REALTIME) && SEQ_REALTIME

// The measurement computer evaluates no charge-balance model: the host checked the protocol.
int SeqBuildBlockSEBase::calcCheckRFPACB(MrProt*, SeqLim*, SeqExpo*, long, long, double* pdRatio) {
  if (pdRatio) *pdRatio = 1.0;
  return 1;
}

int SeqBuildBlockSEBase::checkRFPACB(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long, long) {
  static const char* const kFn = "SeqBuildBlockSEBase::checkRFPACB";
  if (!checkRFPACBPreconditions(pSeqLim)) return 0;
  int iResult = 1;
  // Single-slab 3D runs the adaptation hook here as well, with a factor of 0.0 because no balance
  // was evaluated that could supply one. Without a hook this fails.
  if (isSINGLE_SLAB_3D_applied()) {
    iResult = adaptRefocRFAngleForRFPACB(0.0, pMrProt, pSeqLim, pSeqExpo) ? 1 : 0;
    if (iResult == 0 && inNormalContext(pSeqLim))
      SEQ_TRACE_ERROR("%s: failed to adapt flipanglearray (quarnel specific call of "
                      "adaptRefocRFAngleForRFPACB())",
                      kFn);
  }
  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return iResult;
}

#else

namespace {
bool isRFPAVerdict(NLS_STATUS code) {
  return code == kRFPAMeanPower || code == kRFPABurstAndMeanPower || code == kRFPABurstPower;
}
} // namespace

// Evaluates the balance and, if it is violated, adapts the refocusing pulses once and evaluates
// again. Returns 1 if the train can be played, else 0 with the status of the step that failed.
int SeqBuildBlockSEBase::checkRFPACB(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                     long lKernelRequest, long lTimeBetweenKernels) {
  static const char* const kFn = "SeqBuildBlockSEBase::checkRFPACB";
  if (!checkRFPACBPreconditions(pSeqLim)) return 0;
  double dFactor = 1.0;
  int iResult = calcCheckRFPACB(pMrProt, pSeqLim, pSeqExpo, lKernelRequest, lTimeBetweenKernels, &dFactor);
  // Only a violated balance is adapted; an evaluation that failed keeps its status.
  if (!iResult && isRFPAVerdict(getNLSStatus())) {
    if (!adaptRefocRFAngleForRFPACB(dFactor, pMrProt, pSeqLim, pSeqExpo)) {
      if (inNormalContext(pSeqLim)) SEQ_TRACE_ERROR("%s: %s", kFn, "adaptRefocRFAngleForRFPACB failed => can't help.");
      return 0;
    }
    // The order counts: the hook changes the pulses, then amplitudes that were not valid before
    // the preparation are marked invalid, and the new preparation follows. Preparing first would
    // still find the old amplitudes marked as valid.
    if (!resetRFRfValidFlags(pMrProt)) return 0;
    if (!prepRFPulsesForRefocusing(pMrProt, pSeqLim, pSeqExpo, false)) {
      if (inNormalContext(pSeqLim)) SEQ_TRACE_ERROR("%s: %s", kFn, "prepRFPulsesForRefocusing failed => can't help");
      return 0;
    }
    // Resetting the flags has cleared the prepared state, but the timing still holds. Without this
    // line getDurationPerRequest would return 0 in the evaluation below, and the recharge during
    // the train would be missing.
    m_iPrepared = 1;
    // The adapted train must hold the balance itself.
    double dFactorAfter = 1.0;
    iResult = calcCheckRFPACB(pMrProt, pSeqLim, pSeqExpo, lKernelRequest, lTimeBetweenKernels, &dFactorAfter);
    if (!iResult && m_bAllowRFPAOverstrain && isRFPAVerdict(getNLSStatus())) {
      SEQ_TRACE_ERROR("%s: RFPA overstrain allowed: charge balance still violated after adaption (factor %f)",
                      kFn, dFactorAfter);
      iResult = 1;
    }
  }
  // After a successful adaption the status still holds the verdict of the first evaluation;
  // callers that look at the status would take it for a failure.
  if (iResult) setNLSStatus(SEQU_NORMAL);
  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return iResult;
}

// Replaces peak voltage and recovery rate by values derived from the amplifier's power data and
// scales both charges by the measured load. In the normal context the adjustment results are used,
// if there are any; otherwise gain and cable factor stay 1 and the reflection 0, so the charges
// are unchanged.
bool SeqBuildBlockSEBase::chargeBalanceModifiedModel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*,
                                                     double dRFPAPowerAve, double dRFPAPowerMax,
                                                     double dDampingdB, double dDeratingReflectionLimit,
                                                     double& dUMax_V, double& dRecoverRate,
                                                     double& dQExcite_ms, double& dQRefoc_ms) {
  static const char* const kFn = "SeqBuildBlockSEBase::calcCheckRFPACB";
  const bool bNormal = inNormalContext(pSeqLim);
  if (bNormal) SEQ_TRACE(2, "%s: *** ! Using modified charge balance model ! ***", kFn);
  if (std::fabs(dRFPAPowerMax) < 1e-10) {
    setNLSStatus(kSeqError, kFn, "dRFPAPowerMax=0 => can't proceed", 1);
    return false;
  }
  dRecoverRate = dRFPAPowerAve / dRFPAPowerMax;
  // Peak power into 50 ohms expressed as a voltage: 10000 W give the square root of 500000, about
  // 707 V.
  dUMax_V = std::sqrt(50.0 * dRFPAPowerMax);
  double dForwardRe = 1.0, dForwardIm = 1.0, dReflectedRe = 1.0, dReflectedIm = 1.0;
  double dGainVarFactor = 1.0, dCableDamping = 1.0, dAbsReflection = 0.0;
  if (bNormal) {
    static AdjDicoResult s_DicoResult(0, 0);
    if (AdjAccessIF::getDicoTest(s_DicoResult, *pMrProt, MeasNucleus("1H"))) {
      dGainVarFactor = s_DicoResult.dGainVarFactor;
      dForwardRe = s_DicoResult.dForwardRe;
      dForwardIm = s_DicoResult.dForwardIm;
      dReflectedRe = s_DicoResult.dReflectedRe;
      dReflectedIm = s_DicoResult.dReflectedIm;
      const double dForward = std::sqrt(dForwardRe * dForwardRe + dForwardIm * dForwardIm);
      // A forward voltage of 0 gives no reflection figure (no division by 0).
      dAbsReflection = dForward > 0.0 ? std::sqrt(dReflectedRe * dReflectedRe + dReflectedIm * dReflectedIm) / dForward
                                      : 0.0;
    } else {
      SEQ_TRACE(2, "%s: Warning: could not retrieve DICO reflection and gain variation - continuing with "
                   "default values...",
                kFn);
    }
    // The damping is a power ratio in dB, and the square root turns it into a voltage ratio: 6 dB
    // give a power ratio of 0.251 and a factor of 0.501. The charges are divided by it, so
    // stronger damping raises the charge the amplifier has to deliver.
    dCableDamping = std::sqrt(std::pow(10.0, -0.1 * dDampingdB));
    if (m_bSingleSlab3D) {
      dCableDamping *= 1.05;
      SEQ_TRACE(2, "%s: marlo_vfl: cable damping increased by factor 1.05", kFn);
    }
  }
  if (dDeratingReflectionLimit < 0.0) {
    setNLSStatus(kSeqError, kFn, "dDeratingReflectionLimit < 0 => can't proceed", 1);
    return false;
  }
  if (dGainVarFactor < 1e-6) {
    setNLSStatus(kSeqError, kFn, "dGainVarFactor < 1e-6 => can't proceed", 1);
    return false;
  }
  if (dCableDamping < 1e-6) {
    setNLSStatus(kSeqError, kFn, "dCableDamping < 1e-6 => can't proceed", 1);
    return false;
  }
  // Reflection up to the derating limit costs nothing. Above it the charges grow with the ratio: a
  // reflection of 0.5 against a limit of 0.25 gives 1.5 / 1.25 = 1.2.
  const double dReflectionFactor =
      dAbsReflection > dDeratingReflectionLimit ? (dAbsReflection + 1.0) / (dDeratingReflectionLimit + 1.0) : 1.0;
  const double dScale = dReflectionFactor / dGainVarFactor / dCableDamping;
  dQExcite_ms *= dScale;
  dQRefoc_ms *= dScale;
  if (bNormal) {
    SEQ_TRACE(2, "%s: dUMax_V:        %f", kFn, dUMax_V);
    SEQ_TRACE(2, "%s: dRecoverRate:   %f", kFn, dRecoverRate);
    SEQ_TRACE(2, "%s: dGainVarFactor: %f", kFn, dGainVarFactor);
    SEQ_TRACE(2, "%s: dCableDamping:  %f", kFn, dCableDamping);
    SEQ_TRACE(2, "%s: dForwardRe:     %f", kFn, dForwardRe);
    SEQ_TRACE(2, "%s: dForwardIm:     %f", kFn, dForwardIm);
    SEQ_TRACE(2, "%s: dReflectedRe:   %f", kFn, dReflectedRe);
    SEQ_TRACE(2, "%s: dReflectedIm:   %f", kFn, dReflectedIm);
    SEQ_TRACE(2, "%s: dAbsReflection: %f", kFn, dAbsReflection);
    SEQ_TRACE(2, "%s: dDeratingReflectionLimit: %f", kFn, dDeratingReflectionLimit);
  }
  return true;
}

// Compares the charge the RF pulses draw from the amplifier with what flows back, for one train
// and for the whole series of trains. Charges are in ms at full voltage, negative when drawn and
// positive when restored. On a violation the factor tells how far the refocusing charge must
// shrink.
int SeqBuildBlockSEBase::calcCheckRFPACB(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                         long lKernelRequest, long lTimeBetweenKernels,
                                         double* pdQRefocReductionFactor) {
  static const char* const kFn = "SeqBuildBlockSEBase::calcCheckRFPACB";
  // A failure sets the factor to 0. A null message means that the status has already been stored
  // by the step that failed and must not be overwritten.
  const auto fail = [&](const char* pszMessage) {
    if (pszMessage) setNLSStatus(kSeqError, kFn, pszMessage, 1);
    if (pdQRefocReductionFactor) *pdQRefocReductionFactor = 0.0;
    return 0;
  };
  if (debugTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kFn, "running");
  if (m_apRFRf == nullptr) return fail("m_apRFRf==NULL");
  if (m_pSBBExcite == nullptr) return fail("m_pSBBExcite==NULL");
  // Without a request there is no load to check. The factor is not written on this path or the
  // next one, so the caller has to initialise it, as checkRFPACB does with 1.0.
  if (lKernelRequest == 0) return 1;
  if (std::strcmp(pMrProt->txSpec().nucleusInfoArray()[0].nucleus(), static_cast<const char*>(MeasNucleus("1H"))) != 0) {
    SEQ_TRACE(2, "%s: nucleus is not 1H: charge balance calculation skipped", kFn);
    return 1;
  }
  const bool bNormal = inNormalContext(pSeqLim);
  const char* const kPlus = "++++++++++++++++++++++++++++++++++++++++++++++++++++++++++";
  if (bNormal) {
    SEQ_TRACE(2, "%s: %s", kFn, kPlus);
    SEQ_TRACE(2, "%s: %-40s = %15.6f", kFn, "transmitter reference amplitude",
              double(pMrProt->txSpec().referenceAmplitude()));
    SEQ_TRACE(2, "%s: %-40s = %15.6f", kFn, "maximum transmitter amplitude for RF-pulse",
              m_apRFRf[0] ? m_apRFRf[0]->getMaxTraV() : 0.0);
    SEQ_TRACE(2, "%s: %s", kFn, kPlus);
  }
  bool bCondition1Failed = false;
  bool bCondition2Failed = false;
  double dQRefocReductionFactor1 = 1.0;
  double dQRefocReductionFactor2 = 1.0;

  const MeasCoilContext& rCoil = pSeqExpo->getCoilContext();
  const double dRFPAPowerAve = SysProperties::getRFPAMaxAveragePower(pMrProt, rCoil);
  const double dRFPAPowerMax = SysProperties::getRFPAMaxPower(pMrProt, rCoil);
  const double dDampingdB = SysProperties::getRFPADicoTalesDamping(pMrProt, rCoil);
  double dDeratingReflectionLimit = 0.0;
  if (!SysProperties::getRFPADeratingReflectionLimit(pMrProt, rCoil, dDeratingReflectionLimit))
    return fail("call of SysProperties::getRFPADeratingReflectionLimit() failed => can't proceed");
  // The peak voltage comes from the prepared pulse in the normal context and from the peak power
  // otherwise. The recovery rate is the average power divided by the peak power: 1000 W at 1000 V
  // give 50 * 1000 / 1000000 = 0.05, so a train of 100 ms restores 5 ms.
  double dUMax_V = bNormal ? (m_apRFRf[0] ? m_apRFRf[0]->getMaxTraV() : 0.0) : std::sqrt(50.0 * dRFPAPowerMax);
  if (std::fabs(dUMax_V) < 1e-10) return fail("dUMax_V=0 => can't proceed");
  double dRecoverRate = 50.0 * dRFPAPowerAve / (dUMax_V * dUMax_V);
  if (debugTrace(pSeqLim, kDebugRFPA)) {
    SEQ_TRACE(2, "%s: -------------------------", kFn);
    SEQ_TRACE(2, "%s: -----calcCheckRFPACB-----", kFn);
    SEQ_TRACE(2, "%s: dRFPAPowerAve:    %f", kFn, dRFPAPowerAve);
    SEQ_TRACE(2, "%s: dRFPAPowerMax:    %f", kFn, dRFPAPowerMax);
    SEQ_TRACE(2, "%s: Pmax=(Umax^2)/50: %f", kFn, dUMax_V * dUMax_V * 0.02);
    SEQ_TRACE(2, "%s: dUMax_V:          %f", kFn, dUMax_V);
    SEQ_TRACE(2, "%s: dRecoverRate:     %f", kFn, dRecoverRate);
  }

  double dExciteMagnitudeIntegralVs = 0.0;
  double dQRefoc_ms = 0.0;
  if (!m_pSBBExcite->getRFPAChargeBalanceData(&dExciteMagnitudeIntegralVs, nullptr, nullptr)) {
    // A refusal is a failure even when the excitation block's stored status is not one: the
    // check must not return false with a success code.
    const NLS_STATUS lStatus = m_pSBBExcite->getNLSStatus();
    setNLSStatus(mrfw::isFailure(lStatus) ? lStatus : kSeqError, kFn,
                 "m_pSBBExcite->getRFPAChargeBalanceData failed => can't proceed", 1);
    return fail(nullptr);
  }
  // Drawn charge counts negative. In volt seconds times 1000, it becomes ms at full voltage once
  // divided by the peak voltage further down: 0.5 Vs at 1000 V are -0.5 ms.
  double dQExcite_ms = -1000.0 * dExciteMagnitudeIntegralVs;
  if (m_bDEFT) {
    if (m_bSingleSlab3D) {
      if (m_pRFDEFT == nullptr) return fail("missing pointer to DEFT RF pulse");
      dQExcite_ms -= 1000.0 * m_pRFDEFT->getMagnitudeIntegralVs();
    } else {
      dQExcite_ms -= 1000.0 * dExciteMagnitudeIntegralVs;
    }
  }
  for (long i = 0; i < getNumberOfAppliedRefocusingRFPulses(); ++i) {
    if (!setPointerRFRf(i)) return fail("setPointerRFRf() failed");
    if (!selectRefocFlipangle(i)) return fail("selectRefocFlipangle() failed");
    if (debugTrace(pSeqLim, kDebugDetail))
      SEQ_TRACE(2, "%s: Refoc[%d]: %f", kFn, static_cast<int>(i), m_pRFRf->getActualFlipAngle());
    dQRefoc_ms -= 1000.0 * m_pRFRf->getMagnitudeIntegralVs();
  }
  m_pRFRf = m_apRFRf[0];

  if (m_bRFPACBuseModifiedModel &&
      !chargeBalanceModifiedModel(pMrProt, pSeqLim, pSeqExpo, dRFPAPowerAve, dRFPAPowerMax, dDampingdB,
                                  dDeratingReflectionLimit, dUMax_V, dRecoverRate, dQExcite_ms, dQRefoc_ms))
    return fail(nullptr);

  dQExcite_ms /= dUMax_V;
  dQRefoc_ms /= dUMax_V;
  const long lDuration = getDurationPerRequest();
  const double dQRecharge_ms = double(lDuration) * 0.001 * dRecoverRate;
  const double dQBurst_ms = dQRecharge_ms + dQRefoc_ms + dQExcite_ms;
  if (bNormal) SEQ_TRACE(2, "%s: ---> Burst (dQBurst_ms):  %f", kFn, dQBurst_ms);
  // The train restores more than it draws, so a series of any length is fine and the remaining
  // tests are skipped.
  if (dQBurst_ms > 0.0) {
    if (pdQRefocReductionFactor) *pdQRefocReductionFactor = 1.0;
    return 1;
  }
  const double dQmax_ms = SysProperties::getRFPAMaxCapChargeNormalized(pMrProt, rCoil);
  if (bNormal) {
    SEQ_TRACE(2, "%s:      dQmax_ms:  %f", kFn, dQmax_ms);
    SEQ_TRACE(2, "%s: ---> singleshot balance (dQBurst_ms+dQmax_ms):  %f", kFn, dQBurst_ms + dQmax_ms);
  }
  if (std::fabs(dQRefoc_ms) < 1e-10) return fail("ERROR: got dQRefoc_ms=0 => can't proceed");
  // First condition: the stored charge has to last for one train. The factor solves recharge + f *
  // refocusing + excitation + store = 0. With 5, -20, -2 and 15 the balance is -2, and f = (5 - 2
  // + 15) / 20 = 0.9.
  if (dQBurst_ms + dQmax_ms < 0.0) {
    bCondition1Failed = true;
    dQRefocReductionFactor1 = -(dQRecharge_ms + dQExcite_ms + dQmax_ms) / dQRefoc_ms;
  }
  const double dTimeBetweenKernels_ms = double(lTimeBetweenKernels) * 0.001;
  const double dQPerRequest_ms = dTimeBetweenKernels_ms * dRecoverRate + dQBurst_ms;
  if (bNormal) {
    SEQ_TRACE(2, "%s:      lTimeBetweenKernels [ms]:  %f", kFn, dTimeBetweenKernels_ms);
    SEQ_TRACE(2, "%s: ---> Multishot balance (dQPerRequest_ms):  %f", kFn, dQPerRequest_ms);
  }
  // Second condition: if each train with its pause loses charge, the losses add up over all
  // requests but the last, which has no pause after it. As the balance falls steadily, testing the
  // end of the series covers the whole of it.
  if (dQPerRequest_ms < 0.0) {
    const double n = double(lKernelRequest - 1);
    if (n * dQPerRequest_ms + dQBurst_ms + dQmax_ms < 0.0) {
      bCondition2Failed = true;
      // The same equation for the whole series. Take recharge 5, refocusing -20, excitation -2,
      // store 30, pause recharge 7 and 5 requests: (-(4 * 7 + 30) / 5 - 5 + 2) / -20 = 0.73. The
      // train then costs 11.6, four pauses restore 28, and the store of 30 is used up exactly: 30
      // + 28 - 58 = 0.
      dQRefocReductionFactor2 =
          (-(n * dTimeBetweenKernels_ms * dRecoverRate + dQmax_ms) / double(lKernelRequest) - dQRecharge_ms -
           dQExcite_ms) /
          dQRefoc_ms;
    }
  }
  // A factor whose condition holds is still 1.0, so the smaller one satisfies both conditions.
  if (pdQRefocReductionFactor) {
    if (!bCondition1Failed && !bCondition2Failed)
      *pdQRefocReductionFactor = 1.0;
    else
      *pdQRefocReductionFactor = dQRefocReductionFactor1 < dQRefocReductionFactor2 ? dQRefocReductionFactor1
                                                                                    : dQRefocReductionFactor2;
  }
  if (bNormal) {
    SEQ_TRACE(2, "%s: RFPAProxy data:", kFn);
    SEQ_TRACE(2, "%s:   dQmax_ms (RFPAMaxCapChargeNormalized): %f", kFn, dQmax_ms);
    SEQ_TRACE(2, "%s:   MaxPower                   : %f", kFn, dRFPAPowerMax);
    SEQ_TRACE(2, "%s:   MaxAveragePower()          : %f", kFn, dRFPAPowerAve);
    SEQ_TRACE(2, "%s:   dUMax_V                    : %f", kFn, dUMax_V);
    SEQ_TRACE(2, "%s:   dRecoverRate               : %f", kFn, dRecoverRate);
    SEQ_TRACE(2, "%s: Kernel data:", kFn);
    SEQ_TRACE(2, "%s:   getNumberOfAppliedRefocusingRFPulses(): %d", kFn,
              static_cast<int>(getNumberOfAppliedRefocusingRFPulses()));
    SEQ_TRACE(2, "%s:   getDurationPerRequest()    : %d", kFn, static_cast<int>(lDuration));
    SEQ_TRACE(2, "%s: the input data:", kFn);
    SEQ_TRACE(2, "%s:   lKernelRequest             : %d", kFn, static_cast<int>(lKernelRequest));
    SEQ_TRACE(2, "%s:   lTimeBetweenKernels        : %d", kFn, static_cast<int>(lTimeBetweenKernels));
    SEQ_TRACE(2, "%s: m_pSBBExcite->getRFPAChargeBalanceData:", kFn);
    SEQ_TRACE(2, "%s:   dExciteMagnitudeIntegralVs : %f", kFn, dExciteMagnitudeIntegralVs);
    for (long i = 0; i < m_lNumberOfDifferentRefocusingRFPulses; ++i) {
      if (m_apRFRf[i] == nullptr) continue;
      m_pRFRf = m_apRFRf[i];
      SEQ_TRACE(2, "%s: Refoc RF data: %d", kFn, static_cast<int>(i));
      SEQ_TRACE(2, "%s:   m_pRFRf->getIdent()              : %s", kFn, m_pRFRf->getIdent());
      SEQ_TRACE(2, "%s:   m_pRFRf->getMagnitudeIntegralVs(): %f", kFn, m_pRFRf->getMagnitudeIntegralVs());
      SEQ_TRACE(2, "%s:   m_pRFRf->getTransmitterVoltage() : %f", kFn, m_pRFRf->getTransmitterVoltage());
      SEQ_TRACE(2, "%s:   m_pRFRf->getDuration()           : %d", kFn, static_cast<int>(m_pRFRf->getDuration()));
      SEQ_TRACE(2, "%s:   m_pRFRf->getActualFlipAngle()    : %f", kFn, m_pRFRf->getActualFlipAngle());
      SEQ_TRACE(2, "%s:   m_pRFRf->getFlipAngle()          : %f", kFn, m_pRFRf->getFlipAngle());
    }
    // The listing above moved the current pulse through the table; it is put back to pulse 0, as
    // after the summation.
    m_pRFRf = m_apRFRf[0];
    SEQ_TRACE(2, "%s: Results:", kFn);
    SEQ_TRACE(2, "%s:   dQExcite_ms: %f", kFn, dQExcite_ms);
    SEQ_TRACE(2, "%s:   dQRefoc_ms: %f", kFn, dQRefoc_ms);
    SEQ_TRACE(2, "%s:   dQBurst_ms: %f", kFn, dQBurst_ms);
    SEQ_TRACE(2, "%s:   dQPerRequest_ms: %f", kFn, dQPerRequest_ms);
    SEQ_TRACE(2, "%s:   bCondition1Failed: %d", kFn, bCondition1Failed ? 1 : 0);
    SEQ_TRACE(2, "%s:   bCondition2Failed: %d", kFn, bCondition2Failed ? 1 : 0);
    SEQ_TRACE(2, "%s:   dQRefocReductionFactor1: %f", kFn, dQRefocReductionFactor1);
    SEQ_TRACE(2, "%s:   dQRefocReductionFactor2: %f", kFn, dQRefocReductionFactor2);
    if (pdQRefocReductionFactor) SEQ_TRACE(2, "%s:   *pdQRefocReductionFactor: %f", kFn, *pdQRefocReductionFactor);
  }
  if (bCondition1Failed && bCondition2Failed) {
    setNLSStatus(kRFPABurstAndMeanPower);
    if (bNormal) SEQ_TRACE(2, "%s: RFPA_BURST_AND_MEAN_POWER_EXCEEDED", kFn);
  } else if (bCondition1Failed) {
    setNLSStatus(kRFPABurstPower);
    if (bNormal) SEQ_TRACE(2, "%s: RFPA_BURST_POWER_EXCEEDED", kFn);
  } else if (bCondition2Failed) {
    setNLSStatus(kRFPAMeanPower);
    if (bNormal) SEQ_TRACE(2, "%s: RFPA_MEAN_POWER_EXCEEDED", kFn);
  }
  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return (bCondition1Failed || bCondition2Failed) ? 0 : 1;
}

#endif

// ------------------------------------------------------------------------------------------------
// Readout and table timing, gradient preparation and checks, run steps

int SeqBuildBlockSEBase::setTEFillTimes(SeqLim* pSeqLim, long lWantedEchoSpacing) {
  static const char* const kFn = "SeqBuildBlockSEBase::setTEFillTimes";
  if (debugTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kFn, "running");
  if (lWantedEchoSpacing < m_lEchoSpacing) {
    setNLSStatus(kNegativeTEFill);
    if (!inBinarySearch(pSeqLim)) SEQ_TRACE_ERROR("%s: %s", kFn, "lWantedEchoSpacing < m_lEchoSpacing");
    return 0;
  }
  const long lFill = roundUp(double(lWantedEchoSpacing - m_lEchoSpacing) / 2.0);
  setTEFill(-2, lFill);
  m_dRelativeEchoColumnPosition = 0.5;
  // prepSE and prepRO read this copy through the available-time methods, which lets the spoilers
  // use the fill. It must follow setTEFill.
  m_lTEFill = getTEFill(0);
  resetPrepared();
  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return 1;
}

// The readout moment from the start of the spoiler to the echo, which the prephaser has to
// balance. With a centre column of 128, a dwell time of 10000 ns and an ADC of 2560 in a flat top
// of 2600, the echo lies 20 + 1280 = 1300 us into the flat top; amplitude 8 and a 200 us ramp add
// 10400 + 800 to the spoiler's moment.
double SeqBuildBlockSEBase::readMomentToEcho(MrProt* pMrProt, const sGRAD_PULSE& rSpoil, const sGRAD_PULSE& rRO) {
  const double C =
      double(static_cast<uint16_t>(double(pMrProt->kSpace().baseResolution()) * m_dRelativeEchoColumnPosition + 0.5));
  const long r = rRO.getRampUpTime();
  const long lShiftADC = (rRO.getFlatTopTime() - m_ADC.getRoundedDuration(1)) / 2 + r;
  const double tEcho = double(lShiftADC - r) + C * double(m_ADC.getDwellTime()) * 0.001;
  const double A = rRO.getAmplitude();
  return rSpoil.getMomentumTOT() + A * tEcho + A * double(r) * 0.5;
}

// A gradient preparation that failed: its status becomes the block's, traced when it is a
// failure code (also during the binary search).
int SeqBuildBlockSEBase::gradientFailed(const sGRAD_PULSE& rGrad, const char* pszFunction, const char* pszText) {
  setNLSStatus(rGrad.getNLSStatus(), pszFunction, pszText, 1);
  return 0;
}

// Sizes the ADC, the readout gradient, its spoilers and the prephaser, and widens the echo spacing
// until they fit. It starts from the gaps that calculateSETiming left, so it must follow that
// method.
int SeqBuildBlockSEBase::calculateROTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  static const char* const kFn = "SeqBuildBlockSEBase::calculateROTiming";
  if (debugTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kFn, "running");
  resetPrepared();
  const double dOS = pSeqLim ? pSeqLim->getReadoutOSFactor() : 1.0;
  const NLS_STATUS lADCStatus = m_ADC.prep(pMrProt->kSpace().baseResolution(),
                                           static_cast<long>(double(pMrProt->rxSpec().effDwellTime()[0]) * dOS + 0.5),
                                           false, 0);
  // A readout the ADC refuses fails the timing (its dwell time would size the readout gradient).
  if (mrfw::isFailure(lADCStatus)) {
    setNLSStatus(lADCStatus, kFn, "m_ADC.prep", 1);
    return 0;
  }
  const double dFactor = m_pCalcLimits ? m_pCalcLimits->getFactorForPixelSizeRO(pMrProt) : 1.0;
  long lUnused = 0;
  if (!fSUCalcROGrad(&m_GRO, pMrProt, &lUnused, double(m_ADC.getDwellTime()), 0.0, dFactor))
    return gradientFailed(m_GRO, kFn, "fSUCalcROGrad(m_GRO)");
  if (debugTrace(pSeqLim, kDebugDetail)) printData(m_GRO, kFn, 0);
  const double dAmplitude = m_GRO.getAmplitude();
  // The amplitude that the ramp time in use could reach, capped at the limit. Divided by the
  // actual amplitude it tells the calculation limits how far the pixel may shrink. It is taken
  // before the flat top is lengthened; that step changes neither ramp nor amplitude.
  const double dReach = m_GRO.getMinRiseTime() > 0.0
                            ? std::min(m_GRO.getMaxMagnitude(), double(m_GRO.getRampUpTime()) / m_GRO.getMinRiseTime())
                            : 0.0;
  // A readout amplitude of 0 gives the factor 0 (the calculation limits ignore it).
  if (m_pCalcLimits)
    m_pCalcLimits->setROGradPerfLimitFactor(dAmplitude != 0.0 ? std::fabs(dReach / dAmplitude) : 0.0, pMrProt);
  m_GRO.set(m_GRO.getRampUpTime(),
            m_GRO.getRampUpTime() +
                flatTopFillingEvenRoom(m_GRO.getRampUpTime(), m_GRO.getFlatTopTime(), m_GRO.getRampDownTime()),
            m_GRO.getRampDownTime(), m_GRO.getAmplitude());
  m_lGRORampTime = m_GRO.getRampUpTime();
  m_lGRORampWithoutSpoiler = m_GRO.getRampUpTime();
  // The ramp-up is passed as overlap: while the readout ramps, the gap after the refocusing
  // plateau can be used by the slice spoiler as well, so just the flat top needs room of its own.
  insertROEvents(m_GRO.getTotalTime(), m_GRO.getRampUpTime());

  const double dMaxROSpoilMoment = getROSpoilMoment(pMrProt, m_GRO.getRampUpTime(), dAmplitude, 1);
  if (!m_GRs1.prepSymmetricTOTShortestTime(dMaxROSpoilMoment))
    return gradientFailed(m_GRs1, kFn, "m_GRs1.prepSymmetricTOTShortestTime(dMaxROSpoilMoment)");
  // The echo forms in the middle of the readout, so the prephaser balances half its moment plus
  // the spoiler that precedes it after each refocusing pulse.
  double M = 0.5 * dFactor * m_GRO.getMomentumTOT() + dMaxROSpoilMoment;
  if (!m_bSingleSlab3D) {
    // The preparation joins the spoiler of its own moment to the readout, whose ramp-up then
    // lasts the spoiler's ramp-down: the prephaser is given the time for the moment it balances
    // there too, else a readout of a high bandwidth finds no prephaser in the time reserved.
    sGRAD_PULSE_TRAP spoil = m_GRs1;
    sGRAD_PULSE_RO ro = m_GRO;
    if (fSUOptimizeSpoilGradients(&spoil, &ro, getROSpoilMoment(pMrProt, 0, 0.0, 0), 0, 2)) {
      ro.setRampDownTime(ro.getRampUpTime());
      M = std::max(M, readMomentToEcho(pMrProt, spoil, ro));
    }
    if (!m_GRpp.prepSymmetricTOTShortestTime(M))
      return gradientFailed(m_GRpp, kFn, "m_GRpp.prepSymmetricTOTShortestTime(dMaxROPreMoment)");
  } else if (m_bIsROMomentZero) {
    // In this mode each echo is rephased on its own: m_GRr1 cancels the spoiler and the first half
    // of the readout with the opposite sign, and no prephaser is needed after the excitation.
    if (!m_GRr1.prepSymmetricTOTShortestTime(-M))
      return gradientFailed(m_GRr1, kFn, "m_GRr1.prepSymmetricTOTShortestTime(-dMaxRORephaseOrPrephaseMoment)");
    m_GRpp.set(0, 0, 0, 0.0);
  } else {
    m_GRr1.set(0, 0, 0, 0.0);
    if (!m_GRpp.prepSymmetricTOTShortestTime(M))
      return gradientFailed(m_GRpp, kFn, "m_GRpp.prepSymmetricTOTShortestTime(dMaxRORephaseOrPrephaseMoment)");
  }

  const long lOverlap = std::min(m_GRs1.getRampDownTime(), m_lROOverlapTime);
  // Each shortage is the length of an event less the time it has; positive values mean that time
  // is missing. The spoiler can also use the readout ramp as far as its own ramp-down overlaps it.
  long tSpoil = m_GRs1.getTotalTime() - m_lMinTimeRFRfToGRO - lOverlap;
  long tPre = m_GRpp.getTotalTime() - m_lExciteRTEBTime;
  if (!m_bSingleSlab3D) {
    // One slot widens the half echo and the excitation block alike, so the larger shortage covers
    // both.
    const long t = std::max(tSpoil, tPre);
    if (t > 0) insertTimeSlot(t);
  } else {
    tSpoil += getTimeDelayRefocusRF();
    tPre += getTimeDelayFirstRefocusRF() + m_lExciteRTEBAddedTime;
    if (m_bIsROMomentZero) {
      const long t = tSpoil + m_GRr1.getTotalTime();
      if (t > 0) insertTimeSlot(t, 1);
    } else {
      if (tSpoil > tPre && tSpoil > 0) insertTimeSlot(tSpoil, 1);
      // Measured again because the slot for the spoiler may already have lengthened the excitation
      // block. Using the earlier value would add time twice.
      const long t = m_GRpp.getTotalTime() - m_lExciteRTEBTime;
      if (t > 0) insertTimeSlot(t, 0);
    }
  }
  // Checked last, when the gap before the readout has its final length; earlier slots may have
  // closed the shortage already.
  long t = getIncreaseTimeBetweenRFAndADC();
  if (t != 0) {
    t = roundUp(double(t));
    if (m_bSingleSlab3D)
      insertTimeSlot(t, 1);
    else
      insertTimeSlot(t);
  }
  if (!m_bDEFT) m_lRampTimeOutsideSBB_us = getbLastRampDownOutsideSBB() ? std::max(m_lGRORampTime - 10, 0L) : 0;
  m_dRelativeEchoColumnPosition = 0.5;
  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return 1;
}

// Sizes the encoding gradients for the outermost line and partition, half the number of lines or
// partitions times the step between them, so that each smaller step fits the same shape. The
// factors from the calculation limits enlarge the steps to cover the range of pixel sizes they
// allow.
int SeqBuildBlockSEBase::calculateTabTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  static const char* const kFn = "SeqBuildBlockSEBase::calculateTabTiming";
  if (debugTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kFn, "running");
  const double dDeltaMomentPE =
      fGSLGetPEDeltaMoment(pMrProt) * (m_pCalcLimits ? m_pCalcLimits->getFactorForPixelSizePE(pMrProt) : 1.0);
  const double dFactor3D = m_pCalcLimits ? m_pCalcLimits->getFactorForPixelSize3D(pMrProt) : 1.0;
  const double L = double(pMrProt->kSpace().phaseEncodingLines());
  if (!m_bSingleSlab3D) {
    if (!m_GPE1.prepSymmetricTOTShortestTime(0.5 * dDeltaMomentPE * L))
      return gradientFailed(m_GPE1, kFn, "m_GPE1.prepSymmetricTOTShortestTime(0.5*dDeltaMomentPE*pMrProt->phaseEncodingLines())");
  } else {
    if (!m_GPE1.prepSymmetricTOTShortestTime((1.0 + m_dPhaseEncodeRelativeSpoilMoment) * L * dDeltaMomentPE * 0.5))
      return gradientFailed(m_GPE1, kFn,
                            "m_GPE1.prepSymmetricTOTShortestTime((1.0 + m_dPhaseEncodeRelativeSpoilMoment) * "
                            "0.5*dDeltaMomentPE*pMrProt->phaseEncodingLines())");
    const double dMaxPESpoilMoment = L * m_dPhaseEncodeRelativeSpoilMoment * dDeltaMomentPE * 0.5;
    if (dMaxPESpoilMoment == 0.0)
      m_GPsp.set(0, 0, 0, 0.0);
    else if (!m_GPsp.prepSymmetricTOTShortestTime(dMaxPESpoilMoment))
      return gradientFailed(m_GPsp, kFn, "m_GPsp.prepSymmetricTOTShortestTime(dMaxPESpoilMoment)");
    // The constant phase spoiler plays in the excitation block, together with the delays
    // configured for it. If they do not fit, the first echo is lengthened through a slot of type
    // 0.
    const long t = m_GPsp.getTotalTime() + getTimeDelayFirstRefocusRF() + m_lExciteRTEBAddedTime - m_lExciteRTEBTime;
    if (t > 0) insertTimeSlot(t, 0);
  }
  if (is3D(pMrProt)) {
    const double dDeltaMoment3D = fGSLGet3DDeltaMoment(pMrProt) * dFactor3D;
    const double P = double(pMrProt->kSpace().partitions());
    if (!m_bSingleSlab3D) {
      if (!m_G3D1.prepSymmetricTOTShortestTime(P * dDeltaMoment3D * 0.5))
        return gradientFailed(m_G3D1, kFn,
                              "m_G3D1.prepSymmetricTOTShortestTime(0.5*dDeltaMoment3D*pMrProt->kSpace().partitions())");
    } else if (!m_G3D1.prepSymmetricTOTShortestTime((1.0 + m_dSliceEncodeRelativeSpoilMoment) * P * dDeltaMoment3D * 0.5)) {
      return gradientFailed(m_G3D1, kFn,
                            "m_G3D1.prepSymmetricTOTShortestTime((1.0 + m_dSliceEncodeRelativeSpoilMoment) * "
                            "0.5*dDeltaMoment3D*pMrProt->kSpace().partitions())");
    }
  } else {
    m_G3D1.set(0, 0, 0, 0.0);
  }
  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return 1;
}
namespace {
// The time-mirror of a trapezoid: its ramps exchanged, the same amplitude.
void mirror(sGRAD_PULSE_TRAP& rTarget, const sGRAD_PULSE& rSource) {
  // The second argument of set is the duration, ramp-up plus flat top without the ramp-down. A
  // source of 100 up, 300 flat and 200 down thus becomes 200, 500, 100.
  rTarget.set(rSource.getRampDownTime(), rSource.getFlatTopTime() + rSource.getRampDownTime(),
              rSource.getRampUpTime(), rSource.getAmplitude());
}
long microseconds(double t_s) { return static_cast<long>(t_s * 1e6 + 0.5); }
} // namespace

// Turns the timing into playable slice events: spoilers joined to the refocusing ramps, the
// plateau split at the block boundaries, the compensation gradient for this protocol and all start
// times. It needs the final echo spacing and fills, so it runs after the timing methods.
bool SeqBuildBlockSEBase::prepSE(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  static const char* const kFn = "SeqBuildBlockSEBase::prepSE";
  if (debugTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kFn, "running");
  resetPrepared();
  const auto structural = [&](const char* pszMessage) {
    setNLSStatus(kSeqError, kFn, pszMessage, 1);
    return false;
  };
  const auto abort = [&]() {
    if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "aborted!");
    return false;
  };
  const auto spoilerFailed = [&](const char* pszText) {
    if (!inBinarySearch(pSeqLim)) SEQ_TRACE_ERROR("%s: %s", kFn, pszText);
    setNLSStatus(kSeqError);
    return abort();
  };
  // A preparation whose status is a failure code aborts; another status lets it continue.
  const auto prepared = [&](bool bOk, const sGRAD_PULSE& rGrad, const char* pszText) {
    if (bOk) return true;
    setNLSStatus(rGrad.getNLSStatus(), kFn, pszText, inBinarySearch(pSeqLim) ? 0 : 1);
    return !mrfw::isFailure(rGrad.getNLSStatus());
  };
  if (m_apRFRf == nullptr || m_apRFRf[0] == nullptr) return structural("m_apRFRf==NULL");
  if (m_bIsFirstRefocLonger && (m_lNumberOfDifferentRefocusingRFPulses < 2 || m_apRFRf[1] == nullptr))
    return structural("m_bIsFirstRefocLonger && (m_apRFRf[1]==NULL)");
  if (m_pSBBExcite == nullptr) return structural("m_pSBBExcite==NULL");
  m_pRFRf = m_apRFRf[0];
  // An earlier run of this method has shortened the ramps of these gradients to 10 us; the
  // spoilers have to be joined to the shapes the timing worked with.
  m_TimedGSRf.restore(m_GSRf);
  if (m_bSingleSlab3D && m_bIsFirstRefocLonger) m_TimedGSRf1.restore(m_GSRf1);
  const long tGS = getAvailableTimeForGSs();
  const double dSpoil = getSSSpoilMoment(pMrProt, 0, 0.0, 0);
  const bool bVERSE = m_verse.isVerse();
  const bool bLonger3D = m_bSingleSlab3D && m_bIsFirstRefocLonger;

  // 4. Spoiler before the refocusing plateau.
  if (bVERSE) {
    auto* pArb = dynamic_cast<sRF_PULSE_ARB*>(m_apRFRf[0]);
    if (pArb == nullptr) {
      setNLSStatus(kSeqError, kFn, "dynamic_cast<sRF_PULSE_ARB*>(m_apRFRf[0]) failed", 1);
      return abort();
    }
    const double f = pArb->getMaxVerseGradientFactor();
    // The spoiler has to join a gradient of the VERSE height. A scaled copy is used, so m_GSRf
    // keeps its plain shape for the steps below.
    sGRAD_PULSE_TRAP sCopy = m_GSRf;
    const long lUp = roundUp(double(m_GSRf.getRampUpTime()) * f);
    sCopy.set(lUp, lUp + m_GSRf.getFlatTopTime(), roundUp(double(m_GSRf.getRampDownTime()) * f),
              m_GSRf.getAmplitude() * f);
    if (!fSUOptimizeSpoilGradients(&m_GSs2, &sCopy, dSpoil, tGS, 2))
      return spoilerFailed("fSUOptimizeSpoilGradients failed for GS spoiler (VERSE)");
  } else if (!m_bSingleSlab3D || m_GSRf.getAmplitude() != 0.0) {
    // Joining the spoiler to the ramp saves time, as the ramp from spoiler to plateau replaces two
    // ramps. A plateau of amplitude 0 offers no ramp to join, so single-slab 3D then prepares a
    // spoiler that stands alone.
    if (!fSUOptimizeSpoilGradients(&m_GSs2, &m_GSRf, dSpoil, tGS, 2))
      return spoilerFailed("fSUOptimizeSpoilGradients failed for GS spoiler");
  } else if (!m_GSs2.prepSymmetricTOTShortestTime(dSpoil)) {
    if (!inBinarySearch(pSeqLim)) SEQ_TRACE_ERROR("%s: %s", kFn, "m_GSs2.prepSymmetricTOTShortestTime failed for GS spoiler");
    setNLSStatus(m_GSs2.getNLSStatus());
    return abort();
  }

  // 5.-6.
  m_GSRf.setRampDownTime(m_GSRf.getRampUpTime());
  if (bLonger3D) m_GSRf1.setRampDownTime(m_GSRf.getRampUpTime());
  mirror(m_GSs1, m_GSs2);
  if (bLonger3D && m_GSRf.getAmplitude() != 0.0) {
    // The spoiler follows the plateau: shaped against a copy, then turned so that its ramp-up is
    // the common ramp.
    sGRAD_PULSE_TRAP sPlateau = m_GSRf;
    if (!fSUOptimizeSpoilGradients(&m_GSs0, &sPlateau, m_GSs1.getMomentumTOT() + getSlice180RfRFSpoilMoment(),
                                   m_GSs0.getTotalTime(), 3))
      return spoilerFailed("fSUOptimizeSpoilGradients failed for GS 180-spoiler");
    const sGRAD_PULSE_TRAP sShaped = m_GSs0;
    mirror(m_GSs0, sShaped);
  }

  // 7.-9. Ramp and plateau events: the refocusing gradient split at the echo-block boundary.
  m_GSr1.set(m_lGSRfRampUpTime, m_lGSRfRampUpTime, 10, 0.0);
  m_GSr2.set(m_GSRf.getRampUpTime(), m_GSRf.getRampUpTime(), 10, 0.0);
  const long T1 = microseconds(m_verse.getT1()), T2 = microseconds(m_verse.getT2()),
             T3 = microseconds(m_verse.getT3()), T4 = microseconds(m_verse.getT4());
  if (bVERSE) {
    m_GSr1.setRampDownTime(T1);
    const long lUp = std::max(m_GSs2.getRampDownTime(), m_lGSRfRampUpTime);
    m_GSr2.set(lUp, lUp, T1, 0.0);
  }
  m_GSRf.set(10, m_GSRf.getFlatTopTime(), m_GSRf.getRampDownTime(), m_GSRf.getAmplitude());
  if (bLonger3D) m_GSRf1.set(10, m_GSRf1.getFlatTopTime(), m_GSRf1.getRampDownTime(), m_GSRf1.getAmplitude());
  if (bVERSE) {
    // The VERSE plateau is played as overlapping trapezoids: each one falls during the time in
    // which the next rises, which yields straight transitions between the three gradient levels.
    // m_GSv_deft replaces m_GSv3 in the flip-back block, where no spoiler follows.
    m_GSv2.set(T1, T1 + T2, T3, 0.0);
    m_GSv3.set(T3, T3 + T4, std::max(m_GSs1.getRampUpTime(), m_lGSRfRampUpTime), 0.0);
    m_GSv_deft.set(T3, T3 + T4, m_lGSRfRampUpTime, 0.0);
  }

  // 10. Amplitudes.
  const double dGS = m_pRFRf->getGSAmplitude();
  if (!prepared(m_GSRf.prepAmplitude(dGS), m_GSRf, "m_GSRf.prepAmplitude")) return abort();
  if (bVERSE) {
    const double G1 = m_verse.getG1() * 1000.0, G2 = m_verse.getG2() * 1000.0, G3 = m_verse.getG3() * 1000.0;
    if (!prepared(m_GSr1.prepAmplitude(G1), m_GSr1, "m_GSr1.prepAmplitude")) return abort();
    if (!prepared(m_GSr2.prepAmplitude(G1), m_GSr2, "m_GSr2.prepAmplitude")) return abort();
    if (!prepared(m_GSv2.prepAmplitude(G2), m_GSv2, "m_GSv2.prepAmplitude")) return abort();
    if (!prepared(m_GSv3.prepAmplitude(G3), m_GSv3, "m_GSv3.prepAmplitude")) return abort();
    if (!prepared(m_GSv_deft.prepAmplitude(G3), m_GSv_deft, "m_GSv_deft.prepAmplitude")) return abort();
  } else {
    if (!prepared(m_GSr1.prepAmplitude(dGS), m_GSr1, "m_GSr1.prepAmplitude")) return abort();
    if (!prepared(m_GSr2.prepAmplitude(dGS), m_GSr2, "m_GSr2.prepAmplitude")) return abort();
  }
  if (bLonger3D && !prepared(m_GSRf1.prepAmplitude(m_apRFRf[1]->getGSAmplitude()), m_GSRf1, "m_GSRf1.prepAmplitude"))
    return abort();
  if (!prepared(m_GSs1.prep(), m_GSs1, "m_GSs1.prep")) return abort();
  if (!prepared(m_GSs2.prep(), m_GSs2, "m_GSs2.prep")) return abort();
  if (bLonger3D && !prepared(m_GSs0.prep(), m_GSs0, "m_GSs0.prep")) return abort();

  // 11. Compensation gradient for this protocol's moment, within the time reserved for the largest.
  const double M = getGSCompensatingMoment(pMrProt, pSeqLim);
  const double dGexc = m_pSBBExcite->getGSData().getdFirstAmplitude();
  const long e = m_pSBBExcite->getRampTimeOutsideSBB();
  if (std::fabs(M) > 1e-10 && std::fabs(dGexc) > 1e-10) {
    long tAvail = m_lExciteRTEBTime - e - m_GSr1.getRampUpTime();
    if (m_bSingleSlab3D) tAvail -= m_lExciteRTEBAddedTime + m_lTimeDelayFirstRefocusRF;
    // A long, flat compensation gradient is preferred. A moment of 12000 with an excitation
    // amplitude of 10 asks for at least 1200 us, so it need not exceed that amplitude. The time
    // reserved in the excitation block, less the ramp-down, caps the duration.
    long D = std::max(m_GScp.getDuration(), roundUp(M / std::fabs(dGexc)));
    if (D >= tAvail - m_GScp.getRampDownTime()) D = tAvail - m_GScp.getRampDownTime();
    // No time left after the ramp-down: no division by zero, no negative amplitude.
    if (D <= 0) {
      setNLSStatus(kSeqError, kFn, "no time left for m_GScp", 1);
      return abort();
    }
    const double A = std::fabs(M) / double(D);
    const long lRise = roundUp(m_GScp.getMinRiseTime() * A);
    // The ramp is at least as long as the slew limit demands and, where the timed ramp allows, as
    // long as the excitation's ramp outside its block, so that the two can overlap. The duration
    // includes the ramp-up and is raised to it if necessary.
    long lRamp = std::min(D, lRise);
    lRamp = std::min(m_GScp.getRampUpTime(), std::max(lRamp, e));
    lRamp = std::max(lRamp, lRise);
    D = std::max(D, lRamp);
    m_GScp.setRampTimes(lRamp);
    m_GScp.setDuration(D);
    if (!m_GScp.prepMomentumTOT(M)) {
      setNLSStatus(m_GScp.getNLSStatus(), kFn, "m_GScp.prepMomentumTOT", inBinarySearch(pSeqLim) ? 0 : 1);
      if (mrfw::isFailure(m_GScp.getNLSStatus())) return abort();
    }
  }

  // 12. The excitation at its lead time; the compensation after its slice gradient.
  m_pSBBExcite->setStartTimeInEventBlock(m_pSBBExcite->getRequiredLeadTime());
  const long tEnd = m_pSBBExcite->getDurationPerRequest() + m_pSBBExcite->getRequiredLeadTime();
  // With opposite signs the compensation waits until the excitation gradient has reached 0. With
  // equal signs it rises while the other falls: for an outside ramp of 200 and a ramp-up of 150 it
  // starts 50 after the excitation's end, and both ramps finish together.
  if (m_GScp.getAmplitude() * dGexc < 0.0)
    m_GScp.setStartTime(tEnd + e);
  else
    m_GScp.setStartTime(tEnd + std::max(0L, e - m_GScp.getRampUpTime()));

  // 13.
  if (pSeqLim != nullptr && pSeqLim->mrfw_context() == 0 &&
      !prepRFPulsesForRefocusing(pMrProt, pSeqLim, pSeqExpo, true)) {
    SEQ_TRACE_ERROR("%s: %s", kFn, "prepRFPulsesForRefocusing failed => can't help");
    return false;
  }

  // 14. Start times.
  for (long i = 0; i < m_lNumberOfDifferentRefocusingRFPulses; ++i) m_apRFRf[i]->setStartTime(m_lShiftRFRf);
  // Start times count from the beginning of the event block in which an event plays. m_GSr1 ends
  // the excitation block, and the refocusing gradients start the next one at 0.
  m_GSr1.setStartTime(tEnd + m_lExciteRTEBTime - m_GSr1.getRampUpTime());
  m_GSRf.setStartTime(0);
  if (bVERSE) {
    m_GSv2.setStartTime(0);
    m_GSv3.setStartTime(m_GSv2.getStartTime() + m_GSv2.getDuration());
    m_GSv_deft.setStartTime(m_GSv2.getStartTime() + m_GSv2.getDuration());
    m_GSs1.setStartTime(m_GSv3.getStartTime() + m_GSv3.getDuration());
  } else if (bLonger3D) {
    m_GSs0.setStartTime(m_GSRf.getDuration());
    m_GSs1.setStartTime(m_GSRf1.getDuration());
    m_GSRf1.setStartTime(0);
  } else {
    m_GSs1.setStartTime(m_GSRf.getDuration());
  }
  // The spoiler and the ramp before the next pulse are placed backwards from the end of the echo
  // spacing, so they meet the next block's plateau whatever length they have. run_GSPost moves
  // them by the fills.
  m_GSs2.setStartTime(m_lEchoSpacing - m_GSs2.getTotalTime());
  m_GSr2.setStartTime(m_lEchoSpacing - m_GSr2.getRampUpTime());

  // 15. Slice gradient of the flip-back.
  if (m_bDEFT && !m_bSingleSlab3D) {
    if (!m_GSDf.prepAmplitude(m_GSRf.getRampUpTime(), m_GSRf.getDuration(), m_GSr1.getRampUpTime(), m_GSRf.getAmplitude())) {
      setNLSStatus(m_GSDf.getNLSStatus(), kFn, "m_GSDf.prepAmplitude()", 1);
      return false;
    }
    m_GSDf.setStartTime(0);
    // The flip-back follows the last refocusing plateau with the same distance as between the
    // excitation and the first pulse, so its centre lies on the last echo.
    m_lDEFTStartTime = m_lExciteRTEBTime - e +
                       (bVERSE ? m_GSv3.getStartTime() + m_GSv3.getDuration() : m_GSRf.getDuration());
    m_lDEFTTimeReference = m_lDEFTStartTime;
  }
  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return true;
}

// Shapes the final readout events and places them around the echo. It must follow the timing and
// fill methods, and prepSE too, as the start of the readout is counted from the duration of the
// refocusing gradient that prepSE has set.
bool SeqBuildBlockSEBase::prepRO(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  static const char* const kFn = "SeqBuildBlockSEBase::prepRO";
  if (debugTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kFn, "running");
  resetPrepared();
  const auto abort = [&]() {
    if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "aborted!");
    return false;
  };
  const auto prepared = [&](bool bOk, const sGRAD_PULSE& rGrad, const char* pszText) {
    if (bOk) return true;
    setNLSStatus(rGrad.getNLSStatus(), kFn, pszText, inBinarySearch(pSeqLim) ? 0 : 1);
    return !mrfw::isFailure(rGrad.getNLSStatus());
  };
  if (m_pSBBExcite == nullptr) {
    setNLSStatus(kSeqError, kFn, "m_pSBBExcite==NULL", 1);
    return false;
  }
  if (m_apRFRf == nullptr || m_apRFRf[0] == nullptr ||
      (m_bIsFirstRefocLonger && (m_lNumberOfDifferentRefocusingRFPulses < 2 || m_apRFRf[1] == nullptr))) {
    setNLSStatus(kSeqError, kFn, "(m_apRFRf[0]==NULL) || (m_bIsFirstRefocLonger && (m_apRFRf[1]==NULL))", 1);
    return false;
  }
  const bool bLonger3D = m_bSingleSlab3D && m_bIsFirstRefocLonger;
  const bool bRewound = m_bSingleSlab3D && m_bIsROMomentZero;

  // 3.-4. Spoiler before the readout, joined to the readout's ramp.
  long tGR = getAvailableTimeForGRs();
  if (m_bSingleSlab3D) {
    tGR -= getTimeDelayRefocusRF();
    if (m_bIsROMomentZero) tGR -= m_GRr1.getTotalTime();
  }
  double dSpoil = 0.0;
  bool bOptimise = true;
  if (!m_bSingleSlab3D) {
    dSpoil = getROSpoilMoment(pMrProt, 0, 0.0, 0);
  } else {
    dSpoil = getROSpoilMoment(pMrProt, m_GRO.getRampUpTime(), m_GRO.getAmplitude(), 0);
    // A spoil moment this small needs no spoiler. The shape is cleared, and the readout keeps its
    // own ramp.
    if (std::fabs(dSpoil) < 0.0001) {
      m_GRs1.set(0, 0, 0, 0.0);
      bOptimise = false;
    }
  }
  if (bOptimise && !fSUOptimizeSpoilGradients(&m_GRs1, &m_GRO, dSpoil, tGR, 2)) {
    if (!inBinarySearch(pSeqLim)) SEQ_TRACE_ERROR("%s: %s", kFn, "fSUOptimizeSpoilGradients failed for GR spoiler");
    setNLSStatus(kSeqError);
    return abort();
  }

  // 5.-8. Readout gradients, their start, the ADC on the flat top and the echo's column.
  m_GRO.setRampDownTime(m_GRO.getRampUpTime());
  mirror(m_GRs2, m_GRs1);
  // No spoiler follows the readout of the last echo, so it falls with the ramp time of the plain
  // readout and not with the joined ramp.
  m_GROl.set(m_GRO.getRampUpTime(), m_GRO.getDuration(), m_lGRORampTime, 0.0);
  const long lPlateau = bLonger3D ? m_GSRf1.getDuration() : m_GSRf.getDuration();
  // The joined ramp may be longer than the timed one. Starting earlier by the difference leaves
  // the flat top where the timing put it: a ramp of 350 instead of 200 starts 150 earlier.
  m_lGROStartTime = m_lMinTimeRFRfToGRO + m_lGRORampTime - m_GRO.getRampUpTime() + lPlateau;
  m_lShiftADC = (m_GRO.getFlatTopTime() - m_ADC.getRoundedDuration(1)) / 2 + m_GRO.getRampUpTime();
  const auto uCentreColumn = static_cast<uint16_t>(double(pMrProt->kSpace().baseResolution()) * m_dRelativeEchoColumnPosition + 0.5);
  m_ADC.Mdh().setKSpaceCentreColumn(uCentreColumn);

  // 9. The readout preparation takes the dwell in us; the readout reports ns.
  const double dDwell_us = double(m_ADC.getDwellTime()) * 1e-3 / (pSeqLim ? pSeqLim->getReadoutOSFactor() : 1.0);
  const long lUp = m_GRO.getRampUpTime();
  if (!prepared(m_GRO.prepRO(pMrProt, dDwell_us), m_GRO, "m_GRO.prepRO")) return abort();
  // Preparing the readout may set its own flat top, so the even length is restored here along with
  // the joined ramps. The last echo gets the same flat top but keeps its own ramp-down, which was
  // read before the preparation.
  const long lFlat = flatTopFillingEvenRoom(lUp, m_GRO.getFlatTopTime(), lUp);
  m_GRO.set(lUp, lUp + lFlat, lUp, m_GRO.getAmplitude());
  const long lDownLast = m_GROl.getRampDownTime();
  if (!prepared(m_GROl.prepRO(pMrProt, dDwell_us), m_GROl, "m_GROl.prepRO")) return abort();
  m_GROl.set(lUp, lUp + lFlat, lDownLast, m_GROl.getAmplitude());
  // The ADC in the middle of the lengthened flat top.
  m_lShiftADC = (m_GRO.getFlatTopTime() - m_ADC.getRoundedDuration(1)) / 2 + m_GRO.getRampUpTime();
  if (!prepared(m_GRs1.prep(), m_GRs1, "m_GRs1.prep")) return abort();
  if (!prepared(m_GRs2.prep(), m_GRs2, "m_GRs2.prep")) return abort();

  // 10. Readout moment up to the echo, the spoiler included.
  const double C = double(uCentreColumn);
  const double dw = double(m_ADC.getDwellTime());
  const long r = m_GRO.getRampUpTime();
  const double dMEcho = readMomentToEcho(pMrProt, m_GRs1, m_GRO);

  // 11. Per-echo prephaser and rewinder of single-slab 3D.
  if (bRewound) {
    // The rewinder gets the time between the refocusing plateau and the readout spoiler, but not
    // more than the moment calls for. Its mirror image m_GRr2 plays after the readout, so the net
    // readout moment between two refocusing pulses is balanced.
    long tAvail = m_lGROStartTime - getTimeDelayRefocusRF() + m_lTEFill - lPlateau - m_GRs1.getDuration();
    const long tNeed = static_cast<long>(m_GRs1.getTotalTime() + (m_GRO.getRampDownTime() + m_GRO.getTotalTime()) * 0.5);
    if (tNeed <= tAvail) tAvail = tNeed;
    if (!m_GRr1.prepSymmetricTOTExactMomentum(-dMEcho, mrfw::D10(tAvail))) {
      setNLSStatus(m_GRr1.getNLSStatus(), kFn, "m_GRr1.prepSymmetricTOTExactMomentum(dRORephaseMoment, dTimeAvailable)", 1);
      return false;
    }
    mirror(m_GRr2, m_GRr1);
    if (!prepared(m_GRr2.prep(), m_GRr2, "m_GRr2.prep")) return abort();
  } else if (m_bSingleSlab3D) {
    m_GRr2.set(0, 0, 0, 0.0);
  }

  // 12.-14. The prephaser: moment to the echo, Maxwell integral of the readout up to the echo.
  double M = dMEcho;
  long tPre = m_lExciteRTEBTime;
  if (m_bSingleSlab3D) {
    tPre = m_lExciteRTEBTime - m_lExciteRTEBAddedTime - getTimeDelayFirstRefocusRF();
    if (pMrProt->deft()) {
      // The flip-back pulse must be there wherever it is read.
      if (m_pRFDEFT == nullptr) {
        setNLSStatus(kSeqError, kFn, "m_pRFDEFT==NULL", 1);
        return abort();
      }
      // The flip-back plays the same prephaser again in front of its pulse, between the last
      // refocusing pulse and the flip-back, so the shorter of the two gaps sets the limit.
      const sRF_PULSE* pFollowing = m_bIsFirstRefocLonger ? m_apRFRf[1] : m_apRFRf[0];
      tPre = std::min(tPre, m_lEchoSpacing / 2 - m_pRFDEFT->getDuration() / 2 - pFollowing->getDuration() / 2);
    }
    // With a rewinder in each echo the prephaser has no moment to supply, but it is still shaped,
    // now with total moment 0, to match the Maxwell integral below.
    if (m_bIsROMomentZero) M = 0.0;
  }
  // The Maxwell integral grows with the square of the gradient, so a prephaser of the right moment
  // need not match it. Readout up to the echo and spoiler are added up, and the prephaser is
  // shaped to meet both figures in the time it has.
  const double dMaxwell =
      m_GRO.getMaxwellIntegral(0.0, double(static_cast<long>(C * dw * 0.001 + double(m_lShiftADC - r) + 0.5))) +
      m_GRs1.getMaxwellIntegral();
  const NLS_STATUS lStatus = fSUAdaptMaxwellIntegral(&m_GRpp, M, dMaxwell, tPre);
  setNLSStatus(lStatus);
  if (mrfw::isFailure(lStatus)) {
    if (!inBinarySearch(pSeqLim)) {
      // The moment up to the echo grows with the readout resolution; the time is the echo spacing's.
      if (lStatus == mrfw::rt::kGradMoment)
        SEQ_TRACE_ERROR("ERROR: %s: readout prephaser moment %.0f mT/m*us does not fit in %ld us (readout FOV %.1f mm, "
                        "base resolution %ld, %.0f Hz/pixel); enlarge the FOV, lower the resolution or lengthen the "
                        "echo spacing",
                        kFn, std::fabs(M), tPre, pMrProt->sliceSeries().chronological(0).readoutFOV(),
                        static_cast<long>(pMrProt->kSpace().baseResolution()), pMrProt->bandWidthPerPixel()[0]);
      setNLSStatus(lStatus, kFn, "fSUAdaptMaxwellIntegral for RO", 1);
    }
    return abort();
  }

  // 15. Start times.
  m_GRpp.setStartTime(m_pSBBExcite->getDurationPerRequest() + m_pSBBExcite->getRequiredLeadTime());
  if (m_bSingleSlab3D) m_GRr1.setStartTime(m_lGROStartTime - m_GRs1.getDuration() - m_GRr1.getTotalTime());
  // The spoiler's duration leaves out its ramp-down, which therefore falls together with the
  // ramp-up of the readout. The spoiler after the readout starts in the same way with the
  // readout's ramp-down.
  m_GRs1.setStartTime(m_lGROStartTime - m_GRs1.getDuration());
  m_GRO.setStartTime(m_lGROStartTime);
  m_GROl.setStartTime(m_lGROStartTime);
  m_GRs2.setStartTime(m_lGROStartTime + m_GRO.getDuration());
  if (m_bSingleSlab3D)
    m_GRr2.setStartTime(m_lGROStartTime + m_GRO.getDuration() + m_GRO.getRampDownTime() + m_GRs2.getFlatTopTime() +
                        m_GRs2.getRampDownTime());
  m_ADC.setStartTime(m_lGROStartTime + m_lShiftADC);
  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return true;
}
// One gradient check: with neighbours the slew of both ramps from and to their amplitudes.
struct SeqBuildBlockSEBase::GradCheck {
  sGRAD_PULSE* pEvent;
  bool bNeighbours;
  double dPrevious;
  double dNext;
  const char* pszMessage;
};

// Runs the checks in order: a failing check's status becomes the block's; a failure code stops
// (traced outside the binary search), another status lets the next check run.
bool SeqBuildBlockSEBase::runGradientChecks(const GradCheck* pChecks, size_t nChecks, const char* pszFunction,
                                            SeqLim* pSeqLim) {
  for (size_t i = 0; i < nChecks; ++i) {
    const GradCheck& c = pChecks[i];
    const bool bOk = c.bNeighbours ? c.pEvent->check(c.dPrevious, c.dNext) : c.pEvent->check();
    if (bOk) continue;
    setNLSStatus(c.pEvent->getNLSStatus(), pszFunction, c.pszMessage, inBinarySearch(pSeqLim) ? 0 : 1);
    if (mrfw::isFailure(c.pEvent->getNLSStatus())) {
      if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, pszFunction, "aborted!");
      return false;
    }
  }
  return true;
}

// Checks the slice events in the order in which they follow each other. An event that overlaps its
// neighbour is checked with the neighbour's amplitude, since the 10 us ramps are far too steep on
// their own: what counts is the step from one plateau to the next.
int SeqBuildBlockSEBase::checkSEGradients(MrProt* pMrProt, SeqLim* pSeqLim) {
  static const char* const kFn = "SeqBuildBlockSEBase::checkGSGradients";
  if (debugTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kFn, "running");
  if (m_pSBBExcite == nullptr) {
    setNLSStatus(kSeqError, kFn, "m_pSBBExcite==NULL", 1);
    return 0;
  }
  if (!m_pSBBExcite->checkGradients(pMrProt, pSeqLim)) {
    setNLSStatus(m_pSBBExcite->getNLSStatus(), kFn, "m_pSBBExcite->checkGradients", inBinarySearch(pSeqLim) ? 0 : 1);
    if (mrfw::isFailure(m_pSBBExcite->getNLSStatus())) return 0;
  }
  if (debugTrace(pSeqLim, kDebugDetail)) {
    for (const sGRAD_PULSE* p : {static_cast<const sGRAD_PULSE*>(&m_GSRf), static_cast<const sGRAD_PULSE*>(&m_GSr1),
                                 static_cast<const sGRAD_PULSE*>(&m_GSr2), static_cast<const sGRAD_PULSE*>(&m_GSv2),
                                 static_cast<const sGRAD_PULSE*>(&m_GSv3), static_cast<const sGRAD_PULSE*>(&m_GSs1),
                                 static_cast<const sGRAD_PULSE*>(&m_GSs2), static_cast<const sGRAD_PULSE*>(&m_GScp)})
      printData(*p, kFn, 1);
    if (m_bSingleSlab3D) {
      printData(m_GSRf1, kFn, 1);
      printData(m_GSs0, kFn, 1);
    }
  }
  bool bOk = true;
  if (m_verse.isVerse()) {
    const GradCheck aChecks[] = {
        {&m_GSr1, true, 0.0, m_GSv2.getAmplitude(), "m_GSr1.check"},
        {&m_GSr2, true, m_GSs2.getAmplitude(), m_GSv2.getAmplitude(), "m_GSr2.check"},
        {&m_GSv2, true, m_GSr1.getAmplitude(), m_GSv3.getAmplitude(), "m_GSv2.check"},
        {&m_GSv3, true, m_GSv2.getAmplitude(), m_GSs1.getAmplitude(), "m_GSv3.check"},
        {&m_GSv_deft, true, m_GSv2.getAmplitude(), 0.0, "m_GSv_deft.check"},
        {&m_GSs1, false, 0.0, 0.0, "m_GSs1.check"},
        {&m_GSs2, false, 0.0, 0.0, "m_GSs2.check"},
    };
    bOk = runGradientChecks(aChecks, std::size(aChecks), kFn, pSeqLim);
  } else {
    // Five checks apply to all trains without VERSE. Single-slab 3D with a longer first pulse adds
    // two, and the flip-back outside single-slab 3D adds one; the two cases exclude each other, so
    // eight entries are enough.
    GradCheck aChecks[8] = {
        {&m_GSr1, true, 0.0, m_GSRf.getAmplitude(), "m_GSr1.check"},
        {&m_GSr2, true, 0.0, m_GSRf.getAmplitude(), "m_GSr2.check"},
        {&m_GSRf, true, m_GSr1.getAmplitude(), 0.0, "m_GSRf.check"},
        {&m_GSs1, false, 0.0, 0.0, "m_GSs1.check"},
        {&m_GSs2, false, 0.0, 0.0, "m_GSs2.check"},
    };
    size_t n = 5;
    if (m_bSingleSlab3D && m_bIsFirstRefocLonger) {
      aChecks[n++] = {&m_GSRf1, true, m_GSr1.getAmplitude(), 0.0, "m_GSRf1.check"};
      aChecks[n++] = {&m_GSs0, false, 0.0, 0.0, "m_GSs0.check"};
    }
    if (!m_bSingleSlab3D && m_bDEFT) aChecks[n++] = {&m_GSDf, true, m_GSr2.getAmplitude(), 0.0, "m_GSDf"};
    bOk = runGradientChecks(aChecks, n, kFn, pSeqLim);
  }
  if (!bOk) return 0;
  const GradCheck sCompensation = {&m_GScp, false, 0.0, 0.0, "m_GScp.check"};
  if (!runGradientChecks(&sCompensation, 1, kFn, pSeqLim)) return 0;
  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return 1;
}

// The readout events are checked one by one without neighbours. The rewinders exist in single-slab
// 3D only and are added there.
int SeqBuildBlockSEBase::checkROGradients(MrProt*, SeqLim* pSeqLim) {
  static const char* const kFn = "SeqBuildBlockSEBase::checkROGradients";
  if (debugTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kFn, "running");
  if (debugTrace(pSeqLim, kDebugDetail)) {
    for (const sGRAD_PULSE* p : {static_cast<const sGRAD_PULSE*>(&m_GRO), static_cast<const sGRAD_PULSE*>(&m_GRs1),
                                 static_cast<const sGRAD_PULSE*>(&m_GRs2), static_cast<const sGRAD_PULSE*>(&m_GRpp)})
      printData(*p, kFn, 1);
    if (m_bSingleSlab3D) {
      printData(m_GRr1, kFn, 1);
      printData(m_GRr2, kFn, 1);
    }
  }
  GradCheck aChecks[7] = {
      {&m_GRO, false, 0.0, 0.0, "m_GRO.check "},   {&m_GROl, false, 0.0, 0.0, "m_GROl.check"},
      {&m_GRs1, false, 0.0, 0.0, "m_GRs1.check"}, {&m_GRs2, false, 0.0, 0.0, "m_GRs2.check"},
      {&m_GRpp, false, 0.0, 0.0, "m_GRpp.check"},
  };
  size_t n = 5;
  if (m_bSingleSlab3D) {
    aChecks[n++] = {&m_GRr1, false, 0.0, 0.0, "m_GRr1.check"};
    aChecks[n++] = {&m_GRr2, false, 0.0, 0.0, "m_GRr2.check"};
  }
  if (!runGradientChecks(aChecks, n, kFn, pSeqLim)) return 0;
  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return 1;
}
namespace {
// Plays an event of a total moment of at least 1e-4 in magnitude.
void playIfMoment(sGRAD_PULSE& rGrad, long lOffset) {
  if (std::fabs(rGrad.getMomentumTOT()) >= 0.0001) rGrad.run(lOffset);
}
} // namespace

// Entry trace of a run step and its excitation block: 0xEE14000D "m_pSBBExcite==NULL" without one.
bool SeqBuildBlockSEBase::enterWithExcitation(const char* pszFunction, SeqLim* pSeqLim) {
  if (debugTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, pszFunction, "running");
  if (m_pSBBExcite != nullptr) return true;
  setNLSStatus(kSeqError, pszFunction, "m_pSBBExcite==NULL", 1);
  return false;
}

// Plays the excitation, the slice compensation and the ramp into the first refocusing plateau. The
// ramp is delayed by the first fill so that it still ends with the lengthened block, while the
// compensation stays next to the excitation.
bool SeqBuildBlockSEBase::run_ExciteRFGS(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockSEBase::run_ExciteRFGS";
  if (!enterWithExcitation(kFn, pSeqLim)) return false;
  // With DEFT the excitation must lie at +-90 degrees, as the message says (a phase of 0 fails).
  if (m_bDEFT && std::fabs(std::fabs(m_pSBBExcite->getRFPhase()) - 90.0) > 0.0001) {
    setNLSStatus(kSeqError, kFn, "m_bDEFT is true, but excitation-SBB doesn't have phase of +- 90 deg", 1);
    return false;
  }
  // run_DEFTRFGS1 turns the excitation by 180 degrees for the flip-back and sets it back to 0. A
  // phase other than 0 here would rotate the excitation against the refocusing pulses.
  if (m_pSBBExcite->getAdditionalPhase() != 0.0) {
    setNLSStatus(kSeqError, kFn, "additional phase of excitation-SBB must be zero", 1);
    return false;
  }
  if (!m_pSBBExcite->run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
    setNLSStatus(m_pSBBExcite->getNLSStatus(), kFn, "m_pSBBExcite->run failed", 1);
    return false;
  }
  m_GScp.run(0);
  m_GSr1.run(getTEFill(0));
  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return true;
}

bool SeqBuildBlockSEBase::run_ExciteGR(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) {
  if (m_bSingleSlab3D)
    playIfMoment(m_GRpp, 0);
  else
    m_GRpp.run(0);
  return true;
}

// The pulse's frequency/phase pair follows the VERSE slice gradient over the whole plateau.
void SeqBuildBlockSEBase::followVERSEGradient(sFREQ_PHASE& rSet, sFREQ_PHASE& rNeg, const sSLICE_POS& rSlice) {
  const double L = m_pRFRf->getLarmorConst();
  const double dShift = rSlice.getSliceShift();
  const double F = L * dShift * 429.4967296;
  const double tA = m_verse.getRFStartTime();
  const double tB = tA + double(m_verse.getRFDuration()) * 1e-6;
  const double tE = m_verse.getTotalDuration();
  const double P1 = -(L * dShift * (m_verse.findGradIntegral(tA) * 1e9) * 0.00036);
  const double P2 = -(L * dShift * ((m_verse.findGradIntegral(tE) - m_verse.findGradIntegral(tB)) * 1e9) * 0.00036);
  rSet.increasePhase(P1);
  rNeg.increasePhase(P2);
  // The pair has to span the whole gradient rather than the pulse alone, because the phase terms
  // above are computed from the gradient's start and end.
  rSet.setStartTime(m_GSv2.getStartTime());
  rNeg.setStartTime(m_GSv2.getStartTime() + m_GSv2.getTotalTime());
  rSet.setFrequency(0.0);
  rSet.setFrequencyProportionalToGradient(SEQ::AXIS_SLICE, static_cast<float>(F));
  rNeg.setFrequencyProportionalToGradient(SEQ::AXIS_SLICE, 0.0);
  // The coupling to the slice gradient ends here. If it stayed on, gradients after this pulse
  // would shift the frequency as well.
  rNeg.resetFrequencyProportionalToGradient();
}

// Plays one refocusing pulse with its slice gradient and the spoiler after it. setPointerRFRf must
// have chosen the pulse. The frequency and phase objects are static and are set anew on each call.
bool SeqBuildBlockSEBase::run_RFRf(MrProt*, SeqLim* pSeqLim, SeqExpo*, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockSEBase::run_RFRf";
  static sFREQ_PHASE s_Set;
  static sFREQ_PHASE s_Neg;
  if (debugTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kFn, "running");
  if (m_pRFRf == nullptr || pSLC == nullptr) {
    setNLSStatus(kSeqError, kFn, "m_pRFRf==NULL", 1);
    return false;
  }
  // With DEFT every refocusing pulse lies at +-180 degrees, as the message says.
  if (m_bDEFT && std::fabs(std::fabs(m_pRFRf->getInitialPhase()) - 180.0) > 0.0001) {
    setNLSStatus(kSeqError, kFn, "Not all refocusing RF pulses have phases of +- 180 deg", 1);
    return false;
  }
  const long e = m_lEcho;
  s_Set.prepSet(*pSLC, *m_pRFRf);
  s_Neg.prepNeg(*pSLC, *m_pRFRf);
  s_Set.setStartTime(m_pRFRf->getStartTime());
  s_Neg.setStartTime(m_pRFRf->getStartTime() + m_pRFRf->getDuration());
  const bool bLonger3D = m_bSingleSlab3D && m_bIsFirstRefocLonger;
  if (m_verse.isVerse()) {
    m_GSv2.run(0);
    m_GSv3.run(0);
    followVERSEGradient(s_Set, s_Neg, *pSLC);
  } else if (bLonger3D && e != 0) {
    m_GSRf1.run(0);
  } else {
    m_GSRf.run(0);
  }
  s_Set.run(0);
  m_pRFRf->run(0);
  s_Neg.run(0);
  if (!(bLonger3D && e <= 0)) playIfMoment(m_GSs1, 0);
  if (bLonger3D && e == 0) playIfMoment(m_GSs0, 0);
  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return true;
}

bool SeqBuildBlockSEBase::run_GSPost(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) {
  // Between two echoes lie the second fill of this echo and the first fill of the next one, so the
  // events before the next pulse move by both.
  long o = getTEFill(m_lEcho) + getTEFill(m_lEcho + 1);
  if (m_bSingleSlab3D) o += getTimingShift(1, m_lEcho);
  playIfMoment(m_GSs2, o);
  m_GSr2.run(o);
  return true;
}

// Sets the receiver's frequency and phase for an off-centre slice. Line and partition are counted
// from the k-space centre, looked up by the ADC counter rather than the echo number, as dummy
// echoes have no line of their own.
void SeqBuildBlockSEBase::prepReadoutFreqPhase(sFREQ_PHASE& rSet, sFREQ_PHASE& rNeg, sSLICE_POS& rSlice) {
  long lLine = 0;
  long lPartition = 0;
  if (m_pReorderInfo != nullptr) {
    lLine = m_pReorderInfo->getLinNo(m_lADCLoopCounter) - m_pReorderInfo->getKSCenterLin();
    lPartition = m_pReorderInfo->getParNo(m_lADCLoopCounter) - m_pReorderInfo->getKSCenterPar();
  }
  rSet.prepSet(rSlice, m_ADC, m_GRO, lLine, lPartition);
  rNeg.prepNeg(rSlice, m_ADC, m_GRO, lLine, lPartition);
  // When the signal changes sign from echo to echo, odd echoes get 180 degrees. The second event
  // takes it back, so the phase does not carry over to the next pulse.
  if (m_bSingleSlab3D && m_bIsSignalPhaseAlternating && (m_lEcho % 2) != 0) {
    rSet.increasePhase(180.0);
    rNeg.decreasePhase(180.0);
  }
  rSet.setStartTime(m_lGROStartTime + m_lShiftADC);
  rNeg.setStartTime(m_lGROStartTime + m_lShiftADC + m_ADC.getRoundedDuration(1));
}

// Plays the readout events of one echo, delayed by its fill. Without a slice nothing is played,
// and the step still succeeds.
bool SeqBuildBlockSEBase::run_ReadOut(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS* pSLC, int iInnerEcho) {
  static sFREQ_PHASE s_Set;
  static sFREQ_PHASE s_Neg;
  if (pSLC == nullptr) return true;
  prepReadoutFreqPhase(s_Set, s_Neg, *pSLC);
  // Single-slab 3D adds the per-echo rephasers and the timing shift of a longer first pulse.
  const long o = getTEFill(m_lEcho) + (m_bSingleSlab3D ? getTimingShift(3, m_lEcho) : 0);
  if (m_bSingleSlab3D) playIfMoment(m_GRr1, o);
  playIfMoment(m_GRs1, o);
  s_Set.run(o);
  // Echoes without acquisition skip the ADC alone. Their gradients still play, so the moments
  // between the refocusing pulses stay the same in all echoes.
  if (m_bADCOn) m_ADC.run(o);
  s_Neg.run(o);
  if (iInnerEcho != 0) {
    m_GRO.run(o);
    if (!m_bSingleSlab3D) {
      if (std::fabs(m_GRs2.getMomentumTOT()) > 0.0001) m_GRs2.run(o);
    } else {
      playIfMoment(m_GRs2, o);
      playIfMoment(m_GRr2, o);
    }
  } else {
    m_GROl.run(o);
  }
  return true;
}

namespace {
// Prepared start times of the gradients the restore steps move while they replay them.
long s_lSavedGScpStart = 0;
long s_lSavedGRppStart = 0;
} // namespace

// Plays the last refocusing pulse and then the excitation again with a phase of 180 degrees, which
// turns the refocused magnetisation back to the longitudinal axis. The pulse must have been
// selected beforehand.
bool SeqBuildBlockSEBase::run_DEFTRFGS1(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockSEBase::run_DEFTRFGS1";
  static sFREQ_PHASE s_Set;
  static sFREQ_PHASE s_Neg;
  if (debugTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kFn, "running");
  if (m_pRFRf == nullptr || pSLC == nullptr) {
    setNLSStatus(kSeqError, kFn, "m_pRFRf==NULL", 1);
    return false;
  }
  if (m_pSBBExcite == nullptr) {
    setNLSStatus(kSeqError, kFn, "m_pSBBExcite==NULL", 1);
    return false;
  }
  s_Set.prepSet(*pSLC, *m_pRFRf);
  s_Neg.prepNeg(*pSLC, *m_pRFRf);
  s_Set.setStartTime(m_pRFRf->getStartTime());
  s_Neg.setStartTime(m_pRFRf->getStartTime() + m_pRFRf->getDuration());
  m_pSBBExcite->setAdditionalPhase(180.0);
  m_pSBBExcite->setStartTimeInEventBlock(getTEFill(m_lEcho) + m_lDEFTStartTime);
  if (m_verse.isVerse()) {
    m_GSv2.run(0);
    m_GSv_deft.run(0);
    followVERSEGradient(s_Set, s_Neg, *pSLC);
  } else {
    m_GSDf.run(0);
  }
  s_Set.run(0);
  m_pRFRf->run(0);
  s_Neg.run(0);
  // The flip-back: the excitation once more, turned by 180 degrees.
  const bool bFlipBack = m_pSBBExcite->run(pMrProt, pSeqLim, pSeqExpo, pSLC);
  if (!bFlipBack) setNLSStatus(m_pSBBExcite->getNLSStatus(), kFn, "m_pSBBExcite->run failed", 1);
  // Phase and start time are put back before the outcome is examined, so a failed flip-back cannot
  // spoil the excitation of the next train.
  m_pSBBExcite->setAdditionalPhase(0.0);
  m_pSBBExcite->setStartTimeInEventBlock(m_pSBBExcite->getRequiredLeadTime());
  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  // A flip-back that did not play fails the step, whatever status it left.
  if (!bFlipBack) {
    if (!mrfw::isFailure(getNLSStatus())) setNLSStatus(kSeqError, kFn, "m_pSBBExcite->run failed", 1);
    if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "aborted!");
    return false;
  }
  return true;
}

bool SeqBuildBlockSEBase::run_nonSelDEFTRFGS1(MrProt*, SeqLim* pSeqLim, SeqExpo*, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockSEBase::run_nonSelDEFTRFGS1";
  static sFREQ_PHASE s_RefocSet, s_RefocNeg, s_FlipSet, s_FlipNeg;
  if (debugTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kFn, "running");
  if (m_pRFDEFT == nullptr) {
    setNLSStatus(kSeqError, kFn, "m_pRFDEFT==NULL", 1);
    return false;
  }
  if (m_pRFRf == nullptr || pSLC == nullptr) {
    setNLSStatus(kSeqError, kFn, "m_pRFRf==NULL", 1);
    return false;
  }
  // The start of the flip-back is worked out from half durations, which marks the centre only of a
  // symmetric pulse.
  if (std::fabs(m_pRFDEFT->getAsymmetry() - 0.5) > 0.00001 || std::fabs(m_pRFRf->getAsymmetry() - 0.5) > 0.00001) {
    setNLSStatus(kSeqError, kFn, "Refocusing or flip-back RF pulse is asymmetric.", 1);
    return false;
  }
  // Centres the flip-back half an echo spacing after the refocusing centre, on the echo. A
  // refocusing pulse of 600 at start 0, a spacing of 5000 and a flip-back of 400 give 300 + 2500 -
  // 200 = 2600.
  m_pRFDEFT->setStartTime(m_pRFRf->getStartTime() + m_pRFRf->getDuration() / 2 + m_lEchoSpacing / 2 -
                          m_pRFDEFT->getDuration() / 2);
  s_FlipSet.prepSet(*pSLC, *m_pRFDEFT);
  s_FlipNeg.prepNeg(*pSLC, *m_pRFDEFT);
  s_FlipSet.setStartTime(m_pRFDEFT->getStartTime());
  s_FlipNeg.setStartTime(m_pRFDEFT->getStartTime() + m_pRFDEFT->getDuration());
  s_RefocSet.prepSet(*pSLC, *m_pRFRf);
  s_RefocNeg.prepNeg(*pSLC, *m_pRFRf);
  s_RefocSet.setStartTime(m_pRFRf->getStartTime());
  s_RefocNeg.setStartTime(m_pRFRf->getStartTime() + m_pRFRf->getDuration());
  s_RefocSet.run(0);
  m_pRFRf->run(0);
  s_RefocNeg.run(0);
  s_FlipSet.run(0);
  m_pRFDEFT->run(0);
  s_FlipNeg.run(0);
  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return true;
}

// Replays the compensation gradient in front of the flip-back, as the mirror image of its place
// after the excitation. The time the excitation gradient is prepared with is saved, and restored
// after the event has been handed over.
bool SeqBuildBlockSEBase::run_DEFTGS(MrProt*, SeqLim* pSeqLim, SeqExpo*, sSLICE_POS*) {
  static const char* const kFn = "SeqBuildBlockSEBase::run_DEFTGS";
  if (!enterWithExcitation(kFn, pSeqLim)) return false;
  s_lSavedGScpStart = m_GScp.getStartTime();
  const GradAxisDataForSBBExcitation& rGS = m_pSBBExcite->getGSData();
  const long R = rGS.getlRampTime();
  const long T = m_lDEFTStartTime;
  // With opposite signs it must end before the flip-back gradient starts to rise. With equal signs
  // its fall may overlap that rise: a longer ramp ends together with it, and a shorter one begins
  // with it.
  if (m_GScp.getAmplitude() * rGS.getdLastAmplitude() < 0.0)
    m_GScp.setStartTime(T - m_GScp.getTotalTime());
  else if (m_GScp.getRampDownTime() > R)
    m_GScp.setStartTime(T + R - m_GScp.getTotalTime());
  else
    m_GScp.setStartTime(T - m_GScp.getDuration());
  m_GScp.run(getTEFill(m_lEcho));
  m_GScp.setStartTime(s_lSavedGScpStart);
  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return true;
}

// Replays the readout prephaser in front of the flip-back and then restores its start time for the
// next train. In single-slab 3D it must follow run_nonSelDEFTRFGS1, which sets the start time of
// the flip-back pulse used here.
bool SeqBuildBlockSEBase::run_DEFTGR(MrProt*, SeqLim* pSeqLim, SeqExpo*, sSLICE_POS*) {
  static const char* const kFn = "SeqBuildBlockSEBase::prepDEFT";
  if (!enterWithExcitation(kFn, pSeqLim)) return false;
  s_lSavedGRppStart = m_GRpp.getStartTime();
  if (!m_bSingleSlab3D) {
    m_GRpp.setStartTime(m_lDEFTStartTime - m_GRpp.getTotalTime() + m_pSBBExcite->getRampTimeOutsideSBB());
  } else {
    if (m_pRFDEFT == nullptr || m_pRFRf == nullptr) {
      setNLSStatus(kSeqError, kFn, "m_pRFDEFT==NULL", 1);
      return false;
    }
    long lStart = m_pRFDEFT->getStartTime() - m_GRpp.getTotalTime();
    // The room left between the refocusing pulse and the flip-back once the prephaser is placed.
    // If 50 us or more remain, the prephaser keeps a distance of 50 us from the flip-back;
    // otherwise it ends right at its start.
    const long lRoom = m_lEchoSpacing / 2 - m_pRFDEFT->getDuration() / 2 - m_pRFRf->getDuration() / 2 - m_GRpp.getTotalTime();
    if (lRoom >= 50) lStart -= 50;
    m_GRpp.setStartTime(lStart);
  }
  m_GRpp.run(getTEFill(m_lEcho));
  m_GRpp.setStartTime(s_lSavedGRppStart);
  if (debugTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return true;
}
