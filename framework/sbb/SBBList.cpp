/*
 * Holds pointers to building blocks it does not own and links each one back to its list; the
 * destructor clears those back links. Preparation walks the blocks in the order they were added.
 */
#include "sbb/SBBList.h"

#include "sbb/SeqBuildBlock.h"

#include <algorithm>

SBBList::~SBBList() {
  for (SeqBuildBlock* pSBB : m_apSBB) pSBB->m_pSBBList = nullptr;
}

bool SBBList::prepSBBAll(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, double* pdEnergy_Ws) {
  m_pLastPrep = nullptr;
  // A block's preparation may not change the list; work on a snapshot.
  const std::vector<SeqBuildBlock*> blocks = m_apSBB;
  for (SeqBuildBlock* pSBB : blocks) {
    // Recorded before the call, so a failing block is already named when the loop returns early.
    m_pLastPrep = pSBB;
    if (!pSBB->prep(pMrProt, pSeqLim, pSeqExpo)) return false;
    if (pdEnergy_Ws) {
      *pdEnergy_Ws += pSBB->getEnergyPerRequest() * static_cast<double>(pSBB->getRequestsPerMeasurement());
    }
  }
  return true;
}

void SBBList::addSBB(SeqBuildBlock* pSBB) {
  if (!pSBB || std::find(m_apSBB.begin(), m_apSBB.end(), pSBB) != m_apSBB.end()) return;
  m_apSBB.push_back(pSBB);
  pSBB->m_pSBBList = this;
}

void SBBList::removeSBB(SeqBuildBlock* pSBB) {
  m_apSBB.erase(std::remove(m_apSBB.begin(), m_apSBB.end(), pSBB), m_apSBB.end());
  if (m_pLastPrep == pSBB) m_pLastPrep = nullptr;
  // A block that points to another list keeps that link.
  if (pSBB && pSBB->m_pSBBList == this) pSBB->m_pSBBList = nullptr;
}

SeqBuildBlock* SBBList::getSBB(long i) const {
  return i >= 0 && i < getNoOfSBBs() ? m_apSBB[static_cast<std::size_t>(i)] : nullptr;
}
