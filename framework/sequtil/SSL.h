#pragma once
// Sequence support library: receiver gain.
#include "common/NLSStatus.h"

class MrProt;
class SeqLim;

// Writes the gain code (0 low, 1 high) into the protocol's receiver gain word; 0x28140001, or
// 0xEE14000D for another code or a null protocol.
NLS_STATUS fSSLSetRxGain(long lGainCode, MrProt* pMrProt, SeqLim* pSeqLim);
