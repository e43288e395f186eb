#pragma once
// Parallel-imaging module Tamrix: the free functions that every sequence compiles.
//   fPATSetDefaultSeqLim        default parallel-imaging limits (called from the initialisation)
//   fPATPrepPost                parallel-imaging checks and results, last step of a preparation
//   PATInitializeReorderMethod  reorder-initialisation hook of the file-static handlers
//   UIHandlersPAT / myUIHandlersPAT
//                               protocol-card handlers replaced by the parallel-imaging handlers,
//                               with the reordering they search against (host build)
#include "common/NLSStatus.h"

class MrProt;
class SeqLim;
class SeqExpo;
class ReorderInfo;

#ifndef SEQ_REALTIME
template <class T> class MrUILinkLimited;
template <class T> class MrUILinkSelection;
template <class T> struct MrLimit;
#include <cstdint>
#include <vector>
class MrUILinkBase;
#endif

namespace Tamrix {
// Registry key of the acceleration maxima (below HKEY_LOCAL_MACHINE).
inline constexpr const char* kPATRegistryKey = "SOFTWARE\\Valdrin\\Orrelin4\\Config\\Modality\\Sequence\\PAT";
inline constexpr long kDefaultMaxAccel = 8;
inline constexpr long kDefaultMinRefLines = 24;
} // namespace Tamrix

// The protocol-card handlers replaced by the parallel-imaging handlers, the lower bound of the
// reference-line search, the reordering and the reorder initialisation. Owns nothing.
class UIHandlersPAT {
public:
  UIHandlersPAT();

#ifndef SEQ_REALTIME
  using LongSetValue = long (*)(MrUILinkLimited<long>*, long, long);
  using DoubleSetValue = double (*)(MrUILinkLimited<double>*, double, long);
  using SelectionSetValue = unsigned (*)(MrUILinkSelection<unsigned>*, unsigned, long);
  using SelectionSolve = unsigned (*)(MrUILinkSelection<unsigned>*, intptr_t*, const void*,
                                      const MrProt*, long);
  using SelectionGetOptions = bool (*)(MrUILinkSelection<unsigned>*, std::vector<unsigned>&,
                                       unsigned long&, long);
  using LongGetLimits = bool (*)(MrUILinkLimited<long>*, std::vector<MrLimit<long>>&,
                                 unsigned long&, long);

  LongSetValue pTurboSetValue;
  LongSetValue pSegmentsSetValue;
  LongSetValue pMatrixSetValue;
  LongSetValue pAccelPESetValue;
  DoubleSetValue pReadoutFOVSetValue;
  DoubleSetValue pPhaseFOVSetValue;
  DoubleSetValue pPhaseOSSetValue;
  DoubleSetValue pPhaseResSetValue;
  SelectionSetValue pPPFSetValue;
  SelectionSetValue pPATModeSetValue;
  SelectionSetValue pRefScanModeSetValue;
  LongSetValue pAveragesSetValue;
  SelectionSolve pRefScanModeSolve;
  SelectionGetOptions pRefScanModeGetOptions;
  LongGetLimits pRefLinesPEGetLimits;
  long lMinRefLines;
  ReorderInfo* pRI;
  bool (*pInitializeReorderMethod)(MrProt*, SeqLim*);
#endif
};

// The module's record, used by the file-static handlers and PATInitializeReorderMethod.
extern UIHandlersPAT myUIHandlersPAT;

// Declares the parallel-imaging limits; b3D false fixes the partition-direction limits to 1.
// Host build: the maxima come from the registry (PATMaxAccelPE, PATMaxAccel3D; missing 8, below
// 1 taken as 1). Returns 0x28140001.
NLS_STATUS fPATSetDefaultSeqLim(SeqLim* pSeqLim, bool b3D);

// Checks the protocol's parallel-imaging settings and writes the first Fourier line and partition,
// the first reference line and partition and bit 3 of reconstruction parameter 25.
// Returns 0x28140001, 0xEF1403ED for too few coil channels, 0xEE14000D otherwise.
NLS_STATUS fPATPrepPost(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, ReorderInfo* pRI);

// Calls myUIHandlersPAT.pInitializeReorderMethod when set (false otherwise).
// Real-time build: true without calling anything.
bool PATInitializeReorderMethod(MrProt* pMrProt, SeqLim* pSeqLim);

#ifndef SEQ_REALTIME
// Protocol-card label of a reference-scan mode: 1, 2, 4, ..., 128 -> 5043 ... 5050, else 1.
unsigned _getPATRefScanModeLabel(unsigned uMode);
#endif
