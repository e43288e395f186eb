#pragma once
// Host only: one loaded sequence, in either form (a SeqIF object or C entry points), with its
// preparation buffer SEQ_BUFF (the limits and the export record the sequence works on), and the
// preparations the protocol cards ask for. The real-time build has neither; there the header only
// names the class, so interfaces that pass a Sequence* compile in both builds.
// MRFW_HAS_SEQUENCE is defined exactly where the class is.

class Sequence;

#ifndef SEQ_REALTIME
#define MRFW_HAS_SEQUENCE 1

#include "common/NLSStatus.h"
#include "seqif/EntryPoints.h"

#include <cstdint>

class MrProt;
class SeqLim;
class SeqExpo;
class SeqIF;

// The limits and the export record of a sequence; both lent, not owned.
class SEQ_BUFF {
public:
  SEQ_BUFF(SeqLim& rSeqLim, SeqExpo& rSeqExpo) : m_pSeqLim(&rSeqLim), m_pSeqExpo(&rSeqExpo) {}
  SeqLim* getSeqLim() const { return m_pSeqLim; }
  SeqExpo* getSeqExpo() const { return m_pSeqExpo; }

private:
  SeqLim* m_pSeqLim;
  SeqExpo* m_pSeqExpo;
};

class Sequence {
public:
  // A class-style sequence; the object stays owned by the caller.
  Sequence(SeqIF* pSeq, SeqLim& rSeqLim, SeqExpo& rSeqExpo);
  // A sequence of C entry points; missing entries make the matching call fail.
  Sequence(const mrfw::SeqEntryPoints& rEntries, SeqLim& rSeqLim, SeqExpo& rSeqExpo);
  // Both constructors make this the limits' sequence (SeqLim::mrfw_setSequence), so every card link
  // of the limits reaches it; the destructor clears that when it is still this object.
  ~Sequence();
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;

  // The sequence object, null for C entry points.
  SeqIF* getSeq() const { return m_pSeq; }
  SEQ_BUFF* getSEQ_BUFF() { return &m_Buff; }
  const SEQ_BUFF* getSEQ_BUFF() const { return &m_Buff; }

  // Init (initialize or fSEQInit) on the buffer's limits; the status.
  NLS_STATUS initialize();
  // Prepares the protocol with the buffer's limits and export record in the current call context.
  // True (non-zero) on success.
  bool prepare(MrProt* pMrProt);
  // The same with 0x1 (binary search) or 0x8 (scan-time calculation) added to the call context
  // for the call; the previous context word is restored afterwards.
  bool prepareForBinarySearch(MrProt* pMrProt);
  bool prepareForScanTimeCalculation(MrProt* pMrProt);

  // Status of the last preparation and the number of preparations so far (test access).
  NLS_STATUS mrfw_lastStatus() const { return m_lastStatus; }
  long mrfw_prepareCount() const { return m_prepareCount; }

private:
  bool prepareInContext(MrProt* pMrProt, uint32_t addedBits);

  SeqIF* m_pSeq = nullptr;
  mrfw::SeqEntryPoints m_Entries;
  SEQ_BUFF m_Buff;
  NLS_STATUS m_lastStatus = mrfw::kInternalSuccess;
  long m_prepareCount = 0;
};

// For its scope marks the preparations of the sequence as protocol updates: ORs 0x2 into the
// call-context word of the sequence's limits (bits already set stay) and restores the previous
// word when it ends. The protocol is the one being updated; it is not touched.
class AutoPrepContext {
public:
  AutoPrepContext(Sequence* pSequence, MrProt* pMrProt);
  ~AutoPrepContext();
  AutoPrepContext(const AutoPrepContext&) = delete;
  AutoPrepContext& operator=(const AutoPrepContext&) = delete;

private:
  SeqLim* m_pSeqLim = nullptr;
  uint32_t m_savedContext = 0;
};

#endif // SEQ_REALTIME
