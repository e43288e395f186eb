#pragma once
// The C entry points of a sequence plug-in and its real-time object, their pointer types for the
// drivers, and SEQ_EXPORT for the symbols a plug-in exports (plug-ins build with hidden visibility).
// Declaring an entry point here also exports its definition in the plug-in.
#include "common/NLSStatus.h"
#include "seqif/SEQCheckMode.h"

class MrProt;
class SeqLim;
class SeqExpo;
class SEQData;
class SeqIF;

#define SEQ_EXPORT __attribute__((visibility("default")))

extern "C" {
SEQ_EXPORT NLS_STATUS fSEQInit(SeqLim* pSeqLim);
SEQ_EXPORT NLS_STATUS fSEQPrep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
SEQ_EXPORT NLS_STATUS fSEQCheck(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQCheckMode* pCheckMode);
SEQ_EXPORT NLS_STATUS fSEQRun(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
SEQ_EXPORT NLS_STATUS fSEQReceive(SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQData& rData);
#ifndef SEQ_REALTIME
SEQ_EXPORT NLS_STATUS fSEQConvProt(const MrProt& rOldProt, MrProt& rNewProt);
#endif
// Factory of class-style sequences: a new sequence object, null when allocation fails.
SEQ_EXPORT SeqIF* fSEQCreateInstance();
}

// Kernel callback that the loop calls once per kernel request (C-entry sequences).
using SEQRunKernelFn = NLS_STATUS (*)(MrProt*, SeqLim*, SeqExpo*, long lKernelMode, long lSlice,
                                      long lPartition, long lLine);

namespace mrfw {

using SeqInitFn = NLS_STATUS (*)(SeqLim*);
using SeqPrepFn = NLS_STATUS (*)(MrProt*, SeqLim*, SeqExpo*);
using SeqCheckFn = NLS_STATUS (*)(MrProt*, SeqLim*, SeqExpo*, SEQCheckMode*);
using SeqRunFn = NLS_STATUS (*)(MrProt*, SeqLim*, SeqExpo*);
using SeqReceiveFn = NLS_STATUS (*)(SeqLim*, SeqExpo*, SEQData&);
using SeqConvProtFn = NLS_STATUS (*)(const MrProt&, MrProt&);
using SeqCreateInstanceFn = SeqIF* (*)();

// The C entry points of one loaded sequence; optional ones may be null.
struct SeqEntryPoints {
  SeqInitFn init = nullptr;
  SeqPrepFn prep = nullptr;
  SeqCheckFn check = nullptr;
  SeqRunFn run = nullptr;
  SeqReceiveFn receive = nullptr;
  SeqConvProtFn convProt = nullptr; // host plug-ins only
};

} // namespace mrfw
