#pragma once
// Fill runs: waits played as their own blocks on the run clock.
#include "common/NLSStatus.h"

class MrProt;
class SeqLim;
class SeqExpo;
class SeqBuildBlock;

// An empty block of lFill_us (0: nothing); negative 0xE8250004, off the 10 us raster 0xE8250003.
NLS_STATUS fSBBFillTimeRun(long lFill_us);
// A fill of lFill1_us (empty block) followed by a trigger wait of lFill2_us; the block argument
// names the caller and may be null.
NLS_STATUS fSBBECGFillTimeRun(SeqBuildBlock* pSBB, long lFill1_us, long lFill2_us);
// A wait of the protocol's repetition delay [lRepetition] (ms); non-zero on success.
long fSBBMeasRepetDelaysRun(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lRepetition);
