#pragma once
// cSeqUT: the unit-test hook of the host build. The system reports test-case switches and
// reference values to the object SeqUT; the stand-in only records the calls, in order, as
// {name, arguments} with the arguments printed ("%ld", "%g", pulse as "pulse"/"null").
#if defined(SEQ_REALTIME) && SEQ_REALTIME
#error "The unit-test hook is a host service: the real-time build has none."
#endif

#include <string>
#include <vector>

class sRF_PULSE;

class cSeqUT {
public:
  struct Record {
    std::string name;
    std::string args;
    bool operator==(const Record&) const = default;
  };

  void EnableTestCase(long lCode, long lOrigin);
  void DisableTestCase(long lCode, long lOrigin, const char* pszReason);
  void setRFThicknessInfo(double dThickness_mm);
  void setRFThicknessInfo(sRF_PULSE* pRF, double dThickness_mm);
  // True once a slice-thickness record has been given.
  bool isRFThicknessInfoSet() const { return m_bThicknessSet; }
  void setExpectedPhysioHalts(long lHalts);
  void setAbsFirstGSMoment(double dMoment);
  void setAbsTETolerance(double dTolerance_us);
  void setSizeOfDimSet(long lSize);
  void setSizeOfDimAcq(long lSize);
  void setVencIndex(long lIndex);

  const std::vector<Record>& mrfw_records() const { return m_records; }
  void mrfw_clear();

private:
  void add(const char* pszName, std::string args) { m_records.push_back({pszName, std::move(args)}); }

  std::vector<Record> m_records;
  bool m_bThicknessSet = false;
};

extern cSeqUT SeqUT;
