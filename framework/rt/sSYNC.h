#pragma once
// Synchronisation events: a plain sync (ident, start, duration), the oscilloscope trigger
// sSYNC_OSC (channel and pulse duration) and the wake-up signal sSYNC_WAKEUP (duration in its
// public member m_lDuration; the sequences write 30 us).
#include "rt/RTEvent.h"

class sSYNC : public RTEvent {
public:
  sSYNC() = default;
  explicit sSYNC(const char* pszIdent) : RTEvent(pszIdent) {}

  void setDuration(long lDuration_us) { m_lDuration = lDuration_us; }
  long getDuration() const { return m_lDuration; }
  long getChannel() const { return m_lChannel; }

  mrfw::rt::EventKind mrfw_kind() const final { return mrfw::rt::EventKind::Sync; }
  NLS_STATUS mrfw_fill(mrfw::rt::EventRecord& rec) const final;

  long m_lDuration = 0; // us
protected:
  virtual int mrfw_syncKind() const { return 0; }
  long m_lChannel = 0;
};

class sSYNC_OSC : public sSYNC {
public:
  sSYNC_OSC() = default;
  explicit sSYNC_OSC(const char* pszIdent) : sSYNC(pszIdent) {}
  // Trigger pulse on an oscilloscope channel (0 or 1) lasting lDuration_us (> 0).
  bool prep(long lChannel, long lDuration_us);

protected:
  int mrfw_syncKind() const override { return 1; }
};

class sSYNC_WAKEUP : public sSYNC {
public:
  sSYNC_WAKEUP() = default;
  explicit sSYNC_WAKEUP(const char* pszIdent) : sSYNC(pszIdent) {}

protected:
  int mrfw_syncKind() const override { return 2; }
};
