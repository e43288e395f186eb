#include "loops/SLFB.h"

SLFB::SLFB() = default;
SLFB::~SLFB() = default;
bool SLFB::init(SeqLim* pSeqLim) { return SeqLoopBH::init(pSeqLim); }
