#pragma once
// ReorderInfoMARLOSORVEL: the turbo-spin-echo reordering with rotating strips (k-space trajectory
// 8). Each echo train acquires one strip, a band of parallel lines through the k-space centre in
// the strip's own coordinates; all strips share one line pattern and the loop rotates the gradient
// system from strip to strip. For every other trajectory each operation is that of the base.
//
// Reorder indices are the readout's echo index in the train (the kernel's ADC loop counter, 0 for
// the first kept echo); the run selects the strip through the reorder-index offset (E x kernel
// counter). Geometry for L phase-encoding lines, centre line c = L/2 and acceleration R:
//   lines per strip v = L (no parallel imaging), L/R (separate reference lines) or
//   L/R - Nref/R + Nref (Nref integrated reference lines, acquired line by line in the middle);
//   first line f = c mod R; the echo train has v echoes.
// A strip keeps at least S lines symmetric about the centre (from the phase partial-Fourier code,
// at least 9; host build with motion-correction mode other than 2: at least the registry minimum
// scaled by the phase oversampling); reorderMARLO shortens the strip at its start as far as the
// protocol's first TE asks and S allows.
#include "reorder/ReorderInfoMARLO.h"

class ReorderInfoMARLOSORVEL : public ReorderInfoMARLO {
public:
  ReorderInfoMARLOSORVEL(long lMaxNoOfReorderIndices, long lMaxNoOfEchoes, long lMaxNoOfContrasts);
  ~ReorderInfoMARLOSORVEL() override;

  using ReorderInfo::isPATRefScan;
  using ReorderInfoMARLO::reorderMARLO;

  long getLinNo(long i) const override;
  long getParNo(long i) const override;
  long getEcoNo(long i) const override;
  bool isPhaseFT(long i) const override;
  bool isPartitionFT(long i) const override;
  bool isPostShared(long i) const override;
  bool isLastShared(long i) const override;
  bool isFreeBit1(long i) const override;
  bool isFirstScanInSlice(long i) const override;
  bool isLastScanInSlice(long i) const override;

  // The strip preparation: geometry, parallel-imaging pattern and symmetric lines. False with the
  // status 0xEE14000D when the protocol cannot be measured in strips (see the source for the
  // conditions).
  bool prepareCalculation(MrProt* pMrProt, SeqLim* pSeqLim) override;

  bool isPATScan(long i) const override;
  bool isPATRefScan(long i) const override;
  bool isPATRefAndImaScan(long i) const override;

  // Effective echo time and strip shortening: *plTE receives the echo time of the echo acquiring
  // the centre line. False (status 0xEE14000D) when the strip cannot be prepared, the echo
  // spacing is below 1 or the shortened strip keeps fewer than S symmetric lines (then *plTE holds
  // the shortest valid echo time). The second long is not used with strips.
  bool reorderMARLO(MrProt* pMrProt, SeqLim* pSeqLim, long lEchoSpacing, long lNumberOfDiscardedEchoes,
                    long* plTE) override;

  // Valid echo times (us, ascending, at most lCapacity) of contrast 0: the echo of the centre line
  // and, with phase partial Fourier, the earlier echoes a shortened strip can start at. 0 for
  // another contrast, a capacity below 1, a null array, an echo spacing below 1 or a protocol that
  // cannot be measured in strips. The second long is not used with strips.
  long getValidTEs(MrProt* pMrProt, SeqLim* pSeqLim, long lEchoSpacing, long lNumberOfDiscardedEchoes,
                   long lContrast, long* alTE, long lCapacity) override;

  // Current strip (0 with other trajectories) and number of strips (1 with other trajectories).
  virtual long getCSorvel() const;
  virtual long getNSorvel() const;
  // First and last readout of a strip (other trajectories: first and last scan in the slice).
  virtual bool isFirstScanInSorvel(long i) const;
  virtual bool isLastScanInSorvel(long i) const;
  // The echo plays without readout (only with strips: before the first or beyond the last kept
  // echo).
  virtual bool disableADC(long i) const;

  long trajectory() const { return m_lTrajectory; }
  // Lines measured symmetrically about the centre.
  long getSymLinesPerSorvel() const;
  // With strips: the current strip becomes (offset / E) mod N; otherwise the base's offset.
  void setReorderIndexOffset(long lOffset);
  // With strips the share of the lines a shortened strip acquires; otherwise (highest line + 1) /
  // lines to measure.
  double getPhasePartialFourierFactor() const;
  long discardedEchoes() const { return isStrips() ? m_lDiscardedEchoes : 0; }
  long getFirstLine() const { return m_lFirstLine; }
  long getCentreEcho() const { return m_lCentreEcho; }
  long getSymmetricLines() const { return m_lSymLines; }

#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
  // The registry minimum of symmetric lines is read once per module load and kept; this makes the
  // next strip preparation read it again, as after a new load.
  static void forgetRegistryMinimum();
#endif

private:
  bool isStrips() const { return m_lTrajectory == 8; }
  bool fail(SeqLim* pSeqLim, bool bAlwaysTrace, int iLine);
  // Accelerated echoes before the integrated reference block.
  long echoesBeforeReferenceBlock() const;
  // Echoes by which the strip can be shortened at its start and still keep S/2 lines (raised to
  // a multiple of R) before the centre.
  long echoesToSpare() const;

  long m_lTrajectory = 1;
  long m_lCurrentStrip = 0;
  long m_lNSorvel = 1;
  long m_lSymLines = 1;
  long m_lFirstLine = 0;
  long m_lDiscardedEchoes = 0;
  long m_lCentreEcho = 0;
  double m_dPhasePartialFourierFactor = 1.0;
};
