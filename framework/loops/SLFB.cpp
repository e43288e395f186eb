/*
 * Passes preparation through to the base loop and vouches, by exact type, that SLFB replaces no
 * step.
 */
#include "loops/SLFB.h"

#include <typeinfo>

SLFB::SLFB() = default;
SLFB::~SLFB() = default;
bool SLFB::init(SeqLim* pSeqLim) { return SeqLoopBH::init(pSeqLim); }
bool SLFB::dryWalkStepsAreTheFrameworks() const { return typeid(*this) == typeid(SLFB); }
