/*
 * Drives one sequence through a single interface, whether it is an object or a set of C entry
 * points; the object is used when present. The prepare variants all go through prepareInContext,
 * which adds their bits to the context word of the shared limits for one call and records the
 * outcome. AutoPrepContext does the same for a whole scope, so preparations inside it carry its
 * bit too.
 */
#include "seqif/Sequence.h"

#include "limits/SeqLim.h"
#include "seqif/SeqIF.h"

namespace {

// Call-context bits: binary search, protocol update, scan-time calculation.
constexpr uint32_t kBinarySearch = 0x1;
constexpr uint32_t kMrProtUpdate = 0x2;
constexpr uint32_t kScanTimeCalculation = 0x8;

// Restores a limits object's call-context word when it goes out of scope.
class ContextGuard {
public:
  ContextGuard(SeqLim& rLim, uint32_t addedBits) : m_rLim(rLim), m_saved(rLim.mrfw_context()) {
    m_rLim.mrfw_setContext(m_saved | addedBits);
  }
  // Writes back the whole saved word, so context changes made during the call are undone as well,
  // on every way out.
  ~ContextGuard() { m_rLim.mrfw_setContext(m_saved); }
  ContextGuard(const ContextGuard&) = delete;
  ContextGuard& operator=(const ContextGuard&) = delete;

private:
  SeqLim& m_rLim;
  uint32_t m_saved;
};

} // namespace

Sequence::Sequence(SeqIF* pSeq, SeqLim& rSeqLim, SeqExpo& rSeqExpo) : m_pSeq(pSeq), m_Buff(rSeqLim, rSeqExpo) {
  rSeqLim.mrfw_setSequence(this);
}

Sequence::Sequence(const mrfw::SeqEntryPoints& rEntries, SeqLim& rSeqLim, SeqExpo& rSeqExpo)
    : m_Entries(rEntries), m_Buff(rSeqLim, rSeqExpo) {
  rSeqLim.mrfw_setSequence(this);
}

Sequence::~Sequence() {
  SeqLim* pLim = m_Buff.getSeqLim();
  // Another Sequence built on the same limits may have taken over the link; clearing it then would
  // cut off the newer one. The limits must outlive this object.
  if (pLim->mrfw_sequence() == this) pLim->mrfw_setSequence(nullptr);
}

NLS_STATUS Sequence::initialize() {
  if (m_pSeq) return m_pSeq->initialize(m_Buff.getSeqLim()).getCode();
  if (m_Entries.init) return m_Entries.init(m_Buff.getSeqLim());
  return mrfw::kSeqError;
}

bool Sequence::prepareInContext(MrProt* pMrProt, uint32_t addedBits) {
  SeqLim* pLim = m_Buff.getSeqLim();
  ContextGuard guard(*pLim, addedBits);
  // Counts attempts, including those that fail on a null protocol or a missing entry.
  ++m_prepareCount;
  if (pMrProt == nullptr) {
    m_lastStatus = mrfw::kSeqError;
  } else if (m_pSeq) {
    m_lastStatus = m_pSeq->prepare(pMrProt, pLim, m_Buff.getSeqExpo()).getCode();
  } else if (m_Entries.prep) {
    m_lastStatus = m_Entries.prep(pMrProt, pLim, m_Buff.getSeqExpo());
  } else {
    m_lastStatus = mrfw::kSeqError;
  }
  return mrfw::isSuccess(m_lastStatus);
}

bool Sequence::prepare(MrProt* pMrProt) { return prepareInContext(pMrProt, 0); }

bool Sequence::prepareForBinarySearch(MrProt* pMrProt) {
  return prepareInContext(pMrProt, kBinarySearch);
}

bool Sequence::prepareForScanTimeCalculation(MrProt* pMrProt) {
  return prepareInContext(pMrProt, kScanTimeCalculation);
}

AutoPrepContext::AutoPrepContext(Sequence* pSequence, MrProt* /*pMrProt*/) {
  // Without a sequence m_pSeqLim stays null, which makes the destructor do nothing.
  if (pSequence == nullptr) return;
  m_pSeqLim = pSequence->getSEQ_BUFF()->getSeqLim();
  m_savedContext = m_pSeqLim->mrfw_context();
  // A context of 0x8 becomes 0xA here; a binary-search preparation within the scope adds 0x1 to
  // that and returns to 0xA afterwards.
  m_pSeqLim->mrfw_setContext(m_savedContext | kMrProtUpdate);
}

AutoPrepContext::~AutoPrepContext() {
  if (m_pSeqLim) m_pSeqLim->mrfw_setContext(m_savedContext);
}
