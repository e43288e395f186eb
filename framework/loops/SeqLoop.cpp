#include "loops/SeqLoop.h"

SeqLoop::SeqLoop() = default;
SeqLoop::~SeqLoop() = default;
bool SeqLoop::prep(MrProt*, SeqLim*, SeqExpo*) { return true; }
bool SeqLoop::run_new(SEQRunKernelFn, MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*, sREADOUT*) { return true; }
bool SeqLoop::check(SEQRunKernelFn, MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*, sREADOUT*) {
  m_aCheckPairs.clear();
  return true;
}
bool SeqLoop::TrTiFillTimes(MrProt*, SeqLim*, SeqExpo*, long, long, long, long, long, long, long* pl) {
  if (pl) *pl = 0;
  return true;
}
double SeqLoop::getMeasurementTimeUsec(MrProt*, SeqLim*, MeasCounter) { return 0.0; }
void SeqLoop::setdMeasureTimeUsec(double d, MeasCounter k) { m_adMeasureTimeOverride_us[k.isFirst() ? 0 : 1] = d; }
double SeqLoop::getTotalMeasTimeUsec(MrProt*, SeqLim*) { return 0.0; }
long SeqLoop::getKernelRequestsPerMeasurement(SeqLim* l, long n) { return calcKernelRequestsPerMeasurement(l, n); }
long SeqLoop::calcKernelRequestsPerMeasurement(SeqLim*, long n) { return n; }
double SeqLoop::getEnergyPerTR_Ws() const { return 0.0; }
double SeqLoop::getDataRateMBytePerSec(MrProt*, SeqLim*, long) { return 0.0; }
bool SeqLoop::setVexaProgram(MrProt*, SeqLim*, SeqExpo*, double, SEQ::ReorderingScheme) { return true; }
bool SeqLoop::calcFillTimes(MrProt*, SeqLim*, SeqExpo*) { return true; }
bool SeqLoop::adaptSLICE_POS(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*, long) { return true; }
bool SeqLoop::runRepetitionLoop(MrProt*, SeqLim*, SeqExpo*) { return true; }
bool SeqLoop::runConcatenationLoop(MrProt*, SeqLim*, SeqExpo*) { return true; }
bool SeqLoop::runPreparingScans(MrProt*, SeqLim*, SeqExpo*) { return true; }
bool SeqLoop::runPhaseCorrectionScans(MrProt*, SeqLim*, SeqExpo*) { return true; }
bool SeqLoop::runInnerSliceLoop(MrProt*, SeqLim*, SeqExpo*, long) { return true; }
bool SeqLoop::runOuterSliceLoop(MrProt*, SeqLim*, SeqExpo*, long, long, long) { return true; }
bool SeqLoop::runCallPeriod(MrProt*, SeqLim*, SeqExpo*, long, long, long, long) { return true; }
bool SeqLoop::runKernel(MrProt*, SeqLim*, SeqExpo*, long, long, long, long) { return true; }
bool SeqLoop::runTrigHaltAndTrigDelay(MrProt*, SeqLim*, SeqExpo*) { return true; }
bool SeqLoop::RunInnerLoops(MrProt*, SeqLim*, SeqExpo*) { return true; }
long SeqLoop::calcPreparingScans(MrProt*, SeqLim*) { return 0; }
long SeqLoop::calcTrigHaltDuration(MrProt*, SeqLim*) { return 0; }
bool SeqLoop::prepLoopBlocks(MrProt*, SeqLim*, SeqExpo*) { return true; }
bool SeqLoop::runLoopBlocks(MrProt*, SeqLim*, SeqExpo*, long) { return true; }
bool SeqLoop::performStandardECG(MrProt*, SeqLim*) { return false; }
bool SeqLoop::insertTRFillEnd(long) { return true; }
bool SeqLoop::runPATRefScanLoop(MrProt*, SeqLim*, SeqExpo*) { return true; }
bool SeqLoop::receive(SeqLim*, SeqExpo*, SEQData&) { ++m_lReceived; return true; }
bool SeqLoop::setPairsOfLinesPartitionToCheck(long l, long p) {
  m_aCheckPairs.push_back({l, p});
  return true;
}
bool SeqLoop::setlinesToCheck(long) { return true; }
bool SeqLoop::setlineNoToCheck(long, long) { return true; }
bool SeqLoop::setpartitionsToCheck(long) { return true; }
bool SeqLoop::setparNoToCheck(long, long) { return true; }
NLS_STATUS SeqLoop::ct_try_prot(const MrProt*, bool) { return mrfw::kInternalSuccess; }
NLS_STATUS SeqLoop::ct_exportRFBlocks(MrProt*, SeqLim*, SeqExpo*, double) { return mrfw::kInternalSuccess; }
bool SeqLoop::prepSLICE_POS(sSLICE_POS*, MrProt*, SeqLim*, SeqExpo*, double, double, sREADOUT*) { return true; }
void SeqLoop::ShowEvent(const char*) const {}
long SeqLoop::getlTRFillInConcat(long) const { return m_lTRFill; }
long SeqLoop::getlAddedTimePerKernel_us() const { return 0; }
long SeqLoop::getlPhaseCorrectionScans() const { return 0; }
