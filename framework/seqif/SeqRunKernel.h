#pragma once
// Second interface of a class-style sequence: the loop reaches the kernel through runKernel, once
// per kernel request, with the kernel mode, slice, partition and line.
#include "common/NLSStatus.h"

class MrProt;
class SeqLim;
class SeqExpo;

class SeqRunKernel {
public:
  virtual ~SeqRunKernel() = default;
  virtual NLS_STATUS runKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode,
                               long lSlice, long lPartition, long lLine) = 0;
};
