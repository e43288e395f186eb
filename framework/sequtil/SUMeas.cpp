#include "sequtil/SUMeas.h"

NLS_STATUS fSUVerifyRFSpoil(MrProt*, SeqLim*, long, long, double*, double*, double*, double*, double*, double*,
                            double*, double*, double*, double*) {
  return mrfw::kInternalSuccess;
}
long fSURxGainCode(MrProt*, SeqLim*, long, long) { return 0; }
NLS_STATUS fSUSetSequenceString(const char*, MrProt*, SeqExpo*) { return mrfw::kInternalSuccess; }
double fSUGetEstimatedMeasTimeUsec(MrProt*, SeqExpo*, long, double) { return 0.0; }
