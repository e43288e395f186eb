#pragma once
// SBBList: the list of building blocks that register at construction. prepSBBAll prepares them
// in registration order and sums their RF energy for the whole measurement.
#include <vector>

class MrProt;
class SeqLim;
class SeqExpo;
class SeqBuildBlock;

class SBBList {
public:
  SBBList() = default;
  ~SBBList();
  SBBList(const SBBList&) = delete;
  SBBList& operator=(const SBBList&) = delete;

  // Prepares every block in order and adds energy per request x requests per measurement of each
  // prepared block to *pdEnergy_Ws (when not null). Stops at the first failing block, which
  // getpSBBLastPrep() then names; true when all succeeded.
  bool prepSBBAll(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, double* pdEnergy_Ws);
  // The block prepared last by prepSBBAll (the failing one after a failure), or null.
  SeqBuildBlock* getpSBBLastPrep() const { return m_pLastPrep; }

  // A block joins once; a destroyed block leaves the list.
  void addSBB(SeqBuildBlock* pSBB);
  void removeSBB(SeqBuildBlock* pSBB);
  long getNoOfSBBs() const { return static_cast<long>(m_apSBB.size()); }
  SeqBuildBlock* getSBB(long i) const;

private:
  std::vector<SeqBuildBlock*> m_apSBB;
  SeqBuildBlock* m_pLastPrep = nullptr;
};
