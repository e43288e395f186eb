#pragma once
// ReorderInfoMARLO: the reordering of turbo-spin-echo echo trains.
//
// The train has E echoes (the protocol's turbo factor, or the length given to
// prepareCalculationMARLO). The kept k-space points (lines, in 3D every line of each partition,
// partitions outer) are split in E contiguous segments of S = ceil(points / E) points, one train
// per segment position; echo e of train t acquires point t of segment (e + shift) mod E, the shift
// placing the segment of the k-space centre at the effective echo that the protocol's first TE asks
// for. Reorder index of echo e of train t: t x E + e. A segment position without a point plays its
// echo on the centre point with the readout disabled.
//
// With fewer points than echoes there is one train; the echoes before and after the points are
// skipped (readout disabled), as many before as put the centre point at the effective echo.
//
// Several contrasts C share the trains: contrast c reads every point on the Es = E / C echoes
// c x Es .. (c + 1) x Es - 1 of each train (the rule above with Es echoes, its centre at the echo
// its TE asks for), and its entries carry echo counter c; the E - C x Es echoes after the last
// contrast read nothing. More contrasts than echoes cannot be reordered.
//
// Echo times: echo e (0-based, after the discarded echoes) is at (e + 1 + discarded) x echo
// spacing. The DEFT switch is kept for the sequence; it does not change the table.
#include "reorder/ReorderInfo.h"

class ReorderInfoMARLO : public ReorderInfo {
public:
  // A bound of -1 (or 0) is no bound: the table may hold as many entries as lines x partitions.
  ReorderInfoMARLO(long lMaxNoOfReorderIndices, long lMaxNoOfEchoes, long lMaxNoOfContrasts);

  // Driven-equilibrium restore of the protocol.
  void setDEFT(bool bDEFT) { m_bDEFT = bDEFT; }
  bool isDEFT() const { return m_bDEFT; }

  // The k-space extent (prepareCalculation) and the train length: the protocol's turbo factor or
  // lEchoTrainLength. False (status 0xEE14000D) for a train length below 1.
  // The k-space extent; a segment is one echo train: lines per segment = the trains of one
  // partition, ceil(lines to measure / turbo factor).
  bool prepareCalculation(MrProt* pMrProt, SeqLim* pSeqLim) override;
  bool prepareCalculationMARLO(MrProt* pMrProt, SeqLim* pSeqLim);
  bool prepareCalculationMARLO(MrProt* pMrProt, SeqLim* pSeqLim, long lEchoTrainLength);

  // Builds the table for the protocol's turbo factor and first TE and writes the needed TE of every
  // contrast (at most 128) into alNeededTE. False (status 0xEE14000D) for an echo spacing below 1, a
  // null array or a protocol that cannot be reordered.
  virtual bool reorderMARLO(MrProt* pMrProt, SeqLim* pSeqLim, long lEchoSpacing, long lNumberOfDiscardedEchoes,
                            long* alNeededTE);
  // The same with the train length, the effective echo (-1: from the first TE) and the capacity
  // of alNeededTE given.
  virtual bool reorderMARLO(MrProt* pMrProt, SeqLim* pSeqLim, long lEchoSpacing, long lNumberOfDiscardedEchoes,
                            long* alNeededTE, long lEchoTrainLength, long lEffectiveEcho, long lCapacity);

  // The echo times (us) a contrast can have, ascending, at most lCapacity of them; the count. 0 for
  // a contrast outside the protocol's, a capacity below 1, a null array, an echo spacing below 1 or
  // a protocol that cannot be reordered.
  virtual long getValidTEs(MrProt* pMrProt, SeqLim* pSeqLim, long lEchoSpacing, long lNumberOfDiscardedEchoes,
                           long lContrast, long* alTE, long lCapacity);

  // A phase-correction train (the phase-correction flag set) reads every echo on the k-space
  // centre line and partition: it plays no phase or partition encoding.
  long getLinNo(long i) const override;
  long getParNo(long i) const override;

  long getEchoTrainLength() const { return m_lEchoTrainLength; }
  long getSkippedLeadingEchoes() const { return m_lSkippedLeadingEchoes; }
  long getSkippedLastEchoes() const { return m_lSkippedLastEchoes; }
  // 0-based echo (after the discarded echoes) that acquires the k-space centre.
  long getEffectiveEcho() const { return m_lEffectiveEcho; }
  long getNoOfTrains() const { return m_lNoOfTrains; }

protected:
  // Kept points in table order and the index of the centre among them.
  struct Point {
    long lin;
    long par;
  };
  std::vector<Point> keptPoints(long* plCentre) const;
  // Range of effective echoes the table can place the centre at.
  void effectiveEchoRange(long lPoints, long lCentre, long* plMin, long* plMax) const;
  bool refuse();

  long m_lMaxNoOfContrasts = -1;
  bool m_bDEFT = false;
  long m_lEchoTrainLength = 1;
  long m_lSkippedLeadingEchoes = 0;
  long m_lSkippedLastEchoes = 0;
  long m_lEffectiveEcho = 0;
  long m_lNoOfTrains = 0;
};
