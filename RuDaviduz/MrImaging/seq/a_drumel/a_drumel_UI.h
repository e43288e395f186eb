#pragma once
// drumel's protocol-card handlers (host build): conflict solving through the framework's solvers,
// the number of cardiac phases recalculated after every change of a parameter that moves it, and
// the TR range.
#ifndef SEQ_REALTIME
#include "uilink/MrUILink.h"

#include <vector>

class SeqLim;

// Installs the handlers on the framework's parameters (a parameter that is not found keeps its
// own) and calls fStdImagingInitPost at its place among them.
void drumelRegisterUIHandlers(SeqLim* pSeqLim);

// The phases that fit the scan window of signal 1 behind its trigger delay:
// trunc((window - delay) / TR); 0 for a TR below 1 us.
long drumelPhasesInScanWindow(long lScanWindow_ms, long lTriggerDelay_us, long lTR_us);

// The TR range of the card at TR index lIndex (ms): the limits' minimum up to 5000 ms in the
// limits' steps; false for a step that is not positive.
bool drumelTRRange(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rVerify,
                   long lIndex);
#endif
