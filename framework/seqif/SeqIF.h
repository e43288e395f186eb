#pragma once
// The sequence interface of class-style sequences. The virtual operations keep this order in both
// builds: destructor, initialize, prepare, check, run, receive, deliver, convProt. The real-time
// build has no protocol conversion, but the convProt slot stays with its default body.
#include "common/NLSStatus.h"
#include "seqif/SEQCheckMode.h"

class MrProt;
class SeqLim;
class SeqExpo;
class SEQData;

class SeqIF {
public:
  SeqIF() = default;
  SeqIF(const SeqIF&) = delete;
  SeqIF& operator=(const SeqIF&) = delete;
  virtual ~SeqIF() = default;

  virtual NLSStatus initialize(SeqLim* pSeqLim) = 0;
  virtual NLSStatus prepare(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) = 0;
  virtual NLSStatus check(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQCheckMode* pCheckMode) = 0;
  virtual NLSStatus run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) = 0;
  // Defaults: nothing to do, internal success.
  virtual NLSStatus receive(SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQData& rData);
  virtual NLSStatus deliver(SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQData& rData);
  virtual NLSStatus convProt(const MrProt& rOldProt, MrProt& rNewProt);
};
