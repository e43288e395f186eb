#pragma once
// SeqLoopSORVEL: the measurement loop of the rotating-strip acquisition. Before each kernel the
// slice position is turned in plane by the angle of the current strip (strip k of N: k x pi / N)
// and the turned orientation goes into the data header as a quaternion; each kernel's header
// carries the strip index and the flag that closes the strips of one TR. For every other
// trajectory the loop behaves as its base.
#include "loops/SLFB.h"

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

  // Whether the kernel about to play is the last strip kernel of its TR.
  bool isLastSorvelInTR(const MrProt* pMrProt) const;

protected:
  // Slices per concatenation that the strip reconstruction receives per TR.
  virtual long getSlicesPerConcatForRecon() const { return m_lSlicesInConcat; }
};
