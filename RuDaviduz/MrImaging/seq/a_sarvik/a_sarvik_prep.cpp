// sarvik preparation: consistency checks, reordering, loop settings and preparation, pulse and
// kernel, saturation blocks, TR fill, measurement time, RF energy, export record, RF block
// information and the final echo-time checks; and the smallest echo and repetition times the
// host's searches and the cards ask for.
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"
#include "RuDaviduz/MrImaging/seq/common/TriggerModes.h"
#include "RuDaviduz/MrImaging/seq/common/WhisperBlocks.h"

#include "config/MeasNucleus.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "sequtil/SSL.h"
#include "sequtil/SUMeas.h"
#include "trace/SeqTrace.h"
#ifndef SEQ_REALTIME
#include "uthook/cSeqUT.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
// Turns a protocol into a prepared sequence, or into a failure status at the first step that
// refuses it. prepare settles the k-space order, loop, pulse and kernel in that sequence, since
// later steps read the members and counts the earlier ones leave, and then hands over to
// prepareTimingAndExport for saturation, timing, energy and export. The negative fill time is
// shared between the two by reference, and m_bPrepared stays false until the last check has
// passed. getTEAndTRMin and calcTEMinForCards run such a preparation in binary-search context with
// the negative echo fill check off and then read the minima from the kernel.
constexpr NLS_STATUS kSuccess = 0x28140002;
constexpr NLS_STATUS kError = 0xee14000d;
constexpr uint32_t kBinarySearchBit = 0x1u;
constexpr const char* kPrepare = "Quendo::prepare";

// The rejections of the preparation. A status that is not a failure never leaves one.
struct Exits {
  SeqExpo* pSeqExpo;
  // A reference, not a copy: the object is built while the fill time is still 0, and a later
  // rejection has to report the value that the loop's fill-time calculation has written since.
  const long& lNegativeFillTime;
  bool bBinary;
  // Passes the negative fill time to the export record.
  NLSStatus rejectWithFill(NLS_STATUS l) const {
    pSeqExpo->setNegativeFillTime(lNegativeFillTime);
    return direct(l);
  }
  // A block can report failure through its return value while its status is not a failure code.
  // Replacing such a status with kError keeps a refusal from reaching the host as a success.
  static NLSStatus direct(NLS_STATUS l) { return NLSStatus(mrfw::isFailure(l) ? l : kError); }
  // The message on standard output outside binary search, then the rejection with fill time.
  NLSStatus report(const char* pszText) const {
    if (!bBinary) std::printf("%s Error from %s \n", kPrepare, pszText);
    return rejectWithFill(kError);
  }
};

// Prepares the protocol in binary-search context: through the host's sequence when there is one,
// else on this object with the limits' context word extended for the call.
bool prepareInBinarySearch(Quendo& rSeq, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, Sequence* pSeq) {
#ifndef SEQ_REALTIME
  // With a host sequence the other pointers are not examined here. The callers read m_KESPKernel
  // afterwards, so they rely on the host's preparation reaching this same object.
  if (pSeq != nullptr) return pSeq->prepareForBinarySearch(pMrProt);
#else
  (void)pSeq;
#endif
  if (pMrProt == nullptr || pSeqLim == nullptr || pSeqExpo == nullptr) return false;
  // The context word is put back after success and failure alike. With the added bit the word is
  // not zero, so bNormal is false inside prepare and the steps reserved for the normal context,
  // such as lowering the flip angle in the protocol, do not run.
  const uint32_t uSaved = pSeqLim->mrfw_context();
  pSeqLim->mrfw_setContext(uSaved | kBinarySearchBit);
  const bool bOk = mrfw::isSuccess(rSeq.prepare(pMrProt, pSeqLim, pSeqExpo).getCode());
  pSeqLim->mrfw_setContext(uSaved);
  return bOk;
}

// The saturation requests of one concatenation (lConc of them): the loop plays one every lPeriod
// kernels of its preparing scans and of its imaging kernels, each counted from its own start, and
// none over the phase-correction and separate reference scans.
long satRequestsPerConcat(const SeqLoop& rLoop, long lConc, long lPeriod) {
  // Rounds up, so a started period counts as a whole one: 10 kernels with a period of 4 give (10 +
  // 3) / 4 = 3, and 0 kernels give 0. The period must be positive; the callers refuse a zero
  // m_lRawLinesPerSat before they get here.
  const auto periods = [lPeriod](long lKernels) { return (lKernels + lPeriod - 1) / lPeriod; };
  // The two phases are rounded separately because the count restarts between them. 6 preparing and
  // 10 imaging kernels with a period of 4 need 2 + 3 = 5 requests, where rounding the sum of 16
  // would give only 4.
  return periods(rLoop.getlPreparingRequests() / lConc) + periods(rLoop.getlImagingCalls() / lConc);
}
} // namespace

// Prepares the protocol and reads the echo and repetition minima from the kernel. Both echo arrays
// need room for two entries; entries beyond the protocol's contrasts are left alone, and on
// failure none of the outputs is written. The rest of the preparation still applies, so a protocol
// refused for another reason yields no minima.
NLS_STATUS Quendo::getTEAndTRMin(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, Sequence* pSeq, long* alTEMin,
                                 long* alTEFill, long* plTRMin) {
  // fSetKernelParameter passes this member on to the kernel, so clearing it here lets the timing
  // go through for an echo time below the minimum. It is restored before the result is examined,
  // so a failed preparation does not leave the check off.
  const bool bSavedCheck = m_bPerformNegativeTEFillCheck;
  m_bPerformNegativeTEFillCheck = false;
  const bool bOk = prepareInBinarySearch(*this, pMrProt, pSeqLim, pSeqExpo, pSeq);
  m_bPerformNegativeTEFillCheck = bSavedCheck;
  // The kernel's values describe this protocol only after a successful preparation, and it holds
  // two contrasts: nothing is read or written beyond them.
  if (!bOk) return kError;
  const long lContrasts = std::clamp(pMrProt->contrasts(), 0L, 2L);
  // The kernel's TR minimum contains the fill that stretches the echoes to the protocol's TE.
  // Taking the fill out gives the TR that goes with the minimum TE: 5000 us with fills of 300 and
  // 200 us gives 4500 us.
  long lFillSum = 0;
  for (long c = 0; c < lContrasts; ++c) {
    alTEMin[c] = m_KESPKernel.getalTEMin()[c];
    alTEFill[c] = m_KESPKernel.getalTEFill()[c];
    lFillSum += alTEFill[c];
  }
  *plTRMin = m_KESPKernel.getlTRMin() - lFillSum;
  // Records in the protocol's free parameters whether the first contrast ended up with 0.5. The
  // exact comparison works because 0.5 has an exact binary representation.
  pMrProt->wipMemBlock().alFree(12, m_KESPKernel.getadReadOutAsymUI(0) == 0.5 ? 1 : 0);
  return kSuccess;
}

#ifndef SEQ_REALTIME
// Supplies echo times that respect both the kernel and the protocol. When the preparation fails it
// returns false and leaves alTE untouched.
bool Quendo::calcTEMinForCards(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, Sequence* pSeq, long* alTE) {
  const bool bSavedCheck = m_bPerformNegativeTEFillCheck;
  m_bPerformNegativeTEFillCheck = false;
  const bool bOk = prepareInBinarySearch(*this, pMrProt, pSeqLim, pSeqExpo, pSeq);
  m_bPerformNegativeTEFillCheck = bSavedCheck;
  if (!bOk) return false;
  alTE[0] = m_KESPKernel.getalTEMin()[0];
  const long lContrasts = std::clamp(pMrProt->contrasts(), 0L, 2L);
  // The protocol's echo time wins when it is longer: a kernel minimum of 2000 us with a protocol
  // TE of 2460 us gives 2460 us, while a protocol TE of 1800 us gives 2000 us.
  for (long c = 0; c < lContrasts; ++c) alTE[c] = std::max(alTE[c], pMrProt->te()[c]);
  return true;
}
#endif

// The order of the steps matters. The reordering supplies the line and partition counts for the
// loop and the kernel, the loop must be prepared before its request counts are used, and the pulse
// must be known before the kernel's timing is calculated. Some steps also write to the protocol,
// so a caller may find it changed afterwards.
NLSStatus Quendo::prepare(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  // 1.
  NLS_STATUS lStatus = kSuccess;
  long lNegativeFillTime = 0;
  MrProt& P = *pMrProt;
  const uint32_t uContext = pSeqLim->mrfw_context();
  const bool bBinary = pSeqLim->isContextPrepForBinarySearch();
  const bool bUpdate = pSeqLim->isContextPrepForMrProtUpdate();
  // Normal means that no context bit at all is set. A binary search or a protocol update therefore
  // excludes it, and the branches on bNormal further down change the protocol or write trace
  // messages that those runs leave out.
  const bool bNormal = uContext == 0;
  const long S = P.fastImaging().segments();
  const bool bSegmented = S > 1;
  const long T = m_eSequenceType;
  const Exits exits{pSeqExpo, lNegativeFillTime, bBinary};
  const auto rejectWithFill = [&](NLS_STATUS l) { return exits.rejectWithFill(l); };
  const auto direct = [](NLS_STATUS l) { return Exits::direct(l); };
  const auto report = [&](const char* pszText) { return exits.report(pszText); };
  const auto undefinedType = [&]() -> NLSStatus {
    SEQ_TRACE_ERROR("%s: Undefined sequence type = %d  ", kPrepare, static_cast<int>(T));
    return NLSStatus(kError);
  };
  m_bPrepared = false;
  // From here on the type is 0, 1 or 2, which the later two-way choices between 0 and the rest
  // depend on.
  if (T < 0 || T > 2) return undefinedType();

  // 2.-8.
  lStatus = fSUPrepSlicePosArray(pMrProt, pSeqLim, m_asSlicePos);
  if (mrfw::isFailure(lStatus)) {
    std::printf("%s Error from %s \n", kPrepare, "fSUPrepSlicePosArray");
    return rejectWithFill(lStatus);
  }
  P.physiology().getPhysioMode(m_eSignal1, m_eMethod1, m_eSignal2, m_eMethod2);
  if (seqcommon::refuseUndeclaredPhysioMode(kPrepare, *pSeqLim, m_eSignal1, m_eMethod1, m_eSignal2,
                                            m_eMethod2, bBinary, seqcommon::kCardiacTriggersOnly))
    return NLSStatus(kError);
  // A first method of 1 counts as untriggered, as in fSetKernelParameter, where the same value
  // puts the ramps outside the event block.
  const bool bTriggered = m_eMethod1 != 1;
  const bool b3D = P.kSpace().dimension() == SEQ::DIM_3;
  if (bSegmented || b3D) m_RunLoop.setlSliceAdjCalls(0);
  if (T == 1 || T == 2) P.applicationDetails(1);
  const bool bT1Map = P.parametricMapping() == 2;
  m_lNumberOfFlipAngles = bT1Map ? 2 : 1;
  if (bT1Map && P.contrasts() > 1) return report("No T1 map with more than one contrast is allowed.");
  // Type 0 works with TOM 2 only. A protocol update corrects the mode and carries on; the other
  // contexts refuse, and a binary search does so without a message.
  if (T == 0 && P.TOM() != 2) {
    if (bUpdate) {
      P.TOM(2);
    } else {
      if (!bBinary) SEQ_TRACE_ERROR("%s: ERROR: quendo protocol requires SEQ::TOM_MINIMIZE_TE.", kPrepare);
      return NLSStatus(kError);
    }
  }

  // 9.
  const long lPATMode = static_cast<long>(P.PAT().PATMode());
  const long lRefMode = static_cast<long>(P.PAT().RefScanMode());
  const long lAccel3D = P.PAT().AccelFact3D();
  const long lFatSup = static_cast<long>(P.preparationPulses().fatSuppression());
  const bool bFatSat = isAnyFatSat(pMrProt, pSeqLim);
  // Fat saturation or at least one saturation region makes this true. It decides how often the
  // loop plays the saturation blocks and, in prepareTimingAndExport, whether they get requests at
  // all.
  const bool bQuick = bFatSat || P.satList().size() >= 1;
  const long lInversion = static_cast<long>(P.preparationPulses().inversion());
  const long lDixon = P.dixon();
  // Unlike report, this writes to the trace and leaves without passing the fill time to the export
  // record.
  const auto trace = [&](const char* pszText) -> NLSStatus {
    if (!bBinary) SEQ_TRACE_ERROR("%s: %s", kPrepare, pszText);
    return NLSStatus(kError);
  };
  // These combinations are refused before the reordering is computed. As the conditions and
  // messages show, PATMode 1, inversion 4 and Dixon 1 are the values that mean the feature is off,
  // so tests for it compare against those and not against 0.
  if (lPATMode != 1 && lRefMode == 4 && bSegmented) return report("No segmentation for Tamrix RefScanMode 'separate'.");
  if (lPATMode == 4 && lRefMode == 4)
    return trace("ERROR: PATMode 'Veltra' not allowed in combination with ref.scan mode 'separate'.");
  if (lAccel3D > 1 && lRefMode == 2 && bQuick)
    return trace("ERROR: QuickFatSat not possible with Tamrix acceleration in both PE and 3D direction");
  if (lAccel3D > 1 && lRefMode == 2 && bTriggered)
    return trace("ERROR: Physio.trigger not possible with Tamrix acceleration in both PE and 3D direction");
  if (lAccel3D > 1 && bSegmented) return trace("ERROR: Tamrix^2 does not support segmented scanning");
  if (bFatSat && !b3D) return report("No fat saturation for 2D imaging.");
  if (!bSegmented && lInversion != 4) return report("No inversion without segmentation.");
  if (P.kSpace().ellipticalScanning() && bTriggered) return report("Elliptical scanning not supported with triggering");
  if (lDixon != 1 && P.measurements() > 1) return report("Dixon does not support multiple measurements.");

  // 10.-12.
  lStatus = fCalculateReordering(pMrProt, pSeqLim, 0.0, 0.0, &m_lLines, &m_lLinesToMeasure, &m_lKSpaceCenterLine,
                                 &m_lPartitions, &m_lPartitionsToMeasure, &m_lKSpaceCenterPartition);
  // On success the six line and partition members are filled. fSetKernelParameter later reads the
  // totals and centres, while the loop is given the numbers to measure.
  if (mrfw::isFailure(lStatus)) return rejectWithFill(lStatus);
  // The quick saturations of linear and centric order fall every partitions-th call, one before
  // each line's partitions; with elliptical scanning the lines hold fewer partitions, and the
  // k-space centre of a line would no longer follow its saturation. Radial shots keep theirs.
  if (P.kSpace().ellipticalScanning() && b3D && bQuick && m_ReorderMode != ReorderRadial)
    return report("Elliptical scanning not supported with QuickSat");
  // At least one phase is kept, because prepareTimingAndExport divides by this number.
  m_lPhasesToMeasure = std::max(P.physiology().phases(), 1L);
  // Only short-term averages are repeated within a trigger's window, so they lengthen it; with
  // other averaging modes the factor is 1.
  const long lAvgFactor = P.kSpace().averagingMode() == SEQ::SHORT_TERM ? P.averages() : 1;
  const long lLines = m_lLinesToMeasure;
  const long lPartitions = m_lPartitionsToMeasure;
  const long TR = P.tr()[0];
  if (bTriggered) {
    // In 64 bits: the product passes 2^31 inside the limits.
    const int64_t lDelay = P.physiology().triggerDelay(m_eSignal1);
    // The acquisition has to fit into the scan window after the trigger delay. A delay of 50000 us
    // with TR 5000 us, one phase, 128 lines and factor 1 needs 50000 + 640000 = 690000 us. The
    // segmented case leaves the line count out. The window factor exported alongside is read again
    // for the estimated measurement time.
    int64_t lNeeded = 0;
    if (bSegmented) {
      pSeqExpo->setAcqWindowFactor(static_cast<double>(lAvgFactor));
      lNeeded = lDelay + int64_t{TR} * m_lPhasesToMeasure * lAvgFactor;
    } else {
      pSeqExpo->setAcqWindowFactor(static_cast<double>(lLines * lAvgFactor));
      lNeeded = lDelay + int64_t{TR} * m_lPhasesToMeasure * lLines * lAvgFactor;
    }
    // The window is in milliseconds and the need in microseconds. For 690000 us a window of 700
    // passes and one of 680 is refused.
    if (lNeeded > int64_t{P.physiology().scanWindow(m_eSignal1)} * 1000) return NLSStatus(kError);
  }

  // 13.-14.
  const long lMSM = static_cast<long>(P.kSpace().multiSliceMode());
  if (lMSM == 1) {
    m_RunLoop.setlMultiSliceForm(4);
  } else if (lMSM == 2) {
    m_RunLoop.setlMultiSliceForm(2);
  } else {
    SEQ_TRACE_ERROR("%s: Unknown multiSliceMode = %d  ", kPrepare, static_cast<int>(lMSM));
    return NLSStatus(kError);
  }
  m_RunLoop.setlPhases(std::max(m_lPhasesToMeasure, 1L));
  // With segments the loop counts shots and not lines: 126 lines in 7 segments are 18 passes. The
  // lower limit of 1 keeps the loop from getting an empty count when the division gives 0.
  m_RunLoop.setLinesToMeasure(bSegmented ? std::max(lLines / S, 1L) : std::max(lLines, 1L));
  m_RunLoop.setPartitionsToMeasure(std::max(lPartitions, 1L));
  m_RunLoop.setKernelCallsLoopLength(1);
  const long lReorderEntries = bSegmented ? 0 : m_RadialReorder.getNoOfReorderIndices();
  m_RunLoop.setlReorderEntries(lReorderEntries);

  // 15.-17.
  const bool bRadial = m_ReorderMode == ReorderRadial;
  // This is the number of kernels from one saturation request to the next. With quick saturation
  // in linear or centric order and 48 partitions, a request falls every 48 kernels; radial order
  // uses the shot length instead. Without saturation the member still gets a value, although the
  // loop itself is then given 0.
  if (bSegmented) {
    m_lRawLinesPerSat = 1;
  } else if (bQuick) {
    m_lRawLinesPerSat = bRadial ? P.kSpace().linesPerShot() : lPartitions;
  } else if (bRadial) {
    m_lRawLinesPerSat = m_lDefaultLinesPerShot;
  } else {
    const long lScheme = m_RadialReorder.getBasicScanningScheme();
    if (lScheme == 1 || lScheme == 3) {
      m_lRawLinesPerSat = lLines;
    } else if (lScheme == 2) {
      m_lRawLinesPerSat = lPartitions;
    } else {
      SEQ_TRACE_ERROR("%s: Undefined basic scanning scheme = %ld  ", kPrepare, lScheme);
      return NLSStatus(kError);
    }
  }
  // The loop plays the saturation blocks only where there are any to play.
  m_RunLoop.setlLinesPerSat(bQuick ? m_lRawLinesPerSat : 0);
  if (bTriggered) {
    // All lines and their short-term averages belong to one trigger: 128 lines with factor 2 make
    // 256 calls. A product of 0 is replaced by 1.
    const long n = bSegmented ? lAvgFactor : lLines * lAvgFactor;
    m_RunLoop.setlKernelCallsPerTrigger(n == 0 ? 1 : n);
  } else {
    m_RunLoop.setlKernelCallsPerTrigger(1);
  }
  // Each trigger waits for the next heartbeat: the kernel calls of one trigger need not fill the
  // scan window.
  m_RunLoop.setbTriggerOnBeat(true);
  if (T == 0) {
    m_bRadialOrder = 0;
    m_lDummyKernels = 0;
  } else {
    m_bRadialOrder = bRadial ? 1 : 0;
    const long lType = static_cast<long>(m_ReorderMode);
    // The range test guards the table index. Dummy kernels arise only with fat suppression 8, so
    // the terms multiplied by m_lDummyKernels vanish for the other modes.
    m_lDummyKernels = lFatSup == 8 && lType >= 0 && lType <= 2 ? m_alDummyKernelsPerOrder[lType] : 0;
  }

  // 18.-21.
  const bool bHesk = P.kSpace().bolus();
  // Bolus protocols get a fixed 0.5 s for type 0 and 1 s otherwise. Without a bolus,
  // m_bRadialOrder acts as a factor of 0 or 1, so radial order prepares for one shot and the other
  // orders not at all: TR 4000 us with 40 lines gives 160000 us.
  long lPrepTime = 0;
  if (bHesk) lPrepTime = T == 0 ? 500000 : 1000000;
  else if (T != 0) lPrepTime = m_bRadialOrder * TR * m_lRawLinesPerSat;
  m_RunLoop.setlPreparingTimeUsec(lPrepTime);
  m_RunLoop.setPerformTokTokTok(1);
  m_RunLoop.setePerformPreparingScans(0);
  m_RunLoop.setbSegmentedLinesOrPartitions(S != 1);
  long lRefLoopMode = 0;
  // Mode 0 remains when there is no separate reference scan. Otherwise 2 means that a pause
  // between repetitions was found and 1 that there was none.
  if (lPATMode != 1 && lRefMode == 4) {
    const long R = P.repetitions();
    if (R <= 0) {
      lRefLoopMode = 1;
    } else if (R > 65) {
      // Above 65 repetitions the first delay speaks for all of them. Up to 65 the delays are
      // examined one by one, but not past index 63.
      lRefLoopMode = P.repetitionDelayTime()[0] > 0 ? 2 : 1;
    } else {
      lRefLoopMode = 1;
      for (long i = 0; i < std::min(R, 64L); ++i)
        if (P.repetitionDelayTime()[i] > 0) lRefLoopMode = 2;
    }
  }
  m_RunLoop.setePATRefScanLoopMode(lRefLoopMode);
  const long lNavMode = P.NavigatorParam().mode();
  m_RunLoop.setOptfsPrepflag(lNavMode == 64 || lNavMode == 128);
  // SPIR is the loop's fat-suppression preparation: the loop plays it before the saturation blocks.
  m_RunLoop.setbOptfs(lFatSup == 32);
  m_RunLoop.getOptfsBlock().setGSWDGradientPerformance(pMrProt, pSeqLim);
  seqcommon::followWhisperMode(m_RunLoop.getOptfsBlock(), *pMrProt);
  // The settings made on the loop above have to be in place before this call, and the request
  // counts, fill times and measurement times further down are taken from the loop it prepares.
  if (!m_RunLoop.prep(pMrProt, pSeqLim, pSeqExpo)) return direct(m_RunLoop.getNLSStatus());

  // 22.-23.
  for (long i = 0; i < m_lNumberOfFlipAngles; ++i) m_adFlipAngle[i] = P.flipAngleArray()[bT1Map ? i : 0];
  lStatus = fSelectAndPrepRFPulse(pMrProt, pSeqLim, pSeqExpo, &m_pRFPulse);
  if (mrfw::isFailure(lStatus)) return rejectWithFill(lStatus);
  if (!m_KESPKernel.setRFPulseForExcitation(m_pRFPulse)) return direct(m_KESPKernel.getNLSStatus());
  // When the pulse cannot reach the requested angle, the normal context lowers both the protocol
  // and the member that is later handed to the kernel: 25 requested and 22 reached becomes 22 in
  // both. With a T1 map this concerns the second angle only. The other contexts leave the
  // protocol's angle as it is.
  if (bNormal) {
    const long iLast = m_lNumberOfFlipAngles - 1;
    const double dActual = m_pRFPulse->getActualFlipAngle(iLast);
    if (P.flipAngleArray()[iLast] > dActual) {
      m_adFlipAngle[iLast] = dActual;
      P.flipAngleArray()[iLast] = dActual;
    }
  }

  // 24.
  const long lConc = std::max(1L, P.concatenations());
  const long lReqSegments = m_RunLoop.getKernelRequestsPerMeasurement(pSeqLim, S);
  long lRequests = lReqSegments;
  if (lFatSup == 8 || lFatSup == 32) {
    // A period of 0 would divide by zero in satRequestsPerConcat, so it is refused first.
    if (m_lRawLinesPerSat <= 0) {
      SEQ_TRACE_ERROR("%s: Corrupt protocol detected: m_lRawLinesPerSat == 0", kPrepare);
      return NLSStatus(kError);
    }
    const long k = satRequestsPerConcat(m_RunLoop, lConc, m_lRawLinesPerSat);
    // Each saturation request brings its dummy kernels on top of the imaging ones. 5 requests per
    // concatenation, 2 concatenations and 2 dummies add 20. With fat suppression 32 the dummy
    // count is 0 and nothing is added. The kernel's energy is later computed from this total.
    lRequests = k * lConc * m_lDummyKernels + lReqSegments;
  }
  m_KESPKernel.setRequestsPerMeasurement(lRequests);
  lStatus = fSetKernelParameter(pMrProt, pSeqLim, false);
  if (mrfw::isFailure(lStatus)) return NLSStatus(lStatus);
  if (!m_KESPKernel.setFlipAngleArray(m_adFlipAngle, static_cast<unsigned>(m_lNumberOfFlipAngles)))
    return direct(m_KESPKernel.getNLSStatus());

  // 25. Echo position by TR.
  const long lAsymMode = P.kSpace().asymmetricEchoMode();
  // Shortens the side after the echo, whereas fSetKernelParameter shortens the side before it for
  // a single contrast. A mode other than 1 or 2 leaves the kernel's readout as it stands.
  const auto setAsymByMode = [&] {
    if (lAsymMode == 1) m_KESPKernel.setadReadOutAsym(0, 0.5, 0.30859375);
    else if (lAsymMode == 2) m_KESPKernel.setadReadOutAsym(0, 0.5, 0.1640625);
  };
  if (P.TOM() == 1 && P.kSpace().asymmetricEcho() && P.contrasts() == 1) {
    const auto& wip = P.wipMemBlock();
    long lVariant = wip.alFree(5);
    // The standard readout needs its TR minimum plus whatever the protocol's TE exceeds the TE
    // minimum. With minima of 2000 us for TE and 5000 us for TR, a TE of 3000 us needs 6000 us, so
    // a TR of 5500 us is too short and asks for the late echo.
    bool bLate = TR < wip.alFree(11) - wip.alFree(10) + P.te()[0];
    // The cards record the standard readout's minima (and measure them in binary searches with
    // the readout variant set). A protocol they have not seen takes the asymmetric readout where
    // its TR is too short for the standard one and its TE reaches the asymmetric readout's
    // minimum, so that the TR the card offers prepares from a protocol file too.
    if (wip.alFree(10) == 0 && wip.alFree(11) == 0 && !bBinary) {
      // Times the kernel with whatever asymmetry it currently has, so the caller sets the readout
      // first. The check is off during the calculation, so that a TE below the minimum still
      // yields a minimum, and is then set back to the member's value. The fill is subtracted to
      // get the TR that belongs to the minimum TE.
      const auto minimumTE = [&](long& lTEMin, long& lTRMin) {
        m_KESPKernel.setbPerformNegativeTEFillCheck(false);
        const bool bOk = m_KESPKernel.calculateTiming(pMrProt, pSeqLim, pSeqExpo);
        m_KESPKernel.setbPerformNegativeTEFillCheck(m_bPerformNegativeTEFillCheck);
        lTEMin = m_KESPKernel.getalTEMin()[0];
        lTRMin = m_KESPKernel.getlTRMin() - m_KESPKernel.getalTEFill()[0];
        return bOk;
      };
      long lTEMin0 = 0, lTRMin0 = 0, lTEMin1 = 0, lTRMin1 = 0;
      // A timing that fails makes the condition false, so the comparison does not use its minima
      // and the standard readout is kept.
      bLate = minimumTE(lTEMin0, lTRMin0) && TR < lTRMin0 - lTEMin0 + P.te()[0];
      if (bLate) {
        setAsymByMode();
        bLate = minimumTE(lTEMin1, lTRMin1) && P.te()[0] >= lTEMin1;
        if (bLate) {
          // Without this the variant would still be 0 if the protocol held 0, and the step for
          // variant 0 below would put the standard readout back.
          lVariant = 1;
        } else {
          // Back to the standard readout, which the TR checks then hold against the protocol.
          lStatus = fSetKernelParameter(pMrProt, pSeqLim, false);
          if (mrfw::isFailure(lStatus)) return NLSStatus(lStatus);
        }
      }
    }
    if (bLate) {
      if (bNormal) SEQ_TRACE_INFO("%s: *******LATE ECHO******", kPrepare);
      setAsymByMode();
    } else if (bNormal) {
      SEQ_TRACE_INFO("%s: *******EARLY ECHO******", kPrepare);
    }
    // The variant overrides the decision just made: 0 restores the standard readout even after a
    // late echo, and 1 takes the asymmetric one even when the TR would suffice. Any other value
    // keeps what bLate has chosen.
    if (lVariant == 0) {
      lStatus = fSetKernelParameter(pMrProt, pSeqLim, false);
      if (mrfw::isFailure(lStatus)) return NLSStatus(lStatus);
    } else if (lVariant == 1) {
      setAsymByMode();
    }
  }

  // 26.
  if (!m_KESPKernel.calculateTiming(pMrProt, pSeqLim, pSeqExpo) || !m_KESPKernel.prep(pMrProt, pSeqLim, pSeqExpo))
    return direct(m_KESPKernel.getNLSStatus());

  // The fill time goes along by reference, so rejections in the second half report the value
  // calculated there.
  return prepareTimingAndExport(pMrProt, pSeqLim, pSeqExpo, lNegativeFillTime);
}

// Expects the loop, pulse and kernel to be prepared and m_lRawLinesPerSat, m_lDummyKernels and the
// measured counts to be set. The protocol values are read afresh, so they include the corrections
// prepare has made. This is where m_bPrepared becomes true.
NLSStatus Quendo::prepareTimingAndExport(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                         long& lNegativeFillTime) {
  NLS_STATUS lStatus = kSuccess;
  MrProt& P = *pMrProt;
  const uint32_t uContext = pSeqLim->mrfw_context();
  const bool bBinary = pSeqLim->isContextPrepForBinarySearch();
  const bool bUpdate = pSeqLim->isContextPrepForMrProtUpdate();
  const bool bNormal = uContext == 0;
  const long S = P.fastImaging().segments();
  const bool bSegmented = S > 1;
  const long T = m_eSequenceType;
  const long TR = P.tr()[0];
  const bool b3D = P.kSpace().dimension() == SEQ::DIM_3;
  const long lFatSup = static_cast<long>(P.preparationPulses().fatSuppression());
  const bool bQuick = isAnyFatSat(pMrProt, pSeqLim) || P.satList().size() >= 1;
  const long lInversion = static_cast<long>(P.preparationPulses().inversion());
  const long lDixon = P.dixon();
  const long lRepetitions = P.repetitions();
  const long lMeas = P.measurements();
  const long lConc = std::max(1L, P.concatenations());
  const Exits exits{pSeqExpo, lNegativeFillTime, bBinary};
  const auto rejectWithFill = [&](NLS_STATUS l) { return exits.rejectWithFill(l); };
  const auto direct = [](NLS_STATUS l) { return Exits::direct(l); };
  const auto report = [&](const char* pszText) { return exits.report(pszText); };

  // 28.
  const long lOneSeg = m_RunLoop.getKernelRequestsPerMeasurement(pSeqLim, 1);
  long lSatRequests = 0;
  if (bQuick && bSegmented) {
    if (m_lPhasesToMeasure == 0) {
      SEQ_TRACE_ERROR("%s: Illegal number of phases detected: m_lPhasesToMeasure = 0", kPrepare);
      return NLSStatus(kError);
    }
    // With segments the requests follow from the kernel count for a single segment, freed of the
    // phases: 96 kernel requests in 2 phases give 48.
    lSatRequests = lOneSeg / m_lPhasesToMeasure;
  } else if (bQuick) {
    if (m_lRawLinesPerSat == 0) {
      SEQ_TRACE_ERROR("%s: Corrupt protocol detected: m_lRawLinesPerSat == 0", kPrepare);
      return NLSStatus(kError);
    }
    // Without segments the requests come from the saturation period: 5 per concatenation, 2
    // concatenations and 1 phase give 10.
    lSatRequests = satRequestsPerConcat(m_RunLoop, lConc, m_lRawLinesPerSat) * lConc * m_lPhasesToMeasure;
  }
  // 29.-32.
  for (long i = 0; i < 2; ++i) {
    m_aRSat[i].mrfw_setRegionIndex(i);
    m_aRSat[i].setRequestsPerMeasurement(lSatRequests);
    char tIdent[16];
    std::snprintf(tIdent, sizeof tIdent, "kespRS%1ld", i + 1);
    m_aRSat[i].setIdent(tIdent);
    m_aRSat[i].setGSWDGradientPerformance(pMrProt, pSeqLim);
  }
  m_CSat.seteFatSatPulse(2);
  m_dCSatFlipAngleDeg = 100.0;
  m_dCSatFlipAngle4LinearReorderingDeg = 198.0;
  // The calculated angle is wanted only for fat suppression 1 and 8; otherwise 198 stands. A
  // failed calculation does not end the preparation, which goes on with 199.
  if (lFatSup == 1 || lFatSup == 8) {
    if (!calcCSATFlipAngleLinear(pMrProt, pSeqLim, m_dCSatFlipAngle4LinearReorderingDeg)) {
      if (!bBinary) SEQ_TRACE_ERROR("%s - calcCSATFlipAngleLinear(...) failed", kPrepare);
      m_dCSatFlipAngle4LinearReorderingDeg = 199.0;
    }
  }
  switch (m_ReorderMode) {
  case ReorderLinear:
    m_dCSatFlipAngleDeg = m_dCSatFlipAngle4LinearReorderingDeg;
    break;
  case ReorderCentric:
  case ReorderRadial:
    // Centric and radial order ignore the calculated angle and use 100 degrees with two dummy
    // kernels, 110 with any other number.
    m_dCSatFlipAngleDeg = m_lDummyKernels == 2 ? 100.0 : 110.0;
    break;
  default:
    // The angle belongs to the quick fat saturation; without it (the bolus-timed order) no
    // saturation plays and nothing is refused.
    if (lFatSup == 1 || lFatSup == 8) {
      SEQ_TRACE_ERROR("%s - unsupported m_ReorderMode %d", kPrepare, static_cast<int>(m_ReorderMode));
      return NLSStatus(kError);
    }
    break;
  }
  m_CSat.setFlipAngle(m_dCSatFlipAngleDeg);
  if (lFatSup == 8 && m_ReorderMode != ReorderRadial && !isBreastApplication(pMrProt, pSeqLim)) {
    const long lOrder = static_cast<long>(P.kSpace().reordering());
    const double a = m_dCSatFlipAngle4LinearReorderingDeg;
    // The angle calculated for linear order also judges the chosen order: 1 is linear and 2 is
    // centric, as the messages tell. In the normal context a mismatch is only noted and the
    // preparation continues; elsewhere it is a refusal.
    const bool bToCentric = lOrder == 1 && shouldBeCentricReordering(a);
    const bool bToLinear = lOrder == 2 && shouldBeLinearReordering(a);
    if (bToCentric || bToLinear) {
      if (!bNormal) {
        // Outside the normal context the protocol is refused; the protocol update says why.
        if (bUpdate && !bBinary)
          SEQ_TRACE_ERROR(bToCentric ? "%s: CSat flip %f && linear reordering -> should be centric"
                                     : "%s: CSat flip %f && centric reordering -> should be linear",
                          kPrepare, a);
        return NLSStatus(kError);
      }
      SEQ_TRACE_INFO(bToCentric ? "* CSat flip %f && linear reordering -> should be centric (in ContextNormal)"
                                : "* CSat flip %f && centric reordering -> should be linear (in ContextNormal)",
                     a);
    }
  }
  m_CSat.setRequestsPerMeasurement(lSatRequests);
  m_CSat.setCSatMode(0);
  m_CSat.setIdent("kespFS");
  m_CSat.setGSWDGradientPerformance(pMrProt, pSeqLim);
  m_SpoilGrad.setRequestsPerMeasurement(lSatRequests);
  m_SpoilGrad.setGSWDGradientPerformance(pMrProt, pSeqLim);
  // A block without requests plays nothing.
  m_SpoilGrad.setbSkipOnRun(lSatRequests == 0);
  // The kernel's gradients run its over time past its end: the first pulse of a saturation
  // request waits for them. With SPIR that is the loop's pulse, which plays first.
  const bool bSatPulses = lFatSup == 1 || lFatSup == 8 || P.satList().size() >= 1;
  // At most one of the two lead times is nonzero, so the kernel's over time is waited for once.
  // Without saturation requests both are 0.
  const long lOver = lSatRequests > 0 ? m_KESPKernel.getlOverTime() : 0;
  m_lSatLeadTime_us = bSatPulses && lFatSup != 32 ? lOver : 0;
  m_RunLoop.setOptfsLeadTime(lFatSup == 32 ? lOver : 0);
  // 33.
  const long lSatsTime = getlScanTimeAllSats();
  if (lFatSup == 32) {
    long lDwell = 0;
    if (!calcSPIRTime(pMrProt, 0, lSatsTime, lDwell)) {
      SEQ_TRACE_ERROR("%s: Error in calc SpirTime prob devide by zero", kPrepare);
      return NLSStatus(kError);
    }
    m_RunLoop.setOptfsDwellTime(lDwell);
  }
  // 34.
  seqcommon::followWhisperMode(m_SBBList, *pMrProt);
  double E = 0.0;
  if (!m_SBBList.prepSBBAll(pMrProt, pSeqLim, pSeqExpo, &E)) {
    // The block that failed supplies the status. If the list names none, kError takes its place.
    const SeqBuildBlock* pFailed = m_SBBList.getpSBBLastPrep();
    return direct(pFailed != nullptr ? pFailed->getNLSStatus() : kError);
  }
  // 35.
  long W = m_KESPKernel.getlTRMin();
  // With TOM 2 the echo is played at its minimum, so the fill of the first contrast does not
  // belong to the kernel's duration: 5200 us with a fill of 200 us counts as 5000 us.
  if (P.TOM() == 2) W -= m_KESPKernel.getalTEFill()[0];
  const long lSats = getlScanTimeAllSats();
  bool bFill = true;
  if (lInversion == 4) {
    // Inversion 4 means none. A segmented TR spans the saturations and all kernels of a shot: S =
    // 4, W = 5000 us and 12000 us of saturation make 32000 us. Without segments the saturations
    // stay out of the TR and are added to the measurement time in step 36.
    const long lS = bSegmented ? lSats : 0;
    bFill = m_RunLoop.TrTiFillTimes(pMrProt, pSeqLim, pSeqExpo, S * W + lS, 1, 0, 0, W, lS, &lNegativeFillTime);
  } else {
    // The inversion time runs to the k-space centre, so the shot is split there. S = 8, SB = 3, W
    // = 5000 us and 12000 us of saturation give 27000 us up to the centre and 25000 us after it,
    // together the 52000 us of the whole shot.
    const long SB = m_RadialReorder.getNoOfSegmentsBeforeKSpaceCenter();
    bFill = m_RunLoop.TrTiFillTimes(pMrProt, pSeqLim, pSeqExpo, lSats + S * W, 1, lSats + SB * W, lSats + SB * W,
                                    (S - SB) * W, lSats + SB * W, &lNegativeFillTime);
  }
  // A protocol update goes on despite a TR that is too short, because the TOM step at the end can
  // still raise it.
  if (!bFill && !bUpdate) return direct(m_RunLoop.getNLSStatus());
  // 36. Measurement time: the loop's walk, the dummy kernels and the saturation blocks.
  double dA = 0.0;
  // Each dummy kernel lasts one TR: 4000 us, 10 requests and 2 dummies add 80000 us. The factors
  // are converted first, so the product is formed in floating point and cannot overflow an
  // integer.
  if (lFatSup == 8 || lFatSup == 32)
    dA = static_cast<double>(TR) * static_cast<double>(lSatRequests) * static_cast<double>(m_lDummyKernels);
  // Only unsegmented scans add the saturation durations here; with segments they are already part
  // of the TR passed to the fill-time calculation. SPIR belongs to the loop and brings its own
  // duration.
  if (S == 1) {
    double dPerRequest = static_cast<double>(getlScanTimeAllSats());
    if (lFatSup == 32) dPerRequest += static_cast<double>(m_RunLoop.getOptfsDuration());
    dA += static_cast<double>(lSatRequests) * dPerRequest;
  }
  // The loop's total follows each measurement's own repetition delay; every measurement adds
  // the same blocks.
  const double dTotal = m_RunLoop.getTotalMeasTimeUsec(pMrProt, pSeqLim) + static_cast<double>(lMeas) * dA;
  const double T1 = m_RunLoop.getMeasurementTimeUsec(pMrProt, pSeqLim, 0) + dA;
  // T1 is the first measurement and T2 a further one, which stays 0 without repetitions. Both
  // contain the saturation time before they are written back to the loop.
  const double T2 = lRepetitions > 0 ? m_RunLoop.getMeasurementTimeUsec(pMrProt, pSeqLim, 1) + dA : 0.0;
  m_RunLoop.setdMeasureTimeUsec(T1, 0);
  if (lRepetitions > 0) m_RunLoop.setdMeasureTimeUsec(T2, 1);
  // The breath-hold time follows the measurement times just set.
  (void)m_RunLoop.getTotalMeasTimeUsec(pMrProt, pSeqLim);
  // 37. Energy. prepSBBAll counted the saturation blocks of one measurement; every measurement
  // plays them.
  const double dMeas = static_cast<double>(lRepetitions + 1);
  // The multiplication comes first because E holds nothing but the saturation blocks at this
  // point. The terms below carry their own measurement factor, and multiplying later would count
  // it twice.
  E *= dMeas;
  E += dMeas * static_cast<double>(m_KESPKernel.getRequestsPerMeasurement()) * m_KESPKernel.getEnergyPerRequest();
  if (lFatSup == 32) E += dMeas * static_cast<double>(lSatRequests) * m_RunLoop.getOptfsEnergy();
  // The recovery energy is counted per shot, which is why the product of averages, reorder
  // entries, slices and phases is divided by the segments.
  E += m_RunLoop.getRfEnergyRecovery() * dMeas * static_cast<double>(P.averages()) *
       static_cast<double>(m_RadialReorder.getNoOfReorderIndices()) * static_cast<double>(P.sliceSeries().size()) *
       static_cast<double>(m_lPhasesToMeasure) / static_cast<double>(std::max(1L, S));
  // The scout and the separate reference scan enter as totals, without the measurement factor.
  E += m_RunLoop.getScoutEnergy_Ws();
  if (static_cast<long>(P.PAT().RefScanMode()) == 4) E += m_RunLoop.getdTotalRfEnergyPATRefScan();
  // 38.-41.
  lStatus = fSSLSetRxGain(fSURxGainCode(pMrProt, pSeqLim, 10, 0), pMrProt, pSeqLim);
  if (mrfw::isFailure(lStatus)) return rejectWithFill(lStatus);
  // Bits 8 to 10 are cleared before one of two values is put in, so an earlier setting cannot mix
  // with the new one: 0x7FF becomes 0x0FF and then 0x5FF for POCS 2. A value other than 2 or 4
  // leaves the three bits at 0.
  long lPC = pSeqExpo->getPCAlgorithm() & ~(0x7L << 8);
  if (P.kSpace().POCS() == 2) lPC |= 5L << 8;
  else if (P.kSpace().POCS() == 4) lPC |= 3L << 8;
  pSeqExpo->setPCAlgorithm(lPC);
  fSUSetSequenceString(lInversion == 4 ? "fl" : "tfl", pMrProt, pSeqExpo);
  pSeqExpo->setAdditionalScaleFactor(b3D ? (T == 0 ? 3.0 : 5.0) : 1.0);
  // 43.
  pSeqExpo->setPhaseCorScans(0);
  pSeqExpo->setPreScans(m_RunLoop.getlPreparingScans());
  pSeqExpo->setMeasureTimeUsec(T1);
  pSeqExpo->setTotalMeasureTimeUsec(dTotal);
  // 42. The estimate adds the trigger halts to the total time, so it follows the total. The halts
  // are the trigger waits the loop plays: the first of a run waits only the trigger delay, so its
  // share of the wait time would not count it.
  double dEstimated = 0.0;
  // In other contexts, or without trigger halts, the exported estimate is 0.
  if ((bNormal || pSeqLim->isContextPrepForScanTimeCalculation()) && m_RunLoop.getTrigHaltDuration() != 0) {
    // The first measurement has its own number of halts and the further ones share another: 130
    // halts at first and 128 in each of 2 repetitions make 386.
    const long lHalts = m_RunLoop.getlScanTrigHalts(0) + m_RunLoop.getlScanTrigHalts(1) * lRepetitions;
#ifndef SEQ_REALTIME
    SeqUT.setExpectedPhysioHalts(lHalts);
#endif
    // The acquisition window is built as in the trigger check of prepare, with the exported factor
    // standing for lines and averages: 50000 + 128 * 1 * 5000 = 690000 us, passed on as 690 ms.
    const double dWindow = static_cast<double>(P.physiology().triggerDelay(m_eSignal1)) +
                           std::max(pSeqExpo->getAcqWindowFactor(), 1.0) *
                               static_cast<double>(std::max(P.physiology().phases(), 1L)) * static_cast<double>(TR);
    dEstimated = fSUGetEstimatedMeasTimeUsec(pMrProt, pSeqExpo, lHalts, dWindow / 1000.0);
  }
  pSeqExpo->setEstimatedMeasureTimeUsec(dEstimated);
  pSeqExpo->setRFEnergyInSequence_Ws(E);
  pSeqExpo->setMeasuredPELines(m_lLines);
  pSeqExpo->setMeasured3dPartitions(m_lPartitions);
  pSeqExpo->setRelevantReadoutsForMeasTime(P.contrasts() * m_RunLoop.getlRelevantReadouts());
  pSeqExpo->setMeasTimePerBreathholdUSec(m_RunLoop.getMeasureTimePerBreathholdUSec());
  // 44. One block per measurement with the mean energy, the pauses between them.
  if (!pSeqExpo->resetAllRFBlockInfos()) {
    SEQ_TRACE_ERROR("%s: pSeqExpo->resetAllRFBlockInfos() failed", kPrepare);
    return NLSStatus(kError);
  }
  const MeasNucleus nucleus(P.txSpec().nucleusInfoArray()[0].nucleus());
  // The failure text is itself the trace format, with kPrepare as its one argument, so a new text
  // needs exactly one %s.
  const auto block = [&](double dDuration_s, double dEnergy_Ws, const char* pszFailure) {
    if (pSeqExpo->addRFBlockInfo(dDuration_s, 1, nucleus, dEnergy_Ws, 1, 0, 0, 0)) return true;
    SEQ_TRACE_ERROR(pszFailure, kPrepare);
    return false;
  };
  if (m_RunLoop.isNoiseMeasurement() &&
      !block(static_cast<double>(m_RunLoop.getNoiseMeasTime()) * 1e-6, 0.0,
             "%s: pSeqExpo->addRFBlockInfo NoiseMeas failed  "))
    return NLSStatus(kError);
  if (P.intro() && !block(static_cast<double>(m_RunLoop.getTokTokTokTime()) * 1e-6, 0.0,
                          "%s: pSeqExpo->addRFBlockInfo TokTokTok failed  "))
    return NLSStatus(kError);
  // A further measurement's time holds the repetition delay before it, which has its own block.
  const double dFurther = T2 - static_cast<double>(P.repetitionDelayTime()[0]) * 1000.0;
  for (long i = 0; i < lMeas; ++i) {
    if (!block((i == 0 ? T1 : dFurther) * 1e-6, E / static_cast<double>(lMeas),
               "%s: pSeqExpo->addRFBlockInfo measurement failed  "))
      return NLSStatus(kError);
    if (i + 1 < lMeas) {
      // Up to 64 measurements use their own pause. With more, the first pause stands for all,
      // which keeps the index inside the entries read elsewhere.
      const long lIndex = lMeas <= 64 ? i : 0;
      // The pause as the loop plays it.
      if (!block(static_cast<double>(P.repetitionDelayTime()[lIndex]) * 0.001, 0.0,
                 "%s: pSeqExpo->addRFBlockInfo pause failed  "))
        return NLSStatus(kError);
    }
  }
  // 45.-48.
  pSeqExpo->setApplicationCard(4);
  pSeqExpo->setApplicationCardName(T == 0 ? "9" : "11");
  pSeqExpo->setNoOfDisplayedAsymmetricEchoes(1);
  pSeqExpo->setAsymmetricEcho(0, m_KESPKernel.getadReadOutAsymUI(0));
  pSeqExpo->setGSWDLookaheadFactor(1.05);
  if (T == 0) {
    pSeqExpo->setVEXAProgramParam(24, pSeqExpo->getVEXAProgramParam(24) | 1);
  } else if (T == 1) {
    // The flags are set or cleared explicitly, so one left from an earlier preparation does not
    // survive, and the other bits of the parameter are kept.
    long l24 = pSeqExpo->getVEXAProgramParam(24);
    l24 = m_bInlineImageFilter ? (l24 | 0x20L) : (l24 & ~0x20L);
    l24 = P.contrasts() == 2 ? (l24 | 0x20000L) : (l24 & ~0x20000L);
    pSeqExpo->setVEXAProgramParam(24, l24);
    pSeqExpo->setVEXAProgramParam(35, 2);
  }
  // The time to the k-space centre is exported for a segment count of 1 only. 2000 raw lines at TR
  // 4000 us plus 160000 us of preparation, without a reference scan or introduction, give 8.16 s.
  if (S == 1) {
    pSeqExpo->displayTimeToKSpaceCenter(true);
    pSeqExpo->setTimeToKSpaceCenter(
        (static_cast<double>(m_RadialReorder.getRawLinesToKSpaceCenter()) * static_cast<double>(TR) +
         static_cast<double>(m_RunLoop.getlDurationPATRefScan()) + static_cast<double>(m_RunLoop.getlPreparingTime()) +
         static_cast<double>(m_RunLoop.getTokTokTokTime())) *
        1e-6);
  } else {
    pSeqExpo->displayTimeToKSpaceCenter(false);
  }
  m_RunLoop.setbSegmentedLinesOrPartitions(bSegmented);
  // 49.
  if (T == 2) {
    if (P.sliceAlignmentMode() == 1) pSeqLim->disableSliceAlignmentSupport();
    pSeqExpo->setVEXAProgramFilename("%ValdrinVexaProgs%\\VexaProgramSelvin3D");
  } else if (lDixon == 1) {
    // Scheme 3 serves the bolus and radial orders, which do not ask the reordering. For the others
    // the value is checked to be 1 to 3 before it is cast to the enumeration.
    long lScheme = 3;
    if (!P.kSpace().bolus() && m_bRadialOrder == 0) {
      lScheme = m_RadialReorder.getBasicScanningScheme();
      if (lScheme < 1 || lScheme > 3) {
        SEQ_TRACE_ERROR("%s: Unknown loop order = %ld  ", kPrepare, lScheme);
        return NLSStatus(kError);
      }
    }
    if (!m_RunLoop.setVexaProgram(pMrProt, pSeqLim, pSeqExpo, m_RunLoop.getDataRateMBytePerSec(pMrProt, pSeqLim, S),
                                  static_cast<SEQ::ReorderingScheme>(lScheme)))
      return direct(m_RunLoop.getNLSStatus());
  } else {
    pSeqExpo->setOnlineFFT(1);
    const long lNavMode = P.NavigatorParam().mode();
    pSeqExpo->setVEXAProgramFilename(lNavMode == 4 || lNavMode == 16 ? "%ValdrinVexaProgs%\\VexaDixon"
                                                                     : "%ValdrinVexaProgs%\\VexaDixonAndJostra");
  }
  // 50.-51.
  lStatus = fPATPrepPost(pMrProt, pSeqLim, pSeqExpo, &m_RadialReorder);
  if (mrfw::isFailure(lStatus)) {
    if (!bBinary) SEQ_TRACE_ERROR("%s: fPATPrepPost failed.", kPrepare);
    return NLSStatus(lStatus);
  }
#ifndef SEQ_REALTIME
  // The tolerance is 1.5 percent of the readout duration, cut to a whole number: 2560 gives 38.4
  // and so 38.
  if ((pSeqLim->getSeqDebugMode().getMask() & 0x1000000u) != 0)
    SeqUT.setAbsTETolerance(static_cast<double>(
        static_cast<long>(static_cast<double>(m_KESPKernel.ADC(0).getDuration()) * 0.015)));
#endif
  // 52.
  if (lDixon != 1) {
    if (P.TOM() != 32) return report("Dixon requires in-/out-of-phase echo times.");
    if (P.contrasts() != 2) return report("Dixon requires two contrasts.");
    if (static_cast<long>(P.readOutMode()) != 1) return report("Dixon requires readout mode monopolar.");
    if (static_cast<long>(P.adjustment().shimMode()) != 2) return report("Dixon requires standard shim.");
    // The two echoes must lie exactly one opposed-phase duration apart, in either order. If that
    // duration is 1230 us, 1230 and 2460 us pass, and 1230 and 2450 us do not.
    if (std::labs(P.te()[1] - P.te()[0]) != getlOpposedPhaseDuration(pMrProt))
      return report("Invalid echo times for Dixon.");
  }
  // 53.
  const int32_t* alTEMin = m_KESPKernel.getalTEMin();
  const int32_t* alTEFill = m_KESPKernel.getalTEFill();
  const long lTRNeeded = m_RunLoop.getlTRneeded();
  // The phase-timed echoes keep their TE; the protocol update raises a TR below what the loop
  // needs, as for free echo times (otherwise the updated protocol would not prepare).
  const auto raiseTR = [&] {
    if (TR >= lTRNeeded) return true;
    if (!bUpdate) return false;
    P.tr()[0] = lTRNeeded;
    return true;
  };
  switch (P.TOM()) {
  case 1:
    if (TR < lTRNeeded) {
      if (!bUpdate) return NLSStatus(kError);
      P.tr()[0] = lTRNeeded;
    }
    break;
  case 2: {
    // The echo may differ from the kernel's minimum by up to 10 us: with a minimum of 2460 us a TE
    // of 2450 us passes and 2449 us does not. A protocol update writes the minimum back instead of
    // refusing.
    const bool bTE0 = std::labs(alTEMin[0] - P.te()[0]) > 10;
    const bool bTE1 = P.contrasts() == 2 && std::labs(alTEMin[1] - P.te()[1]) > 10;
    const bool bTR = TR < lTRNeeded;
    if (bTE0 || bTE1 || bTR) {
      if (!bUpdate) return NLSStatus(kError);
      // Both echoes are corrected, so the protocol shown is one that prepares.
      if (bTE0) P.te()[0] = alTEMin[0];
      if (bTE1) P.te()[1] = alTEMin[1];
      if (bTR) P.tr()[0] = lTRNeeded;
    }
    break;
  }
  case 32:
    if (lDixon == 1) {
      // Minimum plus fill is the echo time as the kernel has timed it, and that is what must be in
      // phase, with no correction even in a protocol update.
      if (!isInPhase(pMrProt, alTEMin[0] + alTEFill[0])) {
        if (!bBinary)
          SEQ_TRACE_ERROR("%s: TE[0] %ld us is not an in-phase echo time (next in phase: %ld us)", kPrepare,
                          static_cast<long>(P.te()[0]), roundUpToNextInPhaseTime(pMrProt, P.te()[0]));
        return NLSStatus(kError);
      }
    } else {
      // The search starts from the kernel's minima and leaves its pair of times in these two
      // variables. The protocol must match both exactly; the update context does not adjust them.
      long lTE0 = alTEMin[0], lTE1 = alTEMin[1];
      if (!findInOpposedPhaseEchoTimes(pMrProt, lTE0, lTE1)) {
        if (!bBinary)
          SEQ_TRACE_ERROR("Echo time not valid for Dixon TE[0] : %ld      TE[1] : %ld", lTE0, lTE1);
        return NLSStatus(kError);
      }
      if (lTE0 != P.te()[0] || lTE1 != P.te()[1]) {
        if (!bBinary)
          SEQ_TRACE_ERROR("%s: Dixon echo times are TE[0] %ld us and TE[1] %ld us", kPrepare, lTE0, lTE1);
        return NLSStatus(kError);
      }
    }
    if (!raiseTR()) return NLSStatus(kError);
    break;
  case 64:
    // Works like the in-phase case, with the opposed phase as the condition.
    if (!isOpposedPhase(pMrProt, alTEMin[0] + alTEFill[0])) {
      if (!bBinary)
        SEQ_TRACE_ERROR("%s: TE[0] %ld us is not an opposed-phase echo time (next opposed phase: %ld us)", kPrepare,
                        static_cast<long>(P.te()[0]), roundUpToNextOpposedPhaseTime(pMrProt, P.te()[0]));
      return NLSStatus(kError);
    }
    if (!raiseTR()) return NLSStatus(kError);
    break;
  default:
    SEQ_TRACE_ERROR("%s: Undefined TOM mode = %d  ", kPrepare, static_cast<int>(P.TOM()));
    return NLSStatus(kError);
  }
  // 54.
  m_bPrepared = true;
  // The status here is the one fPATPrepPost returned, which is not a failure, so the caller should
  // test for success or failure and not compare with kSuccess.
  return NLSStatus(lStatus);
}
