/*
 * Places an event in the recorder at its start time plus an offset, and caches the id of its ident
 * text. Failures go into m_NLSStatus; a successful run leaves the earlier status untouched.
 */
#include "rt/RTEvent.h"

#include "rt/mrfw/Codes.h"
#include "rt/mrfw/Recorder.h"

#include <cstring>

void RTEvent::setIdent(const char* pszIdent) {
  std::memset(m_szIdent, 0, sizeof(m_szIdent));
  if (pszIdent != nullptr) {
    // Stops at 31 characters, so the last zeroed byte still terminates the text.
    for (int i = 0; i < kIdentSize - 1 && pszIdent[i] != '\0'; ++i) m_szIdent[i] = pszIdent[i];
  }
  m_uIdentGeneration = 0;
}

bool RTEvent::run(long lOffset) {
  if (m_lStartTime < 0) {
    m_NLSStatus = mrfw::rt::kGradTime;
    return false;
  }
  const int slot = mrfw_axisSlot();
  if (mrfw_kind() == mrfw::rt::EventKind::Gradient && slot < 0) {
    m_NLSStatus = mrfw::rt::kInvalidNumber;
    return false;
  }
  const NLS_STATUS code = mrfw::rt::recorder().add(m_lStartTime + lOffset, *this, slot);
  if (mrfw::isFailure(code)) {
    m_NLSStatus = code;
    return false;
  }
  return true;
}

NLS_STATUS RTEvent::mrfw_fill(mrfw::rt::EventRecord&) const { return mrfw::rt::kOk; }

uint16_t RTEvent::mrfw_identId() const {
  auto& rec = mrfw::rt::recorder();
  // An id holds for one recorder generation only, hence the new lookup when that changes.
  if (m_uIdentGeneration != rec.generation()) {
    m_uIdentId = rec.internIdent(m_szIdent);
    m_uIdentGeneration = rec.generation();
  }
  return m_uIdentId;
}
