#pragma once
// Coil classes: the coil context of a measurement, the selected coil elements of a protocol joined
// with the configuration's coil table, the coil-plug record of stored protocols and the
// plug-to-coil converter (which converts nothing and succeeds).
#include <string>
#include <vector>

class MrCoilSelect;

class MeasCoilContext {
public:
  MeasCoilContext() = default;
  explicit MeasCoilContext(const char* name) : m_sName(name != nullptr ? name : "") {}
  const std::string& getName() const { return m_sName; }

private:
  std::string m_sName;
};

// The protocol's selected coil elements with the properties of the configuration's coils[] entry
// of the same element id (an element the configuration does not know has no properties).
class SelectedCoilElements {
public:
  struct Element {
    std::string elementId;
    std::vector<std::string> applProps;
    long channels = 0;
  };

  SelectedCoilElements(const MrCoilSelect& coilInfo, const MeasCoilContext& context);

  // True when at least one selected element has the application property.
  bool isOneApplProp(const char* prop) const;
  long getNumberOfElements() const { return static_cast<long>(m_aElements.size()); }
  long getNumberOfChannels() const;
  const std::vector<Element>& getElements() const { return m_aElements; }

private:
  std::vector<Element> m_aElements;
};

// Plug identifiers and nibble counts of the 11 coil connectors.
class CoilPlugs {
public:
  static constexpr int kPlugs = 11;

  virtual ~CoilPlugs() = default;
  void setPlug(int i, long id, long nibbles);
  long getPlugId(int i) const { return i >= 0 && i < kPlugs ? m_alPlugId[i] : 0; }
  long getNibbles(int i) const { return i >= 0 && i < kPlugs ? m_alNibbles[i] : 0; }
  // Writes the plugs to the console, one connector per line.
  virtual void print() const;

private:
  long m_alPlugId[kPlugs] = {};
  long m_alNibbles[kPlugs] = {};
};

class SpuSer2MeasCoil {
public:
  bool updateMeasCoil(CoilPlugs& plugs, MeasCoilContext& context, char* name, int nameSize, long* ids,
                      int idCount);
  // Stand-in fault switch for testing callers' failure paths: updateMeasCoil fails while it is
  // set. Cleared by mrfw::resetForTest.
  static void mrfw_failUpdateMeasCoil(bool bFail);
};
