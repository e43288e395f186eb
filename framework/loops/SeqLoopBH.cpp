#include "loops/SeqLoopBH.h"

SeqLoopBH::SeqLoopBH() = default;
SeqLoopBH::~SeqLoopBH() = default;
bool SeqLoopBH::init(SeqLim*) { m_bInitialized = true; return true; }
bool SeqLoopBH::init(MrProt*, SeqLim*, SeqExpo*) { return true; }
bool SeqLoopBH::adaptRSatPos(SeqBuildBlockRSat*, long) { return true; }
bool SeqLoopBH::setVexaProgram(MrProt*, SeqLim*, SeqExpo*, double, SEQ::ReorderingScheme, const char*) { return true; }
long SeqLoopBH::getNoOfBreathHolds(MrProt*, SeqLim*) { return 1; }
long SeqLoopBH::getBreathHoldPause_us() const { return 0; }
bool SeqLoopBH::isRespTriggered(const MrProt*) const { return false; }
bool SeqLoopBH::isBreathHold(const MrProt*) const { return false; }
double SeqLoopBH::getTotalMeasTimeUsec(MrProt* p, SeqLim* l) { return SeqLoop::getTotalMeasTimeUsec(p, l); }
bool SeqLoopBH::convProt(const MrProt&, MrProt&) { return true; }
