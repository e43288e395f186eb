#include "CardFixture.h"

#include "common/DefaultProtocol.h"
#include "seqif/EntryPoints.h"

#include <algorithm>

namespace kespui {

long g_lPrepCount = 0;
std::function<bool(const MrProt&)> g_Accept;
long g_lLoopTRFill_us = -1;

namespace {
NLS_STATUS standInPrep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  ++g_lPrepCount;
  if (g_lLoopTRFill_us >= 0 && RunLoop.prep(pMrProt, pSeqLim, pSeqExpo)) {
    long lNegative = 0;
    // The loop is told that everything but the wanted fill is already used: with a TR of 10000 us
    // and a fill of 5000, it gets 5000 as the time needed.
    RunLoop.TrTiFillTimes(pMrProt, pSeqLim, pSeqExpo, pMrProt->tr()[0] - g_lLoopTRFill_us, 1, 0, 0, 0, 0, &lNegative);
  }
  return !g_Accept || g_Accept(*pMrProt) ? 0x28140002u : 0xee14000du;
}
} // namespace

void KernelPeek::setTiming(std::initializer_list<long> teMin_us, std::initializer_list<long> fill_us) {
  // Naming the member through the derived struct gives access to it, and the resulting member
  // pointer can be applied to the global kernel, which is not a KernelPeek.
  int32_t* aTEMin = KESPKernel.*(&KernelPeek::m_alTEMin);
  int32_t* aFill = KESPKernel.*(&KernelPeek::m_alTEFill);
  ASSERT_NE(aTEMin, nullptr);
  long i = 0;
  for (long v : teMin_us) aTEMin[i++] = static_cast<int32_t>(v);
  i = 0;
  for (long v : fill_us) aFill[i++] = static_cast<int32_t>(v);
}

void KernelPeek::setTRMin(long lTRMin_us) { KESPKernel.*(&KernelPeek::m_lTRMin) = static_cast<int32_t>(lTRMin_us); }

void Card::SetUp() {
  // Handlers kept from an earlier test are dropped before Init registers them again on this test's
  // new limits.
  fKESPForgetUIHandlers();
  g_lPrepCount = 0;
  g_Accept = nullptr;
  g_lLoopTRFill_us = -1;
  ASSERT_FALSE(mrfw::isFailure(fSEQInit(&lim)));
  prot = mrfw::tools::buildDefaultProtocol(lim);
  mrfw::ui::links(lim).setProtocol(&prot);
  mrfw::SeqEntryPoints entries;
  entries.prep = &standInPrep;
  seq = std::make_unique<Sequence>(entries, lim, expo);
}

void Card::TearDown() {
  seq.reset();
  g_Accept = nullptr;
}

} // namespace kespui
