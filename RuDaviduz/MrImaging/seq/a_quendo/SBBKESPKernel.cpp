// The angiography plug-in's addition to the gradient-echo kernel's run: time stamps in the
// readouts' headers (built with SBBKESPKERNEL_RUN_TIME_STAMPS).
#include "RuDaviduz/MrImaging/seq/a_kesp/SBBKESPKernel.h"

#include "rt/RTController.h"
#include "rt/RTFunctions.h"
#include "trace/SeqTrace.h"

#include <cmath>

namespace {
constexpr const char* kSource = "RuDaviduz/MrImaging/seq/a_quendo/SBBKESPKernel";
constexpr double kMaxLeadTimeMSec = 65530.0; // the lead time travels in a 16-bit header word
} // namespace

void SBBKESPKernel::runTimeStamps(long lLineOffset, long lPartitionOffset) {
  if (fRTIsReadoutEnabled() == 0) return;
  if (!m_bLeadTime) {
    m_bLeadTime = true;
    m_dLeadTimeMSec = RTController::getInstance().getCurrentTime_ms();
    if (m_dLeadTimeMSec > kMaxLeadTimeMSec) {
      SEQ_TRACE_AT(1, kSource, __LINE__, "SBBKESPKernel::run",
                   "%s : m_dLeadTimeMSec %f too large for 16-bit integer; truncated to %f", "SBBKESPKernel::run",
                   m_dLeadTimeMSec, kMaxLeadTimeMSec);
      m_dLeadTimeMSec = kMaxLeadTimeMSec;
    }
  }
  const double dNow = RTController::getInstance().getCurrentTime_ms();
  // A run clock restarted since the lead time counts as no time elapsed.
  const double dElapsed = std::max(0.0, dNow - m_dLeadTimeMSec);
  const long s = static_cast<long>(std::floor(dElapsed * 0.001));
  for (long i = 0; i < m_lContrasts; ++i) {
    MdhProxy& rMdh = m_aRO[i].Mdh();
    rMdh.setWord16(80, static_cast<uint16_t>(static_cast<long>(m_dLeadTimeMSec + 0.5)));
    rMdh.setWord16(82, static_cast<uint16_t>(s & 0xFFFF));
    rMdh.setWord16(84, static_cast<uint16_t>(static_cast<long>(dElapsed - static_cast<double>(s % 65536) * 1000.0)));
  }
  if (lLineOffset == 0 && lPartitionOffset == 0) m_dLastTimeToCenterPlayedOutSec = dNow * 0.001;
}
