/*
 * Builds RF preparation blocks as tables of timed events at prep and replays those tables into a
 * real-time event block at run. The base class holds the event table, the RF list, the energy sum
 * and the frequency pair; a derived block decides whether the protocol switches it on and fills
 * the table in prepEvents. Blocks whose slab follows the slice place it again at run without
 * changing event times. Chemical saturation rebuilds its table for one play when spoiler moments
 * were added, then restores the standard one.
 */
#include "sbb/Saturation.h"

#include "common/Raster.h"
#include "config/System.h"
#include "protocol/MrProt.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Codes.h"
#include "rt/mrfw/ProtPhysics.h"
#include "rt/mrfw/Recorder.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSpoilMoment = 15000.0; // mT/m x us on read and phase after a saturation
constexpr double kFatShift_ppm = -3.3;
constexpr long kPulseSamples = 500;

} // namespace

namespace mrfw::sbb {

// Samples the middle of each step, which keeps the shape symmetric: with 500 samples x runs from
// -0.499 to 0.499. The value is close to 1 at the centre and about 0.04 at the edges.
double GaussPulse::shapeSample(long i) const {
  if (m_lSamples <= 0) return 0.0;
  const double x = (double(i) + 0.5) / double(m_lSamples) - 0.5; // -0.5 .. 0.5
  const double sigma = 0.2;                                      // edges at 2.5 sigma
  return std::exp(-x * x / (2.0 * sigma * sigma));
}

PreparationBlock::PreparationBlock(SBBList* pSBBList) : SeqBuildBlock(pSBBList) {}
PreparationBlock::~PreparationBlock() = default;

double PreparationBlock::gradMax() const { return getMaxMagnitude(m_eGradientMode, 0); }
double PreparationBlock::gradMinRise() const { return getMinRiseTime(m_eGradientMode, 0); }

// Resetting the counts is enough to empty the tables, because readers stop at them. The energy
// goes too, since prepPulse adds to it and a second prep would otherwise count the pulses twice.
void PreparationBlock::clearEvents() {
  m_iEvents = 0;
  m_iRF = 0;
  m_dEnergy_Ws = 0.0;
}

// The table stores the bare pointer, so the event must live until the block is run; the blocks
// here pass their own members. A full table reports kNoBlock and stores nothing.
bool PreparationBlock::addEvent(long lTime_us, int iSlot, RTEvent* pEvent) {
  if (m_iEvents >= kMaxEvents) return setNLSStatus(mrfw::rt::kNoBlock);
  m_aEvents[m_iEvents++] = {lTime_us, iSlot, pEvent};
  return true;
}

// Also remembers the phase the pulse has now, so that run can start from a fixed base. Call it
// after prepPulse, which sets that phase to 0. The limit of 12 pulses leaves room for the 10 of a
// grid tag.
bool PreparationBlock::addRF(long lTime_us, sRF_PULSE* pRF) {
  if (m_iRF >= 12) return setNLSStatus(mrfw::rt::kNoBlock);
  m_apRF[m_iRF] = pRF;
  m_adRFPhase[m_iRF] = pRF->getInitialPhase();
  ++m_iRF;
  return addEvent(lTime_us, 1, pRF);
}

// Adds the pulse's energy to the block's sum, so call it once for each pulse that is played. The
// bandwidth-time product is not a parameter: a caller that needs its own value sets it on the
// pulse first. Non-selective pulses pass thickness 0.
bool PreparationBlock::prepPulse(sRF_PULSE& rRF, MrProt* pMrProt, SeqExpo* pSeqExpo, const char* pszIdent,
                                 long lDuration_us, double dFlip_deg, double dThickness_mm) {
  rRF.setIdent(pszIdent);
  rRF.setTypeSaturation();
  rRF.setDuration(lDuration_us);
  rRF.setSamples(kPulseSamples);
  rRF.setFlipAngle(dFlip_deg);
  rRF.setThickness(dThickness_mm);
  rRF.setInitialPhase(0.0);
  if (!rRF.prep(pMrProt, pSeqExpo)) return setNLSStatus(rRF.getNLSStatus());
  m_dEnergy_Ws += rRF.getPulseEnergyWs();
  return true;
}

bool PreparationBlock::prepLobe(sGRAD_PULSE_TRAP& rGrad, double dMoment) {
  rGrad.setMaxMagnitude(gradMax());
  rGrad.setMinRiseTime(gradMinRise());
  if (!rGrad.prepSymmetricTOTShortestTime(dMoment)) return setNLSStatus(rGrad.getNLSStatus());
  return true;
}

// Both lobes start together, so the spoiler lasts as long as the longer one. With lobes of 800 and
// 900 us and a start at 3080 us the returned end is 3980 us.
long PreparationBlock::addSpoiler(long lStart_us, double dMoment, sGRAD_PULSE_TRAP& rRead, sGRAD_PULSE_TRAP& rPhase) {
  if (!prepLobe(rRead, dMoment) || !prepLobe(rPhase, dMoment)) return -1;
  if (!addEvent(lStart_us, 3, &rRead) || !addEvent(lStart_us, 2, &rPhase)) return -1;
  return lStart_us + std::max(rRead.getTotalTime(), rPhase.getTotalTime());
}

bool PreparationBlock::placeSlab(MrProt* pMrProt, SeqLim* pSeqLim, const Slice& rSlab, long lIndex, sSLICE_POS& rPos,
                                 sRF_PULSE& rRF) {
  if (!rPos.prep(pMrProt, pSeqLim, rSlab, lIndex)) return setNLSStatus(rPos.getNLSStatus());
  // Changing the pair in place is enough at run, because the event table points to these two
  // objects.
  m_FPSet.prepSet(rPos, rRF);
  m_FPNeg.prepNeg(rPos, rRF);
  return true;
}

bool PreparationBlock::prepSlabFrequency(const sSLICE_POS& rSlab, sRF_PULSE& rRF, long lStart_us) {
  m_FPSet.prepSet(rSlab, rRF);
  m_FPNeg.prepNeg(rSlab, rRF);
  return addEvent(lStart_us, 0, &m_FPSet) && addEvent(lStart_us + rRF.getDuration(), 0, &m_FPNeg);
}

// Last step of a successful preparation. The energy sum must be complete by now, since it is
// handed over here; a block that is switched off arrives with duration 0 and the sum just cleared.
void PreparationBlock::finishPrep(long lDuration_us) {
  setDurationPerRequest(lDuration_us);
  setEnergyPerRequest(m_dEnergy_Ws);
  setPrepared();
}

bool PreparationBlock::prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  resetPrepared();
  clearEvents();
  setNLSStatus(mrfw::kInternalSuccess);
  // Checked before isOn, which reads the protocol through the pointer.
  if (pMrProt == nullptr) return setNLSStatus(mrfw::kSeqError);
  m_bOn = isOn(pMrProt);
  if (!m_bOn) {
    finishPrep(0);
    return true;
  }
  // The prepEvents overrides call finishPrep themselves once their table is complete. On failure
  // the partly filled table is emptied and the block stays unprepared.
  if (!prepEvents(pMrProt, pSeqLim, pSeqExpo)) {
    clearEvents();
    return false;
  }
  return true;
}

// Shifts the RF and frequency phases by the increment, sends the events in table order, closes the
// event block and puts the phases back.
bool PreparationBlock::run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS* pSLC) {
  // Running an unprepared block is an error, while a block that is off, empty or skipped succeeds
  // without opening an event block.
  if (!isPrepared()) return setNLSStatus(mrfw::rt::kRFInvalid);
  if (!m_bOn || m_iEvents == 0 || getbSkipOnRun()) return true;
  // The increment is added to the phase saved by addRF and not to the current one, so repeated
  // runs do not pile up. With a base of 0 and an increment of 50 degrees each run plays at 50.
  for (int i = 0; i < m_iRF; ++i) m_apRF[i]->setInitialPhase(m_adRFPhase[i] + m_dPhaseInc);
  const double setPhase = m_FPSet.getdPhase();
  m_FPSet.setPhase(setPhase + m_dPhaseInc);
  // The event after the pulse carries the opposite phase of the one before it, so the increment
  // has to enter both with opposite signs.
  m_FPNeg.setPhase(-(setPhase + m_dPhaseInc));
  // Blocks with a fixed or shifted slab return their own slab here in place of the slice. A null
  // orientation opens the event block with a null matrix.
  const sSLICE_POS* pOrient = orientation(pSLC);
  sROT_MATRIX* pRot = pOrient != nullptr ? const_cast<sSLICE_POS*>(pOrient)->getROT_MATRIX() : nullptr;
  NLS_STATUS status = fRTEBInit(pRot, m_iAdjUpdate);
  // Cleared whatever the status, so the next event block starts with 0 unless a new value is set.
  m_iAdjUpdate = 0;
  for (int i = 0; i < m_iEvents && mrfw::isSuccess(status); ++i) {
    // The slot decides which argument of fRTEI gets the event; the others stay null. The casts are
    // unchecked, so a slot number in the table must match the type of its event.
    const Scheduled& e = m_aEvents[i];
    sFREQ_PHASE* fp = e.slot == 0 ? static_cast<sFREQ_PHASE*>(e.event) : nullptr;
    sRF_PULSE* rf = e.slot == 1 ? static_cast<sRF_PULSE*>(e.event) : nullptr;
    sGRAD_PULSE* gp = e.slot == 2 ? static_cast<sGRAD_PULSE*>(e.event) : nullptr;
    sGRAD_PULSE* gr = e.slot == 3 ? static_cast<sGRAD_PULSE*>(e.event) : nullptr;
    sGRAD_PULSE* gs = e.slot == 4 ? static_cast<sGRAD_PULSE*>(e.event) : nullptr;
    status = fRTEI(e.time_us, fp, rf, nullptr, gp, gr, gs, nullptr);
  }
  // An empty event at the block's duration marks its end. The duration call is virtual: for
  // chemical saturation it includes the time of added spoiler moments, so the end moves out with
  // the longer lobes.
  if (mrfw::isSuccess(status))
    status = fRTEI(getDurationPerRequest(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (mrfw::isSuccess(status)) status = fRTEBFinish();
  // The phases are restored before the status is looked at, so a failed play leaves the same base
  // values as a good one.
  m_FPSet.setPhase(setPhase);
  m_FPNeg.setPhase(-setPhase);
  for (int i = 0; i < m_iRF; ++i) m_apRF[i]->setInitialPhase(m_adRFPhase[i]);
  if (mrfw::isFailure(status)) {
    // The abort applies only while the recorder still has an event block open.
    if (mrfw::rt::recorder().isOpen()) mrfw_fRTEBAbort();
    return setNLSStatus(status);
  }
  return true;
}

// A slab pulse: slice-selection trapezoid with the pulse on its flat top, frequency set/reset
// around the pulse. Returns the end of the ramp-down, or -1.
static long prepSlab(sRF_PULSE& rRF, sGRAD_PULSE_TRAP& rG, double dMax, double dMinRise, NLS_STATUS& rStatus) {
  const double a = rRF.getGSAmplitude();
  rG.setMaxMagnitude(dMax);
  rG.setMinRiseTime(dMinRise);
  // The ramp time is the amplitude times the rise time per mT/m, put on the raster by R10; the
  // absolute value is needed because the amplitude may be negative. At 5 mT/m and 8 us per mT/m
  // the ramp is 40 us.
  const long u = mrfw::R10(std::fabs(a) * dMinRise);
  // The second argument counts ramp-up plus flat top, so the flat top is exactly as long as the
  // pulse. A 3000 us pulse with 40 us ramps passes 3040 and ends at 3080.
  if (!rG.prepAmplitude(u, u + rRF.getDuration(), u, a)) {
    rStatus = rG.getNLSStatus();
    return -1;
  }
  return 2 * u + rRF.getDuration();
}

bool PreparationBlock::scheduleSlabPulse(sRF_PULSE& rRF, sGRAD_PULSE_TRAP& rG) {
  NLS_STATUS status = mrfw::kInternalSuccess;
  const long end = prepSlab(rRF, rG, gradMax(), gradMinRise(), status);
  if (end < 0) return setNLSStatus(status);
  const long u = rG.getRampUpTime();
  // Only the times of the frequency pair are fixed here. Its values come from placeSlab when the
  // calling block is run for a slice.
  if (!addEvent(0, 4, &rG) || !addRF(u, &rRF) || !addEvent(u, 0, &m_FPSet) ||
      !addEvent(u + rRF.getDuration(), 0, &m_FPNeg))
    return false;
  finishPrep(end);
  return true;
}

} // namespace mrfw::sbb

using mrfw::sbb::PreparationBlock;

// ---------------------------------------------------------------------------------------------
// Regional saturation

SeqBuildBlockRSat::SeqBuildBlockRSat(SBBList* pSBBList) : PreparationBlock(pSBBList) { setIdent("RSat"); }
SeqBuildBlockRSat::~SeqBuildBlockRSat() = default;

bool SeqBuildBlockRSat::isOn(const MrProt* pMrProt) const {
  // The region index starts at -1, so a block that was never given a region is off.
  return m_lRegion >= 0 && m_lRegion < pMrProt->satList().size();
}

bool SeqBuildBlockRSat::prepEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  const MrSatRegion& region = pMrProt->satList()[m_lRegion];
  m_lSATNumber = m_lRegion + 1;
  m_bQuick = region.quick();
  Slice slab;
  slab.position(region.position());
  slab.normal(region.normal());
  slab.thickness(region.thickness());
  // The region's slab is known at prep, so position and frequency are settled here and run does
  // not place it again.
  if (!m_Slab.prep(pMrProt, pSeqLim, slab, 0)) return setNLSStatus(m_Slab.getNLSStatus());
  m_RF.setBandwidthTimeProduct(2.7);
  if (!prepPulse(m_RF, pMrProt, pSeqExpo, "RSatRF", kRFDuration_us, 90.0, region.thickness())) return false;
  NLS_STATUS status = mrfw::kInternalSuccess;
  // Uses prepSlab directly and not scheduleSlabPulse, which would finish the preparation before
  // the spoiler could extend the block.
  long end = mrfw::sbb::prepSlab(m_RF, m_GSlab, gradMax(), gradMinRise(), status);
  if (end < 0) return setNLSStatus(status);
  const long u = m_GSlab.getRampUpTime();
  if (!addEvent(0, 4, &m_GSlab) || !addRF(u, &m_RF) || !prepSlabFrequency(m_Slab, m_RF, u)) return false;
  if (m_bGradSpoiling) {
    end = addSpoiler(end, kSpoilMoment, m_GSpoilRead, m_GSpoilPhase);
    if (end < 0) return false;
  }
  finishPrep(end);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Chemical saturation

SeqBuildBlockCSat::SeqBuildBlockCSat(SBBList* pSBBList) : PreparationBlock(pSBBList) {
  setIdent("CSat");
  m_dFlipAngle_deg = 110.0;
}
SeqBuildBlockCSat::~SeqBuildBlockCSat() = default;

bool SeqBuildBlockCSat::isOn(const MrProt* pMrProt) const {
  const long v = m_lMode == 0 ? long(pMrProt->preparationPulses().fatSuppression())
                              : long(pMrProt->preparationPulses().waterSuppression());
  return v == 1 || v == 8;
}

bool SeqBuildBlockCSat::prepEvents(MrProt* pMrProt, SeqLim*, SeqExpo* pSeqExpo) {
  // The fat offset is the chemical shift at the field: without a field it would excite water.
  if (m_lMode == 0 && !(mrfw::cfg::system().b0_T > 0.0)) {
    setNLSStatus(mrfw::rt::kInvalidNumber, "SeqBuildBlockCSat::prep", "field strength (b0_T) is not positive", 1);
    return false;
  }
  if (!prepPulse(m_RF, pMrProt, pSeqExpo, m_lMode == 0 ? "CSatFatRF" : "CSatWaterRF", kRFDuration_us,
                 m_dFlipAngle_deg, 0.0))
    return false;
  // The product is in Hz. At 3 T with a constant of 42.58e6 Hz/T the fat offset is -3.3e-6 x 3 x
  // 42.58e6, about -421.5 Hz.
  const double offset = m_lMode == 0 ? kFatShift_ppm * 1e-6 * mrfw::cfg::system().b0_T * m_RF.getLarmorConst() : 0.0;
  m_FPSet.setFrequency(offset);
  m_FPSet.setPhase(0.0);
  m_FPNeg.setFrequency(0.0);
  m_FPNeg.setPhase(0.0);
  m_dTimeToRFCenter_us = m_RF.getCenterTime();
  if (!prepLobe(m_GSpoilRead, kSpoilMoment) || !prepLobe(m_GSpoilPhase, kSpoilMoment)) return false;
  // Kept as the baseline from which prepRTLobes works out how much longer a play with added
  // moments takes.
  m_lStandardSpoil_us = std::max(m_GSpoilRead.getTotalTime(), m_GSpoilPhase.getTotalTime());
  // Entries are ordered read, phase, slice, as in kSlots; null means no lobe on that axis.
  sGRAD_PULSE_TRAP* const apNone[3] = {nullptr, nullptr, nullptr};
  sGRAD_PULSE_TRAP* const apSpoil[3] = {&m_GSpoilRead, &m_GSpoilPhase, nullptr};
  const long end = schedule(apNone, apSpoil);
  if (end < 0) return false;
  finishPrep(end);
  return true;
}

long SeqBuildBlockCSat::schedule(sGRAD_PULSE_TRAP* const apFront[3], sGRAD_PULSE_TRAP* const apBack[3]) {
  static constexpr int kSlots[3] = {3, 2, 4}; // read, phase, slice
  // The counts are reset by hand because clearEvents would also zero the energy, which prepPulse
  // has already summed and finishPrep still has to hand over.
  m_iEvents = 0;
  m_iRF = 0;
  long front = 0, back = 0;
  for (int i = 0; i < 3; ++i) {
    if (apFront[i] != nullptr) front = std::max(front, apFront[i]->getTotalTime());
    if (apBack[i] != nullptr) back = std::max(back, apBack[i]->getTotalTime());
  }
  // The pulse waits for the longest front lobe, and the back lobes start together at its end. With
  // front lobes of 300 and 500 us and a longest back lobe of 900 us, the pulse runs from 500 to
  // 8500 and the block ends at 9400.
  const long rfEnd = front + kRFDuration_us;
  for (int i = 0; i < 3; ++i) {
    if (apFront[i] != nullptr && apFront[i]->getTotalTime() > 0 && !addEvent(0, kSlots[i], apFront[i])) return -1;
  }
  if (!addEvent(front, 0, &m_FPSet) || !addRF(front, &m_RF) || !addEvent(rfEnd, 0, &m_FPNeg)) return -1;
  for (int i = 0; i < 3; ++i) {
    if (apBack[i] != nullptr && apBack[i]->getTotalTime() > 0 && !addEvent(rfEnd, kSlots[i], apBack[i])) return -1;
  }
  return rfEnd + back;
}

// Additions that cancel to exactly 0 count as none, and the standard table is played.
bool SeqBuildBlockCSat::hasRTMoments() const {
  for (int i = 0; i < 3; ++i)
    if (m_adRTFront[i] != 0.0 || m_adRTBack[i] != 0.0) return true;
  return false;
}

void SeqBuildBlockCSat::clearRTMoments() {
  for (int i = 0; i < 3; ++i) m_adRTFront[i] = m_adRTBack[i] = 0.0;
}

// Drops the extra time of the last request only when a new one begins, so the duration can still
// be asked for after the play. The moments themselves were already cleared by run.
void SeqBuildBlockCSat::startRequestIfPlayed() {
  if (!m_bRequestPlayed) return;
  m_bRequestPlayed = false;
  m_lRequestExtra_us = 0;
}

long SeqBuildBlockCSat::prepRTLobes() {
  long front = 0, back = 0;
  for (int i = 0; i < 3; ++i) {
    // A back lobe on read or phase carries the standard spoiler plus the addition in one
    // trapezoid, so it replaces the standard lobe. Slice has no standard spoiler and starts from
    // 0.
    const double standard = i < 2 ? kSpoilMoment : 0.0;
    if (!prepLobe(m_aGRTFront[i], m_adRTFront[i]) || !prepLobe(m_aGRTBack[i], standard + m_adRTBack[i])) return -1;
    front = std::max(front, m_aGRTFront[i].getTotalTime());
    back = std::max(back, m_aGRTBack[i].getTotalTime());
  }
  // The standard spoiler time is already part of the prepared duration and is taken off. Front
  // 400, back 1100 and standard 900 us give 600 us of extra time.
  return front + back - m_lStandardSpoil_us;
}

bool SeqBuildBlockCSat::addRTSpoilMoments(double* adTarget, double dRead, double dPhase, double dSlice) {
  const double adAdd[3] = {dRead, dPhase, dSlice};
  // The three values are checked before the first is added, so a rejected call leaves the sums as
  // they were.
  for (double m : adAdd)
    if (!std::isfinite(m)) return setNLSStatus(mrfw::rt::kInvalidNumber);
  startRequestIfPlayed();
  for (int i = 0; i < 3; ++i) adTarget[i] += adAdd[i];
  // Without a prepared block that is on, the sums are merely recorded; the next prep or run clears
  // them.
  if (!isPrepared() || !m_bOn) return true;
  const long extra = prepRTLobes();
  if (extra < 0) {
    // Takes the values out again and prepares the lobes for the earlier sums, since the failed
    // attempt may have overwritten some of them. The stored extra time has not been touched yet
    // and still fits those sums.
    for (int i = 0; i < 3; ++i) adTarget[i] -= adAdd[i];
    prepRTLobes();
    return false;
  }
  m_lRequestExtra_us = extra;
  return true;
}

bool SeqBuildBlockCSat::addRTSpoilMomFront(double dRead, double dPhase, double dSlice) {
  return addRTSpoilMoments(m_adRTFront, dRead, dPhase, dSlice);
}

bool SeqBuildBlockCSat::addRTSpoilMomBack(double dRead, double dPhase, double dSlice) {
  return addRTSpoilMoments(m_adRTBack, dRead, dPhase, dSlice);
}

// Moments added before a preparation do not survive it. Their lobes and extra time were worked out
// against the gradient limits and spoiler time of the previous one.
bool SeqBuildBlockCSat::prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  clearRTMoments();
  m_lRequestExtra_us = 0;
  m_bRequestPlayed = false;
  return PreparationBlock::prep(pMrProt, pSeqLim, pSeqExpo);
}

long SeqBuildBlockCSat::getDurationPerRequest() {
  return isPrepared() ? PreparationBlock::getDurationPerRequest() + m_lRequestExtra_us : 0;
}

bool SeqBuildBlockCSat::run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  startRequestIfPlayed();
  // Evaluated before the play because the moments are cleared at the end of this method.
  const bool bAdded = hasRTMoments() && isPrepared() && m_bOn;
  bool ok = true;
  if (bAdded) {
    sGRAD_PULSE_TRAP* const apFront[3] = {&m_aGRTFront[0], &m_aGRTFront[1], &m_aGRTFront[2]};
    sGRAD_PULSE_TRAP* const apBack[3] = {&m_aGRTBack[0], &m_aGRTBack[1], &m_aGRTBack[2]};
    // The lobes were prepared when the moments were added, so just the table has to be rebuilt
    // here.
    ok = schedule(apFront, apBack) >= 0;
  }
  ok = ok && PreparationBlock::run(pMrProt, pSeqLim, pSeqExpo, pSLC);
  if (bAdded) {
    // The standard play again; its events were scheduled at prep and fit as they did then.
    sGRAD_PULSE_TRAP* const apNone[3] = {nullptr, nullptr, nullptr};
    sGRAD_PULSE_TRAP* const apSpoil[3] = {&m_GSpoilRead, &m_GSpoilPhase, nullptr};
    schedule(apNone, apSpoil);
  }
  // Runs after a failed or skipped play too, so additions never carry over to a later request.
  clearRTMoments();
  m_bRequestPlayed = true;
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Magnetization transfer

SeqBuildBlockMSat::SeqBuildBlockMSat(SBBList* pSBBList) : PreparationBlock(pSBBList) {
  setIdent("MSat");
  m_dFlipAngle_deg = 500.0;
}
SeqBuildBlockMSat::~SeqBuildBlockMSat() = default;

bool SeqBuildBlockMSat::isOn(const MrProt* pMrProt) const { return pMrProt->preparationPulses().MTC(); }

bool SeqBuildBlockMSat::prepEvents(MrProt* pMrProt, SeqLim*, SeqExpo* pSeqExpo) {
  if (!prepPulse(m_RF, pMrProt, pSeqExpo, "MSatRF", kRFDuration_us, m_dFlipAngle_deg, 0.0)) return false;
  m_FPSet.setFrequency(m_dOffset_Hz);
  m_FPSet.setPhase(0.0);
  m_FPNeg.setFrequency(0.0);
  m_FPNeg.setPhase(0.0);
  // The set event and the pulse share time 0, and the set event is entered first because run sends
  // events in table order. There is no gradient, so the block is as long as the pulse.
  if (!addEvent(0, 0, &m_FPSet) || !addRF(0, &m_RF) || !addEvent(kRFDuration_us, 0, &m_FPNeg)) return false;
  finishPrep(kRFDuration_us);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Travelling saturation

SeqBuildBlockTSat::SeqBuildBlockTSat(SBBList* pSBBList) : PreparationBlock(pSBBList) { setIdent("TSat"); }
SeqBuildBlockTSat::~SeqBuildBlockTSat() = default;

bool SeqBuildBlockTSat::isOn(const MrProt* pMrProt) const { return pMrProt->tSat().on(); }

bool SeqBuildBlockTSat::prepEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  m_dThickness_mm = pMrProt->tSat().thickness();
  m_dGap_mm = pMrProt->tSat().gap();
  // Fallbacks for a run that is called with null pointers. They are not owned, so both objects
  // must outlive the preparation.
  m_pMrProt = pMrProt;
  m_pSeqLim = pSeqLim;
  m_RF.setBandwidthTimeProduct(2.7);
  if (!prepPulse(m_RF, pMrProt, pSeqExpo, "TSatRF", kRFDuration_us, 90.0, m_dThickness_mm)) return false;
  // The event times depend on the slab's thickness and not on its position, so the table can be
  // built before the slice is known.
  return scheduleSlabPulse(m_RF, m_GSlab);
}

bool SeqBuildBlockTSat::run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  if (isPrepared() && m_bOn && pSLC != nullptr) {
    // The slab lies beyond the slice's edge, in the direction of its normal.
    const double dGap = m_bFirstSegmentGap ? m_dFirstSegmentGap_mm : m_dGap_mm;
    // Used up as soon as the gap is read, even if the placement below fails. A run without a slice
    // does not get here and leaves it pending.
    m_bFirstSegmentGap = false;
    // Distance between the centres of slice and slab. A 5 mm slice, a 10 mm gap and a 40 mm slab
    // give 2.5 + 10 + 20 = 32.5 mm.
    const double shift = pSLC->getThickness() / 2.0 + dGap + m_dThickness_mm / 2.0;
    const VectorPat& p = pSLC->getSlicePosition();
    const VectorPat& n = pSLC->getSliceNormal();
    Slice slab;
    slab.position(p.dSag + shift * n.dSag, p.dCor + shift * n.dCor, p.dTra + shift * n.dTra);
    slab.normal(n);
    slab.thickness(m_dThickness_mm);
    slab.inPlaneRotation(pSLC->getInPlaneRotation());
    if (!placeSlab(pMrProt != nullptr ? pMrProt : m_pMrProt, pSeqLim != nullptr ? pSeqLim : m_pSeqLim, slab,
                   pSLC->getSliceIndex(), m_Slab, m_RF))
      return false;
  }
  return PreparationBlock::run(pMrProt, pSeqLim, pSeqExpo, pSLC);
}

// ---------------------------------------------------------------------------------------------
// Tagging

namespace mrfw::sbb {

TagBlock::TagBlock(SBBList* pSBBList, bool bGrid) : PreparationBlock(pSBBList), m_bGrid(bGrid) {}
TagBlock::~TagBlock() = default;

// Lays out one or two trains on a running time t, pulse by pulse and lobe by lobe. The frequency
// pair is never scheduled, so the pulses play without a frequency event.
bool TagBlock::prepEvents(MrProt* pMrProt, SeqLim*, SeqExpo* pSeqExpo) {
  const double d = distance(pMrProt);
  const double g = mrfw::rt::larmorConst(*pMrProt);
  // Written as a negated comparison so that a distance that is not a number is rejected too. Both
  // values are divisors in the next step.
  if (!(d > 0.0) || g == 0.0) return setNLSStatus(mrfw::rt::kInvalidNumber);
  // With 42.58e6 Hz/T and a distance of 10 mm the moment is about 2349 mT/m x us.
  const double moment = 1e12 / (std::fabs(g) * d); // one cycle per tag distance
  const int trains = m_bGrid ? 2 : 1;
  long t = 0;
  for (int k = 0; k < trains; ++k) {
    for (int i = 0; i < kPulses; ++i) {
      sRF_PULSE_RECT& rf = m_aRF[k * kPulses + i];
      if (!prepPulse(rf, pMrProt, pSeqExpo, "TagRF", kRFDuration_us, 90.0 / kPulses, 0.0) || !addRF(t, &rf))
        return false;
      t += kRFDuration_us;
      // No lobe follows the last pulse, so a train has 5 pulses and 4 lobes, and a second train
      // starts right at the end of the first. With lobes of 400 us a train takes 5000 + 1600 =
      // 6600 us.
      if (i == kPulses - 1) break;
      // Each train has its own pulses and lobes: pulse 2 of the second train is m_aRF[7] and the
      // lobe after it m_aLobe[6].
      sGRAD_PULSE_TRAP& lobe = m_aLobe[k * (kPulses - 1) + i];
      lobe.setMaxMagnitude(gradMax());
      lobe.setMinRiseTime(gradMinRise());
      if (!lobe.prepSymmetricTOTShortestTime(moment)) return setNLSStatus(lobe.getNLSStatus());
      if (!addEvent(t, k == 0 ? 3 : 2, &lobe)) return false;
      t += lobe.getTotalTime();
    }
  }
  finishPrep(t);
  return true;
}

} // namespace mrfw::sbb

SeqBuildBlockLineTag::SeqBuildBlockLineTag(SBBList* pSBBList) : TagBlock(pSBBList, false) { setIdent("LineTag"); }
bool SeqBuildBlockLineTag::isOn(const MrProt* pMrProt) const { return pMrProt->lineTag().on(); }
double SeqBuildBlockLineTag::distance(const MrProt* pMrProt) const { return pMrProt->lineTag().distance(); }

SeqBuildBlockGridTag::SeqBuildBlockGridTag(SBBList* pSBBList) : TagBlock(pSBBList, true) { setIdent("GridTag"); }
bool SeqBuildBlockGridTag::isOn(const MrProt* pMrProt) const { return pMrProt->gridTag().on(); }
double SeqBuildBlockGridTag::distance(const MrProt* pMrProt) const { return pMrProt->gridTag().distance(); }

// ---------------------------------------------------------------------------------------------
// Slice-selective inversion and the loop's fat saturation

SeqBuildBlockIRsel::SeqBuildBlockIRsel(SBBList* pSBBList) : PreparationBlock(pSBBList) {
  setIdent("IRsel");
  m_dFlipAngle_deg = 180.0;
}
SeqBuildBlockIRsel::~SeqBuildBlockIRsel() = default;

bool SeqBuildBlockIRsel::isOn(const MrProt* pMrProt) const {
  return pMrProt->preparationPulses().inversion() == SEQ::SLICE_SELECTIVE;
}

bool SeqBuildBlockIRsel::prepEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  // An empty slice series is refused before front is called on it, and the factor must be finite
  // and positive because the thickness is a divisor below.
  if (pMrProt->sliceSeries().size() < 1 || !(m_dThicknessFactor > 0.0) || !std::isfinite(m_dThicknessFactor))
    return setNLSStatus(mrfw::rt::kInvalidNumber);
  m_dThickness_mm = pMrProt->sliceSeries().front().thickness() * m_dThicknessFactor;
  m_pMrProt = pMrProt;
  m_pSeqLim = pSeqLim;
  m_RF.setBandwidthTimeProduct(5.2);
  // The block lasts kDuration_us: the pulse fills the flat top between the slab ramps, whose length
  // follows from the pulse's own slab gradient (a shorter pulse needs a stronger one).
  const double g = std::fabs(mrfw::rt::larmorConst(*pMrProt));
  if (!(g > 0.0)) return setNLSStatus(mrfw::rt::kInvalidNumber);
  long lRF = kDuration_us;
  // Starts with a pulse as long as the block, works out the ramps for its gradient, takes both off
  // and repeats until the length stays the same. If the ramps come to 20 us the pulse becomes
  // 10200 us, and if that length gives 20 us again the loop ends.
  for (int i = 0;; ++i) {
    const double a = 5.2 / (double(lRF) * 1e-6) / (g * m_dThickness_mm * 1e-3) * 1e3;
    const long lNext = kDuration_us - 2 * mrfw::R10(a * gradMinRise());
    if (lNext == lRF) break;
    // A length of 0 or less means the ramps leave no room for the pulse. A length that has not
    // settled by the ninth round is refused as well.
    if (lNext <= 0 || i == 8) return setNLSStatus(mrfw::rt::kInvalidNumber);
    lRF = lNext;
  }
  if (!prepPulse(m_RF, pMrProt, pSeqExpo, "IRselRF", lRF, m_dFlipAngle_deg, m_dThickness_mm)) return false;
  // Has to follow prepPulse, which gives every pulse the saturation role.
  m_RF.setTypeInversion();
  if (!scheduleSlabPulse(m_RF, m_GSlab)) return false;
  // With ramps of 20 us and a pulse of 10200 us this is 20 + 5100 = 5120 us, the middle of the
  // block.
  m_lTimeToRFCenter_us = m_GSlab.getRampUpTime() + lRF / 2;
  return true;
}

bool SeqBuildBlockIRsel::run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  if (isPrepared() && m_bOn && pSLC != nullptr) {
    Slice slab;
    slab.position(pSLC->getSlicePosition());
    slab.normal(pSLC->getSliceNormal());
    // The thickness stays as prepared, so it still matches the slab gradient and ramps already in
    // the table; position and orientation follow the slice.
    slab.thickness(m_dThickness_mm);
    slab.inPlaneRotation(pSLC->getInPlaneRotation());
    if (!placeSlab(pMrProt != nullptr ? pMrProt : m_pMrProt, pSeqLim != nullptr ? pSeqLim : m_pSeqLim, slab,
                   pSLC->getSliceIndex(), m_Slab, m_RF))
      return false;
  }
  return PreparationBlock::run(pMrProt, pSeqLim, pSeqExpo, pSLC);
}

SeqBuildBlockOptfs::SeqBuildBlockOptfs(SBBList* pSBBList) : SeqBuildBlockCSat(pSBBList) {
  setIdent("Optfs");
  setCSatMode(0);
}
SeqBuildBlockOptfs::~SeqBuildBlockOptfs() = default;

namespace {
bool isSPIR(const MrProt* pMrProt) { return long(pMrProt->preparationPulses().fatSuppression()) == 32; }
} // namespace

bool SeqBuildBlockOptfs::isOn(const MrProt* pMrProt) const {
  return isSPIR(pMrProt) || SeqBuildBlockCSat::isOn(pMrProt);
}

bool SeqBuildBlockOptfs::prepEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  const bool bSPIR = isSPIR(pMrProt);
  if (bSPIR) m_dFlipAngle_deg = 180.0;
  if (!SeqBuildBlockCSat::prepEvents(pMrProt, pSeqLim, pSeqExpo)) return false;
  // The base preparation has just written its own identifier and the saturation role through
  // prepPulse, so both are replaced after it.
  m_RF.setIdent("OptfsFatRF");
  if (bSPIR) m_RF.setTypeInversion();
  return true;
}
