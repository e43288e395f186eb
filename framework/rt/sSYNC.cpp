/*
 * Fills the record of a sync event and prepares the oscilloscope trigger, which keeps its
 * arguments even when it rejects them.
 */
#include "rt/sSYNC.h"

#include "rt/mrfw/Codes.h"
#include "rt/mrfw/Recorder.h"

NLS_STATUS sSYNC::mrfw_fill(mrfw::rt::EventRecord& rec) const {
  rec.sync = mrfw::rt::SyncValues{static_cast<int32_t>(m_lDuration), static_cast<int32_t>(m_lChannel),
                                  static_cast<mrfw::rt::SyncKind>(mrfw_syncKind())};
  // Zero passes here, whereas the trigger's prep needs more than 0.
  return m_lDuration < 0 ? mrfw::rt::kGradTime : mrfw::rt::kOk;
}

bool sSYNC_OSC::prep(long lChannel, long lDuration_us) {
  m_lChannel = lChannel;
  m_lDuration = lDuration_us;
  const bool ok = lChannel >= 0 && lDuration_us > 0;
  m_NLSStatus = ok ? mrfw::rt::kOk : mrfw::rt::kGradTime;
  return ok;
}
