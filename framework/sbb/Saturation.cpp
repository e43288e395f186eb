#include "sbb/Saturation.h"

namespace mrfw::sbb {
double GaussPulse::shapeSample(long) const { return 1.0; }
PreparationBlock::PreparationBlock(SBBList* p) : SeqBuildBlock(p) {}
PreparationBlock::~PreparationBlock() = default;
bool PreparationBlock::prep(MrProt*, SeqLim*, SeqExpo*) { setPrepared(); return true; }
bool PreparationBlock::run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) { return true; }
TagBlock::TagBlock(SBBList* p, bool b) : PreparationBlock(p), m_bGrid(b) {}
TagBlock::~TagBlock() = default;
bool TagBlock::prepEvents(MrProt*, SeqLim*, SeqExpo*) { return true; }
} // namespace mrfw::sbb

SeqBuildBlockRSat::SeqBuildBlockRSat(SBBList* p) : PreparationBlock(p) {}
SeqBuildBlockRSat::~SeqBuildBlockRSat() = default;
bool SeqBuildBlockRSat::isOn(const MrProt*) const { return false; }
bool SeqBuildBlockRSat::prepEvents(MrProt*, SeqLim*, SeqExpo*) { return true; }
SeqBuildBlockCSat::SeqBuildBlockCSat(SBBList* p) : PreparationBlock(p) {}
SeqBuildBlockCSat::~SeqBuildBlockCSat() = default;
bool SeqBuildBlockCSat::isOn(const MrProt*) const { return false; }
bool SeqBuildBlockCSat::prepEvents(MrProt*, SeqLim*, SeqExpo*) { return true; }
SeqBuildBlockMSat::SeqBuildBlockMSat(SBBList* p) : PreparationBlock(p) {}
SeqBuildBlockMSat::~SeqBuildBlockMSat() = default;
bool SeqBuildBlockMSat::isOn(const MrProt*) const { return false; }
bool SeqBuildBlockMSat::prepEvents(MrProt*, SeqLim*, SeqExpo*) { return true; }
SeqBuildBlockTSat::SeqBuildBlockTSat(SBBList* p) : PreparationBlock(p) {}
SeqBuildBlockTSat::~SeqBuildBlockTSat() = default;
bool SeqBuildBlockTSat::isOn(const MrProt*) const { return false; }
bool SeqBuildBlockTSat::prepEvents(MrProt*, SeqLim*, SeqExpo*) { return true; }
SeqBuildBlockLineTag::SeqBuildBlockLineTag(SBBList* p) : TagBlock(p, false) {}
bool SeqBuildBlockLineTag::isOn(const MrProt*) const { return false; }
double SeqBuildBlockLineTag::distance(const MrProt*) const { return 10.0; }
SeqBuildBlockGridTag::SeqBuildBlockGridTag(SBBList* p) : TagBlock(p, true) {}
bool SeqBuildBlockGridTag::isOn(const MrProt*) const { return false; }
double SeqBuildBlockGridTag::distance(const MrProt*) const { return 10.0; }
