#include "sbb/FillRuns.h"

NLS_STATUS fSBBFillTimeRun(long) { return mrfw::kInternalSuccess; }
NLS_STATUS fSBBECGFillTimeRun(SeqBuildBlock*, long, long) { return mrfw::kInternalSuccess; }
long fSBBMeasRepetDelaysRun(MrProt*, SeqLim*, SeqExpo*, long) { return 1; }
