#pragma once
// ReorderInfo: the order in which k-space lines and partitions are measured.
//
// The reordering is a table of 8-byte entries, one per reorder index:
//   word 0  bits 0-15 line, bits 16-24 partition, bit 31 flag B (phase FT)
//   word 1  bit 0 flag A (partition FT), 1 first scan in slice, 2 last scan in slice, 3 PAT
//           reference, 4 PAT reference and image, 5 post-shared, 6 last-shared, 7-8 free bits 1-2,
//           9 readout disabled, bits 16-31 echo number
// The table is a plain array that the sequence may edit (getReorderTable()).
//
// prepareCalculation() derives the k-space extent from the protocol (lines, partitions, partial
// Fourier, parallel-imaging lattice and reference band) and tells whether a table can be built for
// it; the families build their tables with calculateTable() on top of that extent.
#include "common/NLSStatus.h"

#include <cstdint>
#include <vector>

class MrProt;
class SeqLim;

class ReorderInfo {
public:
  // One table entry (two little-endian 32-bit words, see above).
  struct Entry {
    uint32_t word0 = 0;
    uint32_t word1 = 0;
  };
  static_assert(sizeof(Entry) == 8, "a reorder entry is 8 bytes");

  // lMaxNoOfReorderIndices bounds the table (a protocol that needs more entries is rejected; below
  // 0 only the stand-in's bound of kMaxTableEntries applies); lMaxNoOfEchoes is kept for the
  // families (-1: no bound).
  static constexpr long kMaxTableEntries = 1L << 22;
  ReorderInfo(long lMaxNoOfReorderIndices, long lMaxNoOfEchoes);
  virtual ~ReorderInfo();
  ReorderInfo(const ReorderInfo&) = default;
  ReorderInfo& operator=(const ReorderInfo&) = default;

  // Derives the extent for the protocol; true when a reordering can be calculated for it. Rejects
  // (status 0xEE14000D) lines outside 1..65536, partitions outside 1..512, acceleration factors
  // below 1, negative reference lines, a reference band that leaves the measured k-space range and
  // a table longer than the maximum number of reorder indices.
  virtual bool prepareCalculation(MrProt* pMrProt, SeqLim* pSeqLim);

  // Per reorder index: the entry at the reorder-index offset + i (one outside the table reads as
  // 0 / false). Derived reorderings override these; blocks call them through the base.
  virtual long getLinNo(long i) const;
  virtual long getParNo(long i) const;
  virtual long getEcoNo(long i) const;
  virtual bool isPhaseFT(long i) const;     // only while the last acquisition is set
  virtual bool isPartitionFT(long i) const; // only while the last acquisition is set
  virtual bool isFirstScanInSlice(long i) const;
  virtual bool isLastScanInSlice(long i) const;
  virtual bool isPATRefScan(long i) const;
  virtual bool isPATRefAndImaScan(long i) const;
  virtual bool isPATScan(long i) const; // parallel imaging on and the entry lies on the acceleration lattice
  virtual bool isPostShared(long i) const;
  virtual bool isLastShared(long i) const;
  virtual bool isFreeBit1(long i) const;
  virtual bool isFreeBit2(long i) const;
  bool isReadoutDisabled(long i) const;
  // Entries of the table.
  virtual long getTotalNoOfReorderIndices() const { return getNoOfReorderIndices(); }

  // Lattice and reference band, for any line/partition relative to the given centre.
  bool acquireForPAT(long lLin, long lPar, long lCenterLin, long lCenterPar) const;
  bool isPATRefScan(long lLin, long lPar, long lCenterLin, long lCenterPar) const;

  // Extent.
  long getKSCenterLin() const { return m_lKSCenterLin; }
  long getKSCenterPar() const { return m_lKSCenterPar; }
  long getHighestLinNo() const { return m_lHighestLinNo; }
  long getHighestParNo() const { return m_lHighestParNo; }
  long getMaxLinNoCenterZero() const { return m_lLinesToMeasure - 1 - m_lKSCenterLin; }
  long getMaxParNoCenterZero() const { return m_lPartitionsToMeasure - 1 - m_lKSCenterPar; }
  long getLinesToMeasure() const { return m_lLinesToMeasure; }           // full extent
  long getPartitionsToMeasure() const { return m_lPartitionsToMeasure; } // full extent
  long getPATLinesToMeasure() const { return m_lPATLinesToMeasure; }     // lines acquired
  long getPATPartitionsToMeasure() const { return m_lPATPartitionsToMeasure; }
  long getMinPATLinNo() const { return m_lMinPATLinNo; }
  long getMinPATParNo() const { return m_lMinPATParNo; }
  long getNoOfPATRefLines() const { return m_lNoOfPATRefLines; }
  long getNoOfPATRefPartitions() const { return m_lNoOfPATRefPartitions; }
  long getFirstMeasuredLinNo() const { return m_lFirstLin; }
  long getFirstMeasuredParNo() const { return m_lFirstPar; }
  // Acquired lines per segment: the acquired lines split over the protocol's segments.
  long getLinesPerSegment() const { return m_lLinesPerSegment; }
  // ceil(acquired lines / lines per segment), at least 1.
  long getNoOfSegments() const { return m_lNoOfSegments; }
  // Acquired lines before the k-space centre line in the table order.
  long getRawLinesToKSpaceCenter() const;
  // Segments measured before the segment of the k-space centre line (0 without segments).
  virtual long getNoOfSegmentsBeforeKSpaceCenter() const;
  // Phase-encoding lines of the k-space extent (the protocol's lines).
  long getNoOfPhaseEncodingLines() const { return m_lLinesToMeasure; }

  // Settings 1..6 (another index is ignored / reads 0). Setting 1 is the loop order (1 partition
  // major, 2 line major), setting 2 the order (2 centric, 5 segmented: each run of `segments`
  // entries takes one line from each segment, otherwise ascending).
  void setSetting(int i, long lValue);
  long getSetting(int i) const;
  long getLoopOrder() const { return getSetting(1); }

  // Partial-Fourier factors a sequence chose (fraction of the lines or partitions measured, the
  // centre's side kept whole): a factor in 0.5..1.0 replaces the protocol's partial-Fourier code
  // in the extent, any other value (-1.0, the default) leaves the protocol's code.
  void setPhasePFFactor(double d) { m_dPhasePFFactor = d; }
  double getPhasePFFactor() const { return m_dPhasePFFactor; }
  void setSlicePFFactor(double d) { m_dSlicePFFactor = d; }
  double getSlicePFFactor() const { return m_dSlicePFFactor; }

  // State kept for the loop and the run. The last-average flag is the last-acquisition flag: the
  // run sets it for the readouts of the last acquisition.
  void setIsLastAverage(bool b) { m_bIsLastAverage = b; }
  bool isLastAverage() const { return m_bIsLastAverage; }
  // Set while the run plays phase-correction scans.
  void setIsPhaseCorrection(bool b) { m_bIsPhaseCorrection = b; }
  bool isPhaseCorrection() const { return m_bIsPhaseCorrection; }
  // Set while the run plays an odd acquisition (counted from 0).
  void setIsOddAcquisition(bool b) { m_bIsOddAcquisition = b; }
  bool isOddAcquisition() const { return m_bIsOddAcquisition; }
  void setCheckMode(bool bFlag, long lValue, bool bSkip) {
    m_bCheckMode = bFlag;
    m_lCheckValue = lValue;
    m_bCheckSkip = bSkip;
  }
  bool isCheckMode() const { return m_bCheckMode; }
  long getCheckValue() const { return m_lCheckValue; }
  bool isCheckSkip() const { return m_bCheckSkip; }
  // Skip count of the check mode: while the check-mode flag is set, the per-index queries read
  // entry i x skip for index i (counts below 2 read entry i).
  void setlSkipLines(long l) { m_lSkipLines = l; }
  long getlSkipLines() const { return m_lSkipLines; }
  void setPATAverageIndex(long l) { m_lPATAverageIndex = l; }
  long getPATAverageIndex() const { return m_lPATAverageIndex; }
  // The per-index queries read the entry at offset + i; the offset is clamped to the table
  // (0 .. total reorder indices - 1, 0 for an empty table).
  void setReorderIndexOffset(long l);
  long getReorderIndexOffset() const { return m_lReorderIndexOffset; }
  NLS_STATUS getNLSStatus() const { return m_lStatus; }

  // The table.
  Entry* getReorderTable() { return m_aTable.data(); }
  const Entry* getReorderTable() const { return m_aTable.data(); }
  long getNoOfReorderIndices() const { return static_cast<long>(m_aTable.size()); }
  long getMaxNoOfReorderIndices() const { return m_lMaxNoOfReorderIndices; }
  // The bound a table is held to: the maximum given, kMaxTableEntries when that is below 0.
  long maxTableEntries() const { return m_lMaxNoOfReorderIndices < 0 ? kMaxTableEntries : m_lMaxNoOfReorderIndices; }

  // Prints the table (index, line, partition, flags) to standard output under the given label.
  void printData(const char* pszName) const;

protected:
  // Builds the table over the prepared extent: lines (and partitions) kept by partial Fourier, the
  // acceleration lattice and the integrated reference band, in the order of setting 2 (or the
  // protocol's centric reordering), nested by the loop order; then the FT and first/last flags.
  // With bElliptical only entries inside the ellipse of the k-space extent are kept.
  // False (status 0xEE14000D) when the extent is not valid or the table would be too long.
  bool calculateTable(MrProt* pMrProt, SeqLim* pSeqLim, bool bElliptical);
  // Sets the FT and first/last flags of the table as it stands (after a family reordered it).
  void markTableFlags();

  // Everything calculateTable builds a table from: the extent prepareCalculation derived, the loop
  // order, the order setting, the elliptical switch and the bound on the entries.
  struct TableInputs {
    bool bCentricProt, bElliptical, bRefBandPE, bRefBand3D, bPATActive, bPATRefLinesIntegrated;
    long lLines, lPartitions, lCenterLin, lCenterPar, lFirstLin, lFirstPar, lAccelPE, lAccel3D;
    long lRefLines, lRefPartitions, lMinPATLin, lMinPATPar, lPATLines, lPATPartitions;
    long lLinesPerSegment, lSegments, lHighestLin, lHighestPar, lLoopOrder, lOrder, lMaxEntries;
    bool operator==(const TableInputs&) const = default;
  };
  TableInputs tableInputs(bool bElliptical) const;

  void setNLSStatus(NLS_STATUS l) { m_lStatus = l; }
  long checkIndex(long i) const;
  bool isKeptLine(long lLin) const;
  bool isKeptPar(long lPar) const;
  bool isRefLine(long lLin) const;
  bool isRefPar(long lPar) const;
  std::vector<long> orderedLines(bool bCentric) const;
  std::vector<long> orderedPartitions(bool bCentric) const;

  long m_lMaxNoOfReorderIndices = 0;
  long m_lMaxNoOfEchoes = -1;

  // Extent from prepareCalculation.
  bool m_bPrepared = false;
  bool m_bCentricProt = false;
  long m_lLinesToMeasure = 0;
  long m_lPartitionsToMeasure = 1;
  long m_lKSCenterLin = 0;
  long m_lKSCenterPar = 0;
  long m_lFirstLin = 0;
  long m_lFirstPar = 0;
  long m_lAccelPE = 1;
  long m_lAccel3D = 1;
  bool m_bRefBandPE = false;
  bool m_bRefBand3D = false;
  long m_lNoOfPATRefLines = 0;
  long m_lNoOfPATRefPartitions = 0;
  long m_lMinPATLinNo = 0;
  long m_lMinPATParNo = 0;
  long m_lPATLinesToMeasure = 0;
  long m_lPATPartitionsToMeasure = 0;
  long m_lLinesPerSegment = 0;
  long m_lNoOfSegments = 1;
  long m_lHighestLinNo = -1;
  long m_lHighestParNo = 0;
  bool m_bPATActive = false;           // parallel imaging on (the protocol's mode is not "none")
  bool m_bPATRefLinesIntegrated = false; // reference lines inside the imaging scan

  long m_alSetting[7] = {};
  double m_dPhasePFFactor = -1.0;
  double m_dSlicePFFactor = -1.0;
  bool m_bIsLastAverage = true;
  bool m_bIsPhaseCorrection = false;
  bool m_bIsOddAcquisition = false;
  bool m_bCheckMode = false;
  long m_lCheckValue = 0;
  bool m_bCheckSkip = false;
  long m_lSkipLines = 1;
  long m_lPATAverageIndex = 0;
  long m_lReorderIndexOffset = 0;
  NLS_STATUS m_lStatus = mrfw::kInternalSuccess;

  std::vector<Entry> m_aTable;
  // The last table calculateTable built and its inputs: the host prepares one protocol again and
  // again with only its timing changed, and an unchanged input gives the same table, so it is
  // copied instead of built anew.
  bool m_bTableKept = false;
  TableInputs m_KeptTableInputs{};
  std::vector<Entry> m_aKeptTable;
};
