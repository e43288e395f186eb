#pragma once
// RTEvent: the base of every real-time event (gradient, RF, readout, frequency/phase, sync).
// An event has an ident (at most 31 characters, longer texts are cut), a start time within its event
// block (-1 = none) and the status of its last operation. run(offset) adds the event to the open
// event block at start + offset (see RTFunctions.h).
#include "common/NLSStatus.h"

#include <cstdint>

namespace mrfw::rt {
struct EventRecord;
enum class EventKind : uint8_t { RF = 0, Readout, FreqPhase, Gradient, Sync, Marker };
} // namespace mrfw::rt

class RTEvent {
public:
  static constexpr int kIdentSize = 32;

  RTEvent() = default;
  explicit RTEvent(const char* pszIdent) { setIdent(pszIdent); }
  virtual ~RTEvent() = default;
  RTEvent(const RTEvent&) = default;
  RTEvent& operator=(const RTEvent&) = default;

  void setIdent(const char* pszIdent);
  const char* getIdent() const { return m_szIdent; }
  bool hasIdent() const { return m_szIdent[0] != '\0'; }

  void setStartTime(long lStartTime_us) { m_lStartTime = lStartTime_us; }
  long getStartTime() const { return m_lStartTime; }

  NLS_STATUS getNLSStatus() const { return m_NLSStatus; }
  void setNLSStatus(NLS_STATUS code) { m_NLSStatus = code; }

  // Adds the event to the open event block at start time + offset. False without an open block
  // (status 0xE8250030) or when the event cannot be played (its status says why).
  virtual bool run(long lOffset = 0);

  // Recorder interface of the stand-in.
  virtual mrfw::rt::EventKind mrfw_kind() const { return mrfw::rt::EventKind::Marker; }
  // Fills the kind-specific values of a record; returns the status of playing the event now.
  virtual NLS_STATUS mrfw_fill(mrfw::rt::EventRecord& rec) const;
  // Logical axis slot used by run(): 0 phase, 1 read, 2 slice; -1 for events without an axis.
  virtual int mrfw_axisSlot() const { return -1; }
  // The 128-byte data header of a readout, else null.
  virtual const unsigned char* mrfw_header() const { return nullptr; }
  // The catalogue family an RF pulse was read from (external pulses), else null.
  virtual const char* mrfw_family() const { return nullptr; }

  // Interned ident of this event in the recorder (cached per recorder generation).
  uint16_t mrfw_identId() const;

protected:
  NLS_STATUS m_NLSStatus = 0x28140001u;

private:
  char m_szIdent[kIdentSize] = {};
  long m_lStartTime = -1;
  mutable uint16_t m_uIdentId = 0;
  mutable uint32_t m_uIdentGeneration = 0;
};
