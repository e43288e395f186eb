#pragma once
// SeqLoopSORVEL: the measurement loop of the rotating-strip acquisition. Before each kernel the
// slice position is turned in plane by the angle of the current strip (strip k of N: k x pi / N)
// and the turned orientation goes into the data header as a quaternion; each kernel's header
// carries the strip index and the flag that closes the strips of one TR. For every other
// trajectory the loop behaves as its base.
#include "loops/SLFB.h"

#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
#include "loops/SORVEL_MEM.h"
#endif

class MrProt;
class SeqLim;
class SeqExpo;
class sSLICE_POS;
class sREADOUT;

namespace mrfw::sorvel {
constexpr NLS_STATUS kOk = 0x28220001u;
constexpr NLS_STATUS kNoOrientation = 0xEE220004u; // the normal has no main orientation
constexpr NLS_STATUS kLoopConfig = 0xEE14000Du;
constexpr double kSwappedRotation_rad = 0.01;
// Called in a catch handler: what the loop caught, for its trace ("allocation failure (out of
// memory)" for a failed allocation, else "unknown exception").
const char* caughtText();
} // namespace mrfw::sorvel

class SeqLoopSORVEL : public SLFB {
public:
  SeqLoopSORVEL();
  ~SeqLoopSORVEL() override;

  // Turns the position's slice in plane by dAngle_rad and, with a readout, writes the position and
  // the quaternion of the rows (u, v, n) into its header. 0 when done or not a strip protocol.
  static NLS_STATUS rotate(sSLICE_POS* pSLC, sREADOUT* pADC, MrProt* pMrProt, SeqLim* pSeqLim, double dAngle_rad);

  // Turns the call's slice position (entry getlSlicePosIndex()) to the strip's angle.
  bool adaptSLICE_POS(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* asSLC,
                      sREADOUT* pADC) override;
  // Writes line counter 0, the strip index and MDH_LAST_SORVEL_IN_TR, then the base's kernel.
  bool runKernel(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* asSLC,
                 sREADOUT* pADC) override;
  double getDataRateMBytePerSec(MrProt* pMrProt, SeqLim* pSeqLim, long lReadoutsPerKernel) override;
  // Strip protocols: the memory the strip reconstruction needs (SORVEL_MEM), MB; 0 in the
  // real-time build and when the estimate fails (status 0xEE14000D).
  double calcDataAmount_MByte(MrProt* pMrProt, SeqLim* pSeqLim, long lReadoutsPerKernel) override;
  // Strip protocols: the strip reconstruction's program ("...\VexaProgramSORVEL" for navigator
  // mode 4 or 16, else "...\VexaProgramSORVEL+JOSTRA"), its parameters (24: bits 0x1010; 27: the
  // memory estimate in MB + 1), no raw-data filter, online FFT; the program and parameter 24 only in
  // the normal call context. Other protocols: parameter 27 = 0, then the base's choice.
  using SLFB::setVexaProgram;
  bool setVexaProgram(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, double dDataRate_MBps,
                      SEQ::ReorderingScheme eScheme) override;
  // The base's initialisation, then (host build) the rotating-strip special card.
  using SLFB::init;
  bool init(SeqLim* pSeqLim) override;
  // Projection images (PROJECTION_IMA) play without phase encoding: the gradient amplifier's
  // phase encoding is off for the check or run and on again afterwards, failures included, unless
  // it was off already.
  bool check(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* asSLC,
             sREADOUT* pADC) override;
  bool run_new(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* asSLC,
               sREADOUT* pADC) override;

  // Whether the kernel about to play is the last strip kernel of its TR.
  bool isLastSorvelInTR(const MrProt* pMrProt) const;

protected:
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
  SORVEL_MEM m_SorvelMem;
#endif
  // Slices per concatenation that the strip reconstruction receives per TR.
  virtual long getSlicesPerConcatForRecon() const { return m_lSlicesInConcat; }
};
