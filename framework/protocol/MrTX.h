#pragma once
// Transmit settings: excitation type, RF pulse type, transmit nuclei, reference amplitude,
// reduced B1 sensitivity, and the protocol's list of RF-pulse entries (one per named pulse).
#include "common/SEQEnums.h"
#include "protocol/MrProtStaticArray.h"
#include "protocol/mrfw/ValueField.h"

#include <deque>
#include <string>

class NucleusInfo {
public:
  const char* nucleus() const { return m_nucleus.c_str(); }
  void nucleus(const std::string& name) { m_nucleus = name; }
  bool operator==(const NucleusInfo&) const = default;

private:
  std::string m_nucleus = "1H";
};

// One RF-pulse entry of the protocol, found by the pulse's identifier.
class RFPulse {
public:
  explicit RFPulse(std::string name = {}) : m_name(std::move(name)) {}
  const std::string& name() const { return m_name; }
  bool amplitudeValid() const { return m_amplitudeValid; }
  void amplitudeValid(bool v) { m_amplitudeValid = v; }
  double amplitude() const { return m_amplitude; } // V
  void amplitude(double v) { m_amplitude = v; }
  double userInfo() const { return m_userInfo; }
  void userInfo(double v) { m_userInfo = v; }
  bool operator==(const RFPulse&) const = default;

private:
  std::string m_name;
  bool m_amplitudeValid = false;
  double m_amplitude = 0.0;
  double m_userInfo = 0.0;
};

// Entries keep their addresses while entries are added (a deque), so a pointer obtained from
// getbyName or create stays valid for the life of the protocol object.
class RFPulseList {
public:
  static constexpr long kMaxEntries = 128;

  // The entry of that name, or null.
  RFPulse* getbyName(const std::string& id);
  const RFPulse* getbyName(const std::string& id) const;
  // The entry of that name, created when missing; false (entry null) for an empty name or a full list.
  bool create(const std::string& id, RFPulse*& entry);

  long size() const { return static_cast<long>(m_entries.size()); }
  const std::deque<RFPulse>& entries() const { return m_entries; }
  void clear() { m_entries.clear(); }
  bool operator==(const RFPulseList&) const = default;

private:
  std::deque<RFPulse> m_entries;
};

// F(value type, accessor name, default)
#define MRFW_TXSPEC_VALUES(F)                                                                     \
  F(SEQ::Excitation, excitation, 1)     /* 1 slice-selective, 2 non-selective */                  \
  F(long, rfPulseType, 1)               /* 1 fast, 2 normal, 4 low SAR */                         \
  F(float, referenceAmplitude, 0.0f)    /* V */                                                   \
  F(bool, ReduceB1FieldSens, false)

class MrTXSpec {
public:
  MRFW_TXSPEC_VALUES(MRFW_VALUE_ACCESS)

  MrProtStaticArray<NucleusInfo, 4>& nucleusInfoArray() { return m_nucleusInfo; }
  const MrProtStaticArray<NucleusInfo, 4>& nucleusInfoArray() const { return m_nucleusInfo; }
  RFPulseList& rfPulse() { return m_rfPulse; }
  const RFPulseList& rfPulse() const { return m_rfPulse; }

  bool operator==(const MrTXSpec&) const = default;

private:
  MRFW_TXSPEC_VALUES(MRFW_VALUE_MEMBER)
  MrProtStaticArray<NucleusInfo, 4> m_nucleusInfo;
  RFPulseList m_rfPulse;
};
