#include "sbb/SeqBuildBlockSpoilGrad.h"

SeqBuildBlockSpoilGrad::SeqBuildBlockSpoilGrad(SBBList* p) : SeqBuildBlock(p) {}
SeqBuildBlockSpoilGrad::~SeqBuildBlockSpoilGrad() = default;
bool SeqBuildBlockSpoilGrad::prep(MrProt*, SeqLim*, SeqExpo*) { setPrepared(); return true; }
bool SeqBuildBlockSpoilGrad::run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) { return true; }
void SeqBuildBlockSpoilGrad::setMoments(double r, double p, double s) { resetMoments(); setMomentsConstant(r, p, s); }
void SeqBuildBlockSpoilGrad::setMomentsConstant(double r, double p, double s) { m_adConst[0] = r; m_adConst[1] = p; m_adConst[2] = s; }
void SeqBuildBlockSpoilGrad::setMomentsFor10mm(double r, double p, double s) { m_adFor10mm[0] = r; m_adFor10mm[1] = p; m_adFor10mm[2] = s; }
void SeqBuildBlockSpoilGrad::resetMoments() { for (int i = 0; i < 3; ++i) m_adConst[i] = m_adFor10mm[i] = 0.0; }
double SeqBuildBlockSpoilGrad::getMoment(int i) const { return i >= 0 && i < 3 ? m_adMoment[i] : 0.0; }
void SeqBuildBlockSpoilGrad::setDuration(long v) { m_lDuration_us = v; }
