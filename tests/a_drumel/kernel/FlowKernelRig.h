#pragma once
// drumel's flow kernels set up the way the sequence drives them: a protocol (2D or 3D, 64 lines,
// base resolution 128), limits, export record, calculation limits and the first slice position;
// the kernel configured from a small case record, reordered and prepared; one kernel request per
// run for a loop line and partition. The checks read the recorded event blocks.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "RuDaviduz/MrImaging/seq/a_drumel/SBBKESPFCKernel.h"
#include "config/MeasNucleus.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sSLICE_POS.h"
#include "sbb/KernelCalculationLimits.h"
#include "trace/mrfw/TraceCapture.h"

namespace drumeltest {

using mrfw::rt::Axis;
using mrfw::rt::EventKind;
using mrfw::rt::ScopedRecorder;

constexpr long kLines = 64;
constexpr long kPartitions3D = 16;
constexpr long kBase = 128;
constexpr double kFOV_mm = 160.0;
constexpr long kSecondEchoDelay_us = 6000; // TE of contrast 2 after TE of contrast 1

struct Case {
  const char* name = "";
  long dimension = 2;      // 2 = 2D, 4 = 3D
  long segments = 1;
  long prepScans = 0;
  long passes = 1;         // velocity passes
  long contrasts = 1;
  bool flowCompPhase = false;
  long pulseType = 2;
  long te_us = 0;          // 0: the shortest TE the kernel accepts
  double fov_mm = kFOV_mm; // readout and phase field of view
};

class Rig {
public:
  explicit Rig(const Case& rCase) : c(rCase) {
    prot.kSpace().baseResolution(kBase);
    prot.kSpace().dimension(static_cast<SEQ::Dimension>(c.dimension));
    prot.kSpace().phaseEncodingLines(kLines);
    prot.sliceSeries().aAt(0).readoutFOV(c.fov_mm);
    prot.sliceSeries().aAt(0).phaseFOV(c.fov_mm);
    if (c.dimension == 4) {
      prot.kSpace().partitions(kPartitions3D);
      prot.sliceSeries().aAt(0).thickness(32.0);
    }
    prot.fastImaging().segments(c.segments);
    prot.fastImaging().RFSpoiling(1);
    prot.contrasts(c.contrasts);
    prot.flipAngle(20.0);
    prot.txSpec().rfPulseType(c.pulseType);
    for (long k = 0; k < 2; ++k) prot.rxSpec().effDwellTime()[k] = 5000; // 1280 us readouts
    for (long k = 0; k < 128; ++k) prot.te()[k] = 0;
    prot.tr()[0] = 100000;
    slc.prep(&prot, &lim, prot.sliceSeries().aAt(0), 0);
  }

  // The switches of the case, the reordering (sets the lines to measure) and the preparation.
  template <class K> bool prepare(K& k, long te_us) {
    configure(k);
    prot.te()[0] = te_us;
    prot.te()[1] = te_us + kSecondEchoDelay_us;
    return k.reorder(&prot, &lim, &expo) && k.prep(&prot, &lim, &expo);
  }
  template <class K> void configure(K& k) {
    k.setPointerToCalculationLimits(&calcLimits);
    k.setSegments(c.segments);
    k.setPrepScans(c.prepScans);
    k.setNoOfVenc(c.passes);
    k.setContrasts(c.contrasts);
    k.setAsymmetry(0.5, &prot);
    k.setADCOSFactor(lim.getReadoutOSFactor());
    k.setNeedFlowCompCalculation(true);
    k.setbFlowCompPhase(c.flowCompPhase);
  }
  // The case's switches and the reordering, without preparing.
  template <class K> bool configureAndReorder(K& k) {
    configure(k);
    return k.reorder(&prot, &lim, &expo);
  }
  // The shortest TE (10 us steps) that prepares, or -1; with te_us in the case, that TE.
  template <class K> long prepareAtShortestTE(K& k) {
    if (c.te_us > 0) return prepare(k, c.te_us) ? c.te_us : -1;
    for (long te = 1000; te <= 30000; te += 10)
      if (prepare(k, te)) return te;
    return -1;
  }
  // One kernel request for a loop line and partition.
  template <class K> bool request(K& k, long lLoopLine, long lPartition = 0) {
    k.setLineCounter(lLoopLine);
    k.setPartitionCounter(lPartition);
    k.setSliceCounter(0);
    k.setKernelMode(1);
    return k.run(&prot, &lim, &expo, &slc);
  }

  double larmorHz() const { return MeasNucleus("1H").getLarmorConstHz(); }

  Case c;
  MrProt prot;
  SeqLim lim;
  SeqExpo expo;
  KernelCalculationLimits calcLimits;
  sSLICE_POS slc;
};

// The events of a block with a given ident.
inline std::vector<mrfw::rt::EventRecord> eventsNamed(const mrfw::rt::BlockView& b, const char* ident) {
  std::vector<mrfw::rt::EventRecord> out;
  for (const auto& e : b.events())
    if (std::string(e.identText()) == ident) out.push_back(e);
  return out;
}

// Block-time RF centre of the block's excitation pulse (the first RF event), or -1.
inline double rfCentreInBlock(const mrfw::rt::BlockView& b) {
  for (const auto& e : b.events())
    if (e.kind == mrfw::rt::EventKind::RF) return e.time_us + e.rf.asymmetry * e.rf.duration_us;
  return -1.0;
}

// Block-time echo of readout n of the block: start + centre column x dwell, or -1.
inline double echoInBlock(const mrfw::rt::BlockView& b, int n = 0) {
  for (const auto& e : b.events())
    if (e.kind == mrfw::rt::EventKind::Readout && n-- == 0) return e.time_us + e.adc.centreColumn * e.adc.dwell_ns / 1000.0;
  return -1.0;
}

// The text reached the trace service: MrTrace in the host build, fTracePut in the real-time build.
inline bool traced(const mrfw::trace::Capture& cap, const std::string& text) {
  for (auto sink : {mrfw::trace::Sink::MrTrace, mrfw::trace::Sink::TracePut})
    for (const auto& t : cap.texts(sink))
      if (t.find(text) != std::string::npos) return true;
  return false;
}

// The readouts of a run in the order they played.
inline std::vector<mrfw::rt::ReadoutView> sortedReadouts(const mrfw::rt::RunView& run) {
  auto adcs = run.readouts();
  std::sort(adcs.begin(), adcs.end(), [](const auto& a, const auto& b) { return a.start_us < b.start_us; });
  return adcs;
}

} // namespace drumeltest
