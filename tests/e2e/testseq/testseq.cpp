// A tiny sequence for the drivers' end-to-end tests: C entry points, one readout trapezoid with one
// ADC per kernel, one kernel per phase-encoding line, its own loop over the lines.
//
// Built as every sequence is (host plug-in, real-time object, measurement driver). Compile-time
// switches make the other forms:
//   TESTSEQ_CLASS           a class-style sequence: fSEQCreateInstance returns a SeqIF object (its
//                           receive is the interface's default)
//   TESTSEQ_NULL_INSTANCE   with TESTSEQ_CLASS: the factory returns no object
//   TESTSEQ_NO_PREP         the C entry points lack fSEQPrep
//
// Init traces the debug mask, the environment variable TESTSEQ_TRACE and (host) the registry
// DWORD HKEY_LOCAL_MACHINE\SOFTWARE\TestSeq\Level when they are set; Prep traces a non-zero call
// context. Prep fails with 0xEE14000D and the trace "TR too short" when the kernel does not fit in TR
// (in the binary search it also writes "testseq: TR too short in the search" to standard output); the
// WIP value alFree[0] = 1 makes Check fail, alFree[1] = 1 makes one kernel of Run break the
// gradient raster (a 5 us ramp), so the recorder rejects its block; alFree[2] = 1 makes Prep throw
// (2: an allocation failure);
// alFree[3] = 1 makes Run go on past a rejected block and succeed (a sequence that ignores it).
#include "common/Raster.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "os/Env.h"
#include "protocol/MrProt.h"
#include "rt/RTFunctions.h"
#include "rt/SEQData.h"
#include "rt/sGRAD_PULSE.h"
#include "rt/sREADOUT.h"
#include "rt/sROT_MATRIX.h"
#include "seqif/EntryPoints.h"
#include "seqif/SeqIF.h"
#include "trace/SeqTrace.h"

#include <cstdio>
#include <new>
#include <stdexcept>
#ifndef SEQ_REALTIME
#include "os/Registry.h"
#endif

namespace {

sGRAD_PULSE_RO g_ReadGrad("TestRO");
sREADOUT g_ADC("TestADC");
long g_lLines = 0;
long g_lTR_us = 0;

constexpr long kRamp_us = 200;
constexpr double kReadAmpl_mT_m = 5.0;

// One kernel: the readout trapezoid with the ADC on its flat top, then TR ends the block.
NLS_STATUS playKernel(long lLine, bool bBreakRaster) {
  sROT_MATRIX rot;
  NLS_STATUS s = fRTEBInit(&rot);
  if (mrfw::isFailure(s)) {
    return s;
  }
  g_ADC.Mdh().setLineCounter(static_cast<uint16_t>(lLine));
  sGRAD_PULSE_RO grad = g_ReadGrad;
  if (bBreakRaster) {
    grad.set(kRamp_us + 5, grad.getDuration() + 5, kRamp_us + 5, grad.getAmplitude());
  }
  fRTEI(0, nullptr, nullptr, nullptr, nullptr, &grad, nullptr, nullptr);
  fRTEI(kRamp_us, nullptr, nullptr, &g_ADC, nullptr, nullptr, nullptr, nullptr);
  fRTEI(g_lTR_us, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return fRTEBFinish();
}

NLS_STATUS testInit(SeqLim* pSeqLim) {
  pSeqLim->setMyOrigFilename("testseq");
  pSeqLim->setSequenceHintText("Test sequence of the drivers: one readout per line");
  pSeqLim->setContrasts(1, 1, 1, 1);
  pSeqLim->setTE(0, 1000, 100000, 10, 4000);
  pSeqLim->setTR(0, 1000, 1000000, 10, 20000);
  pSeqLim->setBaseResolution(64, 512, 2, 128);
  pSeqLim->setPELines(1, 512, 1, 16);
  pSeqLim->setSlices(1, 1, 1, 1);
  if (const uint32_t mask = pSeqLim->getSeqDebugMode().getMask(); mask != 0) {
    SEQ_TRACE_INFO("debug mask 0x%lx", static_cast<unsigned long>(mask));
  }
  if (const char* env = mrfw::os::getEnv("TESTSEQ_TRACE"); env != nullptr) {
    SEQ_TRACE_INFO("environment TESTSEQ_TRACE=%s", env);
  }
#ifndef SEQ_REALTIME
  HKEY key = nullptr;
  if (regOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\TestSeq", REG_READ, &key) == REG_OK) {
    uint32_t level = 0;
    unsigned long type = 0, size = sizeof level;
    if (regQueryValue(key, "Level", &type, &level, &size) == REG_OK && type == REG_DWORD &&
        size == sizeof level) {
      SEQ_TRACE_INFO("registry Level %lu", static_cast<unsigned long>(level));
    }
    regCloseKey(key);
  }
#endif
  return SEQU_NORMAL;
}

[[maybe_unused]] NLS_STATUS testPrep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (pSeqLim->mrfw_context() != 0) {
    SEQ_TRACE_INFO("context 0x%lx", static_cast<unsigned long>(pSeqLim->mrfw_context()));
  }
  if (pMrProt->wipMemBlock().alFree()[2] == 1) {
    throw std::runtime_error("preparation aborted by WIP switch");
  }
  if (pMrProt->wipMemBlock().alFree()[2] == 2) {
    throw std::bad_alloc();
  }
  const long lColumns = pMrProt->kSpace().baseResolution() * 2;
  const long lDwell_ns = pMrProt->rxSpec().effDwellTime()[0];
  NLS_STATUS s = g_ADC.prep(lColumns, lDwell_ns);
  if (mrfw::isFailure(s)) {
    SEQ_TRACE_ERROR("readout preparation failed: 0x%lx", static_cast<unsigned long>(s));
    return s;
  }
  const long lFlat_us = mrfw::R10(static_cast<long>(g_ADC.getRoundedDuration(1)));
  g_ReadGrad.setAxis(SEQ::AXIS_READOUT);
  if (!g_ReadGrad.prepAmplitude(kRamp_us, kRamp_us + lFlat_us, kRamp_us, kReadAmpl_mT_m)) {
    return g_ReadGrad.getNLSStatus();
  }
  const long lKernel_us = g_ReadGrad.getTotalTime();
  g_lTR_us = pMrProt->tr()[0];
  if (g_lTR_us < lKernel_us) {
    SEQ_TRACE_ERROR("TR too short: %ld us < %ld us", g_lTR_us, lKernel_us);
    // An operator line on standard output in the host's binary search too, as some sequences write.
    if ((pSeqLim->mrfw_context() & 0x1u) != 0) std::printf("testseq: TR too short in the search\n");
    return SEQU_ERROR;
  }
  g_lLines = pMrProt->kSpace().phaseEncodingLines() > 0 ? pMrProt->kSpace().phaseEncodingLines() : 1;
  pSeqExpo->setMeasureTimeUsec(static_cast<double>(g_lLines * g_lTR_us));
  pSeqExpo->setTotalMeasureTimeUsec(static_cast<double>(g_lLines * g_lTR_us));
  pSeqExpo->setRFEnergyInSequence_Ws(0.0);
  pSeqExpo->setRelevantReadoutsForMeasTime(g_lLines);
  pSeqExpo->setVEXAProgramFilename("%SiteProgs%\\TestRecon");
  return SEQU_NORMAL;
}

NLS_STATUS testCheck(MrProt* pMrProt) {
  if (pMrProt->wipMemBlock().alFree()[0] == 1) {
    SEQ_TRACE_ERROR("check refused by WIP switch");
    return SEQU_ERROR;
  }
  // First and last line.
  for (long lLine : {0L, g_lLines - 1}) {
    NLS_STATUS s = playKernel(lLine, false);
    if (mrfw::isFailure(s)) {
      return s;
    }
  }
  return SEQU_NORMAL;
}

NLS_STATUS testRun(MrProt* pMrProt) {
  const bool bBreak = pMrProt->wipMemBlock().alFree()[1] == 1;
  const bool bIgnoreFinish = pMrProt->wipMemBlock().alFree()[3] == 1;
  for (long lLine = 0; lLine < g_lLines; ++lLine) {
    NLS_STATUS s = playKernel(lLine, bBreak && lLine == g_lLines / 2);
    if (mrfw::isFailure(s) && !bIgnoreFinish) {
      SEQ_TRACE_ERROR("kernel of line %ld failed: 0x%lx", lLine, static_cast<unsigned long>(s));
      return s;
    }
  }
  return SEQU_NORMAL;
}

#ifndef SEQ_REALTIME
// Stored protocols before 21700000 kept TR per line; this software keeps TR per kernel (the same
// here), so conversion only says what it converted.
NLS_STATUS testConvProt(const MrProt& rOldProt, MrProt& rNewProt) {
  SEQ_TRACE_INFO("converted from version %ld", rOldProt.getConvFromVersion());
  rNewProt.setConvFromVersion(mrfw::kProtocolVersion);
  return SEQU_INTERNAL_OK;
}
#endif

} // namespace

#ifdef TESTSEQ_CLASS

namespace {

class TestSeq : public SeqIF {
public:
  NLSStatus initialize(SeqLim* pSeqLim) override { return testInit(pSeqLim); }
  NLSStatus prepare(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override {
    return testPrep(pMrProt, pSeqLim, pSeqExpo);
  }
  NLSStatus check(MrProt* pMrProt, SeqLim*, SeqExpo*, SEQCheckMode*) override { return testCheck(pMrProt); }
  NLSStatus run(MrProt* pMrProt, SeqLim*, SeqExpo*) override { return testRun(pMrProt); }
#ifndef SEQ_REALTIME
  NLSStatus convProt(const MrProt& rOldProt, MrProt& rNewProt) override {
    return testConvProt(rOldProt, rNewProt);
  }
#endif
};

} // namespace

SeqIF* fSEQCreateInstance() {
#ifdef TESTSEQ_NULL_INSTANCE
  return nullptr;
#else
  return new (std::nothrow) TestSeq;
#endif
}

#else

NLS_STATUS fSEQInit(SeqLim* pSeqLim) { return testInit(pSeqLim); }
#ifndef TESTSEQ_NO_PREP
NLS_STATUS fSEQPrep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  return testPrep(pMrProt, pSeqLim, pSeqExpo);
}
#endif
NLS_STATUS fSEQCheck(MrProt* pMrProt, SeqLim*, SeqExpo*, SEQCheckMode*) { return testCheck(pMrProt); }
NLS_STATUS fSEQRun(MrProt* pMrProt, SeqLim*, SeqExpo*) { return testRun(pMrProt); }
NLS_STATUS fSEQReceive(SeqLim*, SeqExpo*, SEQData&) { return SEQU_NORMAL; }
#ifndef SEQ_REALTIME
NLS_STATUS fSEQConvProt(const MrProt& rOldProt, MrProt& rNewProt) { return testConvProt(rOldProt, rNewProt); }
#endif

#endif
