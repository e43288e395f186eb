/*
 * Stores declared values in the limit members and appends the calls with their arguments to the
 * declaration record. Option setters come in through the two option helpers, which cut off the
 * places not passed, record the rest and then let the limit filter it. The constructor links the
 * array limits to this object before they can be indexed, so that index errors also reach its
 * status.
 */
#include "limits/SeqLim.h"

#include "config/System.h"

#include <cstring>

SeqLim::SeqLim() {
  // A new array limit needs its own line here, otherwise a bad index marks only the array's
  // status.
  m_BandWidthPerPixel.mrfw_setOwner(this);
  m_TE.mrfw_setOwner(this);
  m_TI.mrfw_setOwner(this);
  m_TR.mrfw_setOwner(this);
  m_TD.mrfw_setOwner(this);
  m_FlowCompensation.mrfw_setOwner(this);
  m_FlipAngleArray.mrfw_setOwner(this);
  // Not declared by the sequences; the card's extra phase oversampling falls back to it (percent).
  m_PhaseOSMax.setDef(100);
  m_PhaseOSMax.setMax(100);
  m_PhaseOSMax.setInc(1);
}

SeqLim::~SeqLim() = default;

void SeqLim::record(const char* name, std::vector<mrfw::DeclValue> args) {
  m_aDeclarations.push_back({name, std::move(args)});
}

void SeqLim::setText(const char* name, std::string& target, const char* text) {
  target = text != nullptr ? text : "";
  record(name, {target});
}

void SeqLim::setSwitch(const char* name, bool& target, bool on) {
  target = on;
  record(name, {});
}

void SeqLim::setDefaultEVAProt(const wchar_t* path) {
  m_wsDefaultEVAProt = path != nullptr ? path : L"";
  // The record keeps the path as narrow text; characters outside ASCII become '?'.
  std::string narrow;
  for (wchar_t c : m_wsDefaultEVAProt) narrow += (c >= 0 && c < 128) ? static_cast<char>(c) : '?';
  record("setDefaultEVAProt", {narrow});
}

NLS_STATUS SeqLim::setSequenceOwner(const char* owner) {
  // Recorded before the check, so a rejected owner leaves an entry too.
  record("setSequenceOwner", {});
  constexpr size_t kMaxOwner = 15;
  // strnlen looks at 16 bytes at most: 15 bytes pass, 16 or more fail without a scan to the end.
  if (owner == nullptr || strnlen(owner, kMaxOwner + 1) > kMaxOwner) return mrfw::kSeqError;
  m_sOwner.assign(owner, strnlen(owner, kMaxOwner));
  return mrfw::kInternalSuccess;
}

NLS_STATUS SeqLim::setTraRefAmpl(double ampl_V) {
  record("setTraRefAmpl", {ampl_V});
  if (!(ampl_V > 0.0)) return mrfw::kSeqError; // NaN too
  m_dTraRefAmpl = ampl_V;
  return mrfw::kInternalSuccess;
}

NLS_STATUS SeqLim::setMaxTxAmpl(double ampl_V) {
  record("setMaxTxAmpl", {ampl_V});
  if (!(ampl_V > 0.0)) return mrfw::kSeqError;
  m_dMaxTxAmpl = ampl_V;
  return mrfw::kInternalSuccess;
}

void SeqLim::disableSAFEConsistencyCheck() {
  m_bSAFEConsistencyCheck = false;
  record("disableSAFEConsistencyCheck", {});
}

void SeqLim::setPhysioModeAllowed(long s1, long m1, long s2, long m2) {
  record("setPhysioModeAllowed", {s1, m1, s2, m2});
  m_PhysioModes.add(s1, m1, s2, m2);
}

std::vector<long> SeqLim::passedValues(std::initializer_list<long> values) {
  std::vector<long> passed;
  for (long v : values) {
    // The first unfilled place ends the list. A 0 is passed on, so the record keeps it although
    // set() drops it.
    if (v == kNoArg) break;
    passed.push_back(v);
  }
  return passed;
}

void SeqLim::declareOptions(const char* name, ParLimOption<long>& lim, std::initializer_list<long> values) {
  std::vector<long> passed = passedValues(values);
  record(name, std::vector<mrfw::DeclValue>(passed.begin(), passed.end()));
  lim.set(passed);
}

void SeqLim::declareOptionArray(const char* name, ParLimOptionArray& lim, long index,
                                std::initializer_list<long> values) {
  std::vector<long> passed = passedValues(values);
  std::vector<mrfw::DeclValue> args{index};
  // The index leads the entry: index 1 with options 2 and 4 is recorded as 1, 2, 4.
  args.insert(args.end(), passed.begin(), passed.end());
  record(name, std::move(args));
  if (!lim.mrfw_set(index, passed)) setNLS_STATUSCode(mrfw::limits::kIndexOutOfRange);
}

double SeqLim::getReadoutOSFactor() const { return mrfw::cfg::system().readoutOSFactor; }

void SeqLim::mrfw_setDebugMask(uint32_t mask) { m_DebugMode.setMask(mask); }
