/*
 * Collects the limits a sequence declares and hands each one back for reading or later change. A
 * limit setter passes its own name, its member and its arguments to a private helper, which first
 * records the call and then fills the limit object. Plain numbers, ranges, single values, indexed
 * arrays and option lists have separate helpers. The limit getters return references into this
 * object, so an edit made through them changes the limit but leaves the record as it was. A
 * declaration with an index outside the permitted range shows up in this object's status, since
 * the setters return nothing.
 */
#pragma once
// The sequence limits: every limit a sequence declares at initialisation, with one getter per
// setter returning the limit object, the hint texts, switches, the call context (SeqBuffContext),
// the status word (SeqLimStatus), the debug mask and the linked sequence file name.
//
// Every declaration call is appended to mrfw_declarations() with its arguments in order, so tests
// compare an initialisation with its table and the drivers build the default protocol from it
// (tools/common/DefaultProtocol.h, paths in limits/mrfw/LimitTable.h). Option setters take up to 8
// values; zeros fill empty places and are not options; the first value is the default.
#include "common/NLSStatus.h"
#include "config/Coils.h"
#include "limits/ParControl.h"
#include "limits/ParLim.h"
#include "limits/ParLimArray.h"
#include "limits/ParLimOption.h"
#include "limits/PhysioModeLimit.h"
#include "limits/SeqBuffContext.h"
#include "limits/SeqLimStatus.h"
#include "limits/mrfw/Declaration.h"
#include "trace/SEQDebugMode.h"

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#ifndef SEQ_REALTIME
namespace mrfw::ui {
// A shared_ptr member works with an incomplete type, so this declaration is enough and the header
// needs no include from the user-interface part.
class LinkRegistry;
}
// Only pointers to Sequence are stored and passed below, so its definition is not needed here.
class Sequence;
#endif

// Up to eight option values; places not passed are not recorded.
#define MRFW_SEQLIM_OPTIONS                                                                          \
  long v1, long v2 = SeqLim::kNoArg, long v3 = SeqLim::kNoArg, long v4 = SeqLim::kNoArg,            \
      long v5 = SeqLim::kNoArg, long v6 = SeqLim::kNoArg, long v7 = SeqLim::kNoArg,                 \
      long v8 = SeqLim::kNoArg
// The names must match the parameters in MRFW_SEQLIM_OPTIONS, because this list expands inside the
// setter's body. The eight places equal ParLimOption's kMaxOptions, so a setter call cannot exceed
// that cap. A ninth place would need both macros and that constant changed together.
#define MRFW_SEQLIM_OPTION_LIST {v1, v2, v3, v4, v5, v6, v7, v8}

// As a SeqLimStatus the object can register itself as the owner of its array limits and can store
// a failed declaration in its own status. The array limits are SeqLimStatus objects as well, so
// each of them keeps a status apart from this one.
class SeqLim : public SeqBuffContext, public SeqLimStatus {
public:
  // Marks a place the caller did not fill. Zero cannot do this job, because callers write 0 for an
  // empty place and the record has to keep it. passedValues() stops at the first mark, so LONG_MIN
  // passed as an option would hide itself and the values after it.
  static constexpr long kNoArg = LONG_MIN;

  // Links the seven array limits to this object and gives m_PhaseOSMax its fallback values; the
  // other members start from their own initialisers.
  SeqLim();
  // Virtual, so that an object of a derived class can be deleted through a SeqLim pointer.
  virtual ~SeqLim();
  SeqLim(const SeqLim&) = delete; // limit arrays point back at their owner
  // With both copy operations deleted the class gets no move operations either. A SeqLim therefore
  // stays at one address and has to be passed by reference or pointer.
  SeqLim& operator=(const SeqLim&) = delete;

  // ---- texts
  void setSequenceHintText(const char* text) { setText("setSequenceHintText", m_sHintText, text); }
  // Empty before the first call and also after a call with null. The record tells the two apart,
  // because the call with null still leaves an entry that holds an empty string.
  const std::string& getSequenceHintText() const { return m_sHintText; }
  void setMyOrigFilename(const char* name) { setText("setMyOrigFilename", m_sOrigFilename, name); }
  const std::string& getMyOrigFilename() const { return m_sOrigFilename; }
  // The types are kept as one text, neither split nor checked here. A second call replaces the
  // text and does not add to it.
  void setNotSupportedSystemTypes(const char* types) {
    setText("setNotSupportedSystemTypes", m_sNotSupportedSystemTypes, types);
  }
  const std::string& getNotSupportedSystemTypes() const { return m_sNotSupportedSystemTypes; }
  void setExtSrfFilename(const char* name) { setText("setExtSrfFilename", m_sExtSrfFilename, name); }
  const std::string& getExtSrfFilename() const { return m_sExtSrfFilename; }
  // Read the path back with getDefaultEVAProt(), which returns the wide text unchanged. In the
  // record a name such as ä.evp has become ?.evp and can no longer be used to open the file. Null
  // gives an empty path.
  void setDefaultEVAProt(const wchar_t* path);
  const std::wstring& getDefaultEVAProt() const { return m_wsDefaultEVAProt; }
  // Opaque build data of at most 15 bytes: stored, never printed (the declaration carries no
  // argument). 0x28140001, or 0xEE14000D for a null or longer owner.
  NLS_STATUS setSequenceOwner(const char* owner);
  // Holds the bytes of the last accepted owner up to its first zero byte. A rejected call leaves
  // the earlier owner in place.
  const std::string& mrfw_sequenceOwner() const { return m_sOwner; }

  // ---- transmitter amplitudes of the dialog (V): 0x28140001, or 0xEE14000D when not positive
  NLS_STATUS setTraRefAmpl(double ampl_V);
  // Reads 0.0 until an amplitude was accepted. No accepted call can store 0.0, so that value means
  // not set; a rejected call keeps the previous amplitude.
  double getTraRefAmpl() const { return m_dTraRefAmpl; }
  // Each amplitude is checked by itself and not against the other. After setTraRefAmpl(80.0) a
  // call of setMaxTxAmpl(50.0) succeeds and both values stand.
  NLS_STATUS setMaxTxAmpl(double ampl_V);
  double getMaxTxAmpl() const { return m_dMaxTxAmpl; }

  // ---- consistency check of the host
  void disableSAFEConsistencyCheck();
  // Starts true. There is no call in this class that turns the check on again once it was
  // disabled.
  bool isSAFEConsistencyCheckEnabled() const { return m_bSAFEConsistencyCheck; }

  // ---- physiology modes (signal 1, method 1, signal 2, method 2)
  virtual void setPhysioModeAllowed(long s1, long m1, long s2, long m2);
  // Use isAllowed() on this object to test a concrete mode. After setPhysioModeAllowed(14, 2, 1,
  // 1) it accepts signal 2, 4 or 8 with method 2 and an empty second slot (1, 1). It refuses
  // signal 14 itself, which has more than one bit set.
  const PhysioModeLimit& getPhysioModes() const { return m_PhysioModes; }

  // ---- limits, one getter per setter
  void setAllowedFrequency(long min, long max) { declareRange("setAllowedFrequency", m_AllowedFrequency, min, max); }
  // Lets a sequence adjust the limit after declaring it, for example with setMax() or
  // setDisplayMode(). Such an edit is not recorded, and it does not make an undeclared limit count
  // as declared.
  ParLim<long>& getAllowedFrequency() { return m_AllowedFrequency; }
  // Before the declaration this limit reads 0 for minimum, maximum, increment and default.
  // mrfw_isDeclared() tells that state from a declared range of 0 to 0.
  const ParLim<long>& getAllowedFrequency() const { return m_AllowedFrequency; }
  // One value fills the whole limit: 20.0 becomes minimum, maximum and default, with increment
  // 0.0. The record holds just the one argument.
  void setRequiredGradAmpl(double value) { declareSingle("setRequiredGradAmpl", m_RequiredGradAmpl, value); }
  ParLim<double>& getRequiredGradAmpl() { return m_RequiredGradAmpl; }
  const ParLim<double>& getRequiredGradAmpl() const { return m_RequiredGradAmpl; }
  void setRequiredGradSlewRate(double value) { declareSingle("setRequiredGradSlewRate", m_RequiredGradSlewRate, value); }
  ParLim<double>& getRequiredGradSlewRate() { return m_RequiredGradSlewRate; }
  const ParLim<double>& getRequiredGradSlewRate() const { return m_RequiredGradSlewRate; }
  // For example, setGradients(2, 0, 4, 2) is recorded with all four arguments, while the limit
  // keeps 2 and 4 and takes 2 as its default. The zero and the repeated value are dropped in
  // ParLimOption::set().
  void setGradients(MRFW_SEQLIM_OPTIONS) { declareOptions("setGradients", m_Gradients, MRFW_SEQLIM_OPTION_LIST); }
  // A sequence can narrow the options later through this reference. With 1, 2 and 8 declared,
  // setAllowedMask(3) leaves 1 and 2. That call does not touch the default, so a default of 8 has
  // to be replaced with setDef().
  ParLimOption<long>& getGradients() { return m_Gradients; }
  const ParLimOption<long>& getGradients() const { return m_Gradients; }
  // The order of the arguments matters: (4, 2) and (2, 4) allow the same values, but the first has
  // default 4 and the second default 2.
  void setDimension(MRFW_SEQLIM_OPTIONS) { declareOptions("setDimension", m_Dimension, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getDimension() { return m_Dimension; }
  const ParLimOption<long>& getDimension() const { return m_Dimension; }
  // The third argument is not a step here. setBaseResolution(64, 512, 32, 256) stores increment 1
  // and increment mode 32, so code that steps through the values has to look at getIncMode() as
  // well as getInc().
  void setBaseResolution(long min, long max, long incMode, long def) { declareNumericWithIncMode("setBaseResolution", m_BaseResolution, min, max, incMode, def); }
  ParLim<long>& getBaseResolution() { return m_BaseResolution; }
  const ParLim<long>& getBaseResolution() const { return m_BaseResolution; }
  // The array grows to the index: a first call with index 2 gives size 3, and elements 0 and 1
  // hold zeros. Declare the indexes from 0 upwards without gaps if each element is to carry real
  // bounds.
  void setBandWidthPerPixel(long index, double min, double max, double inc, double def) { declareArray("setBandWidthPerPixel", m_BandWidthPerPixel, index, min, max, inc, def); }
  // A reference taken with operator[] holds only until a setter call with a higher index, because
  // growing the vector can move its elements. Fetch the element again after such a call.
  ParLimArray<double>& getBandWidthPerPixel() { return m_BandWidthPerPixel; }
  // operator[] and checkArrayIndex() are not const, since a failed check writes the status. A
  // const SeqLim therefore offers size() and mrfw_at(), which returns null outside the array and
  // leaves the status alone.
  const ParLimArray<double>& getBandWidthPerPixel() const { return m_BandWidthPerPixel; }
  // This list and the one of setAsymmetricEchoMode() have separate members, so declaring one does
  // not declare the other.
  void setAsymmetricEcho(MRFW_SEQLIM_OPTIONS) { declareOptions("setAsymmetricEcho", m_AsymmetricEcho, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getAsymmetricEcho() { return m_AsymmetricEcho; }
  const ParLimOption<long>& getAsymmetricEcho() const { return m_AsymmetricEcho; }
  void setAsymmetricEchoMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setAsymmetricEchoMode", m_AsymmetricEchoMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getAsymmetricEchoMode() { return m_AsymmetricEchoMode; }
  const ParLimOption<long>& getAsymmetricEchoMode() const { return m_AsymmetricEchoMode; }
  // With a single argument the parameter has no choice left: setReadOutMode(1) gives one allowed
  // value, which is also the default, and the mask 1.
  void setReadOutMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setReadOutMode", m_ReadOutMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getReadOutMode() { return m_ReadOutMode; }
  const ParLimOption<long>& getReadOutMode() const { return m_ReadOutMode; }
  // The third argument is a kind, as in setBaseResolution(). getPELines().setInc() later changes
  // the step but not the kind, which has its own setter, setIncMode().
  void setPELines(long min, long max, long incMode, long def) { declareNumericWithIncMode("setPELines", m_PELines, min, max, incMode, def); }
  ParLim<long>& getPELines() { return m_PELines; }
  const ParLim<long>& getPELines() const { return m_PELines; }
  // The four numbers are stored as passed, for example 1, 127, 2, 1. They are not compared with
  // each other, so the caller has to keep the minimum below the maximum and the default between
  // them.
  void setSegments(long min, long max, long inc, long def) { declareNumeric("setSegments", m_Segments, min, max, inc, def); }
  ParLim<long>& getSegments() { return m_Segments; }
  const ParLim<long>& getSegments() const { return m_Segments; }
  // A second call replaces all four values, while the record keeps both calls in order. The last
  // entry of this name is thus the one that matches what the setter stored.
  void setTurboFactor(long min, long max, long inc, long def) { declareNumeric("setTurboFactor", m_TurboFactor, min, max, inc, def); }
  ParLim<long>& getTurboFactor() { return m_TurboFactor; }
  const ParLim<long>& getTurboFactor() const { return m_TurboFactor; }
  // The display mode survives a new declaration, because mrfw_declare() sets editable only when
  // the word is 0. A limit hidden with setDisplayMode(1) stays hidden after another
  // setEPIFactor().
  void setEPIFactor(long min, long max, long inc, long def) { declareNumeric("setEPIFactor", m_EPIFactor, min, max, inc, def); }
  ParLim<long>& getEPIFactor() { return m_EPIFactor; }
  const ParLim<long>& getEPIFactor() const { return m_EPIFactor; }
  // Takes double, whereas setPhaseOSMax() takes long: a maximum of 12.5 is kept here, but passed
  // there it would be cut to 12 by the conversion.
  void setPhaseOversampling(double min, double max, double inc, double def) { declareNumeric("setPhaseOversampling", m_PhaseOversampling, min, max, inc, def); }
  ParLim<double>& getPhaseOversampling() { return m_PhaseOversampling; }
  const ParLim<double>& getPhaseOversampling() const { return m_PhaseOversampling; }
  // Replaces the fallback set in the constructor. Before the first call the limit reads 0 to 100
  // with step 1 and default 100, yet it counts as undeclared with display mode 0, because the
  // constructor used the single-value setters and not set().
  void setPhaseOSMax(long min, long max, long inc, long def) { declareNumeric("setPhaseOSMax", m_PhaseOSMax, min, max, inc, def); }
  ParLim<long>& getPhaseOSMax() { return m_PhaseOSMax; }
  const ParLim<long>& getPhaseOSMax() const { return m_PhaseOSMax; }
  // A step such as 0.01 has no exact double value. A number built by adding the step repeatedly
  // can miss the maximum by a rounding error, so compare it with a tolerance.
  void setPhaseResolution(double min, double max, double inc, double def) { declareNumeric("setPhaseResolution", m_PhaseResolution, min, max, inc, def); }
  ParLim<double>& getPhaseResolution() { return m_PhaseResolution; }
  const ParLim<double>& getPhaseResolution() const { return m_PhaseResolution; }
  // getAllowedMask() describes the list fully only when the codes are separate bits. The options
  // 1, 2, 4 give mask 7, but so do 3 and 4.
  void setPhasePartialFourierFactor(MRFW_SEQLIM_OPTIONS) { declareOptions("setPhasePartialFourierFactor", m_PhasePartialFourierFactor, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getPhasePartialFourierFactor() { return m_PhasePartialFourierFactor; }
  const ParLimOption<long>& getPhasePartialFourierFactor() const { return m_PhasePartialFourierFactor; }
  // Stored apart from setImagesPerSlab(). Neither number is derived from the other here, so a
  // sequence that limits both has to declare both.
  void setPartition(long min, long max, long inc, long def) { declareNumeric("setPartition", m_Partition, min, max, inc, def); }
  ParLim<long>& getPartition() { return m_Partition; }
  const ParLim<long>& getPartition() const { return m_Partition; }
  void setImagesPerSlab(long min, long max, long inc, long def) { declareNumeric("setImagesPerSlab", m_ImagesPerSlab, min, max, inc, def); }
  ParLim<long>& getImagesPerSlab() { return m_ImagesPerSlab; }
  const ParLim<long>& getImagesPerSlab() const { return m_ImagesPerSlab; }
  void setSliceOversampling(double min, double max, double inc, double def) { declareNumeric("setSliceOversampling", m_SliceOversampling, min, max, inc, def); }
  ParLim<double>& getSliceOversampling() { return m_SliceOversampling; }
  const ParLim<double>& getSliceOversampling() const { return m_SliceOversampling; }
  // Declares a full range, while setMinSliceResolution() takes one value and fills another member.
  // Changing one does not move the bounds of the other.
  void setSliceResolution(double min, double max, double inc, double def) { declareNumeric("setSliceResolution", m_SliceResolution, min, max, inc, def); }
  ParLim<double>& getSliceResolution() { return m_SliceResolution; }
  const ParLim<double>& getSliceResolution() const { return m_SliceResolution; }
  void setSlicePartialFourierFactor(MRFW_SEQLIM_OPTIONS) { declareOptions("setSlicePartialFourierFactor", m_SlicePartialFourierFactor, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getSlicePartialFourierFactor() { return m_SlicePartialFourierFactor; }
  const ParLimOption<long>& getSlicePartialFourierFactor() const { return m_SlicePartialFourierFactor; }
  // Indexes from 0 to 127 are accepted. With index 128 or -1 the array stays unchanged, the call
  // is still recorded, and this object's status becomes 0xEE210002, which is how the caller can
  // learn of it.
  void setTE(long index, long min, long max, long inc, long def) { declareArray("setTE", m_TE, index, min, max, inc, def); }
  // Loop up to size() of this array and not up to a fixed count. One access past the end returns
  // element 0 and also leaves a failure in the status of the whole SeqLim.
  ParLimArray<long>& getTE() { return m_TE; }
  const ParLimArray<long>& getTE() const { return m_TE; }
  // Not tied to the size of the TE array. A larger maximum here creates no TE elements; those come
  // from declaring their indexes.
  void setContrasts(long min, long max, long inc, long def) { declareNumeric("setContrasts", m_Contrasts, min, max, inc, def); }
  ParLim<long>& getContrasts() { return m_Contrasts; }
  const ParLim<long>& getContrasts() const { return m_Contrasts; }
  // Declaring an index again overwrites that element and leaves the size alone. A higher index
  // keeps the elements already filled, since resize() preserves them.
  void setTI(long index, long min, long max, long inc, long def) { declareArray("setTI", m_TI, index, min, max, inc, def); }
  ParLimArray<long>& getTI() { return m_TI; }
  const ParLimArray<long>& getTI() const { return m_TI; }
  // The array and its elements each have a display mode of their own. getTR().setDisplayMode()
  // acts on the array and getTR()[0].setDisplayMode() on the first element, so set the one that
  // the reading code asks for.
  void setTR(long index, long min, long max, long inc, long def) { declareArray("setTR", m_TR, index, min, max, inc, def); }
  ParLimArray<long>& getTR() { return m_TR; }
  const ParLimArray<long>& getTR() const { return m_TR; }
  // A valid call marks both the array and the addressed element as declared. After a first call
  // with index 1 the array and element 1 are declared, while element 0 is not.
  void setTD(long index, long min, long max, long inc, long def) { declareArray("setTD", m_TD, index, min, max, inc, def); }
  // On an empty array operator[] returns a spare element that is reset at each such access. Values
  // written into it do not last and do not make the array larger.
  ParLimArray<long>& getTD() { return m_TD; }
  const ParLimArray<long>& getTD() const { return m_TD; }
  void setSlices(long min, long max, long inc, long def) { declareNumeric("setSlices", m_Slices, min, max, inc, def); }
  ParLim<long>& getSlices() { return m_Slices; }
  const ParLim<long>& getSlices() const { return m_Slices; }
  // Integer arguments become double at this signature, so setSliceThickness(1, 10, 1, 5) compiles
  // although the template behind it demands one common type.
  void setSliceThickness(double min, double max, double inc, double def) { declareNumeric("setSliceThickness", m_SliceThickness, min, max, inc, def); }
  ParLim<double>& getSliceThickness() { return m_SliceThickness; }
  const ParLim<double>& getSliceThickness() const { return m_SliceThickness; }
  void setConcatenations(long min, long max, long inc, long def) { declareNumeric("setConcatenations", m_Concatenations, min, max, inc, def); }
  ParLim<long>& getConcatenations() { return m_Concatenations; }
  const ParLim<long>& getConcatenations() const { return m_Concatenations; }
  // A range has no step and no default of its own: (5.0, 150.0) gives increment 0.0 and default
  // 5.0, and the record holds two arguments.
  void setSlabThickness(double min, double max) { declareRange("setSlabThickness", m_SlabThickness, min, max); }
  ParLim<double>& getSlabThickness() { return m_SlabThickness; }
  const ParLim<double>& getSlabThickness() const { return m_SlabThickness; }
  // The sign is not restricted, so a negative minimum such as -0.5 is stored as it is.
  void setSliceDistanceFactor(double min, double max, double inc, double def) { declareNumeric("setSliceDistanceFactor", m_SliceDistanceFactor, min, max, inc, def); }
  ParLim<double>& getSliceDistanceFactor() { return m_SliceDistanceFactor; }
  const ParLim<double>& getSliceDistanceFactor() const { return m_SliceDistanceFactor; }
  void set3DPartThickness(double min, double max, double inc, double def) { declareNumeric("set3DPartThickness", m_3DPartThickness, min, max, inc, def); }
  ParLim<double>& get3DPartThickness() { return m_3DPartThickness; }
  const ParLim<double>& get3DPartThickness() const { return m_3DPartThickness; }
  // The value becomes both bounds, so getMin(), getMax() and getDef() all return the same number.
  void setMinSliceResolution(double value) { declareSingle("setMinSliceResolution", m_MinSliceResolution, value); }
  ParLim<double>& getMinSliceResolution() { return m_MinSliceResolution; }
  const ParLim<double>& getMinSliceResolution() const { return m_MinSliceResolution; }
  void setReadoutFOV(double min, double max, double inc, double def) { declareNumeric("setReadoutFOV", m_ReadoutFOV, min, max, inc, def); }
  ParLim<double>& getReadoutFOV() { return m_ReadoutFOV; }
  const ParLim<double>& getReadoutFOV() const { return m_ReadoutFOV; }
  void setPhaseFOV(double min, double max, double inc, double def) { declareNumeric("setPhaseFOV", m_PhaseFOV, min, max, inc, def); }
  ParLim<double>& getPhaseFOV() { return m_PhaseFOV; }
  const ParLim<double>& getPhaseFOV() const { return m_PhaseFOV; }
  // At least one argument is required, because v1 has no default. A call with nothing but 0 is
  // accepted: the list is then empty and the default 0, although the limit counts as declared.
  void setMultiSliceMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setMultiSliceMode", m_MultiSliceMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getMultiSliceMode() { return m_MultiSliceMode; }
  const ParLimOption<long>& getMultiSliceMode() const { return m_MultiSliceMode; }
  // C++ fills left-out arguments from the right, so a gap inside the list has to be written as 0,
  // as in (1, 0, 4).
  void setSliceSeriesMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setSliceSeriesMode", m_SliceSeriesMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getSliceSeriesMode() { return m_SliceSeriesMode; }
  const ParLimOption<long>& getSliceSeriesMode() const { return m_SliceSeriesMode; }
  // Recorded by name without arguments, so the record tells on from off by the two method names.
  void enableSliceShift() { setSwitch("enableSliceShift", m_bSliceShift, true); }
  // The later of the two calls decides the state, and both stay in the record.
  void disableSliceShift() { setSwitch("disableSliceShift", m_bSliceShift, false); }
  // Also false when neither call was made. A switch is a plain bool and not a ParControl, so it
  // has no declared flag and no display mode.
  bool isSliceShiftEnabled() const { return m_bSliceShift; }
  void enableMSMA() { setSwitch("enableMSMA", m_bMSMA, true); }
  void disableMSMA() { setSwitch("disableMSMA", m_bMSMA, false); }
  bool isMSMAEnabled() const { return m_bMSMA; }
  void enableOffcenter() { setSwitch("enableOffcenter", m_bOffcenter, true); }
  void disableOffcenter() { setSwitch("disableOffcenter", m_bOffcenter, false); }
  bool isOffcenterEnabled() const { return m_bOffcenter; }
  // Stored declarations: changing the store-images setting, automatic alignment (slice and
  // localizer) with its algorithm modes (each call adds one mode bit), slice-alignment support.
  void enableChangeStoreImages() { setSwitch("enableChangeStoreImages", m_bChangeStoreImages, true); }
  // Stays true once enableChangeStoreImages() ran, because this class has no call that clears it.
  // The same holds for the two switches that follow.
  bool isChangeStoreImagesEnabled() const { return m_bChangeStoreImages; }
  void enableAAS() { setSwitch("enableAAS", m_bAAS, true); }
  bool isAASEnabled() const { return m_bAAS; }
  void enableAALS() { setSwitch("enableAALS", m_bAALS, true); }
  bool isAALSEnabled() const { return m_bAALS; }
  // Modes add up and do not replace each other: 1 and then 4 give 5, and another 4 leaves 5. There
  // is no call that removes a bit.
  void setAAAlgoMode(long lMode) { m_lAAAlgoModes |= lMode; }
  long getAAAlgoModes() const { return m_lAAAlgoModes; }
  // This switch starts true, unlike slice shift, MSMA and off-centre. On an untouched SeqLim it is
  // the disable call that changes the answer.
  void enableSliceAlignmentSupport() { setSwitch("enableSliceAlignmentSupport", m_bSliceAlignmentSupport, true); }
  void disableSliceAlignmentSupport() { setSwitch("disableSliceAlignmentSupport", m_bSliceAlignmentSupport, false); }
  bool isSliceAlignmentSupportEnabled() const { return m_bSliceAlignmentSupport; }
  // isAllowed() searches the list and does not test the mask. With 1 and 2 declared the mask is 3,
  // yet isAllowed(3) is false, because a combined code has to be declared as a value of its own.
  void setAllowedSliceOrientation(MRFW_SEQLIM_OPTIONS) { declareOptions("setAllowedSliceOrientation", m_AllowedSliceOrientation, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getAllowedSliceOrientation() { return m_AllowedSliceOrientation; }
  const ParLimOption<long>& getAllowedSliceOrientation() const { return m_AllowedSliceOrientation; }
  // Fills a different member from setFlipAngleArray(). A sequence that uses both the single angle
  // and the array has to declare both.
  void setFlipAngle(double min, double max, double inc, double def) { declareNumeric("setFlipAngle", m_FlipAngle, min, max, inc, def); }
  ParLim<double>& getFlipAngle() { return m_FlipAngle; }
  const ParLim<double>& getFlipAngle() const { return m_FlipAngle; }
  void setRFSpoiling(MRFW_SEQLIM_OPTIONS) { declareOptions("setRFSpoiling", m_RFSpoiling, MRFW_SEQLIM_OPTION_LIST); }
  // Phase-encoding rewinder (fast-imaging section): 2 on, 1 off.
  void setPhaseEncRE(MRFW_SEQLIM_OPTIONS) { declareOptions("setPhaseEncRE", m_PhaseEncRE, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getPhaseEncRE() { return m_PhaseEncRE; }
  const ParLimOption<long>& getPhaseEncRE() const { return m_PhaseEncRE; }
  ParLimOption<long>& getRFSpoiling() { return m_RFSpoiling; }
  const ParLimOption<long>& getRFSpoiling() const { return m_RFSpoiling; }
  // The parameters are long. Values of an unscoped enumeration convert by themselves, while those
  // of an enum class need a static_cast<long>.
  void setRFPulseType(MRFW_SEQLIM_OPTIONS) { declareOptions("setRFPulseType", m_RFPulseType, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getRFPulseType() { return m_RFPulseType; }
  const ParLimOption<long>& getRFPulseType() const { return m_RFPulseType; }
  void setExcitationPulse(MRFW_SEQLIM_OPTIONS) { declareOptions("setExcitationPulse", m_ExcitationPulse, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getExcitationPulse() { return m_ExcitationPulse; }
  const ParLimOption<long>& getExcitationPulse() const { return m_ExcitationPulse; }
  void setIntro(MRFW_SEQLIM_OPTIONS) { declareOptions("setIntro", m_Intro, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getIntro() { return m_Intro; }
  const ParLimOption<long>& getIntro() const { return m_Intro; }
  void setAveragingMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setAveragingMode", m_AveragingMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getAveragingMode() { return m_AveragingMode; }
  const ParLimOption<long>& getAveragingMode() const { return m_AveragingMode; }
  void setEllipticalScanning(MRFW_SEQLIM_OPTIONS) { declareOptions("setEllipticalScanning", m_EllipticalScanning, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getEllipticalScanning() { return m_EllipticalScanning; }
  const ParLimOption<long>& getEllipticalScanning() const { return m_EllipticalScanning; }
  // Declaring the mode alone leaves the number and the thickness below undeclared, and an
  // undeclared limit reads 0 as its maximum.
  void setRSatMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setRSatMode", m_RSatMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getRSatMode() { return m_RSatMode; }
  const ParLimOption<long>& getRSatMode() const { return m_RSatMode; }
  // In numeric limits 0 is an ordinary value, so a minimum or default of 0 is kept. Only the
  // option setters treat 0 as an empty place.
  void setRSats(long min, long max, long inc, long def) { declareNumeric("setRSats", m_RSats, min, max, inc, def); }
  ParLim<long>& getRSats() { return m_RSats; }
  const ParLim<long>& getRSats() const { return m_RSats; }
  void setRSatThickness(double min, double max, double inc, double def) { declareNumeric("setRSatThickness", m_RSatThickness, min, max, inc, def); }
  ParLim<double>& getRSatThickness() { return m_RSatThickness; }
  const ParLim<double>& getRSatThickness() const { return m_RSatThickness; }
  void setTSats(long min, long max, long inc, long def) { declareNumeric("setTSats", m_TSats, min, max, inc, def); }
  ParLim<long>& getTSats() { return m_TSats; }
  const ParLim<long>& getTSats() const { return m_TSats; }
  void setTSatThickness(double min, double max, double inc, double def) { declareNumeric("setTSatThickness", m_TSatThickness, min, max, inc, def); }
  ParLim<double>& getTSatThickness() { return m_TSatThickness; }
  const ParLim<double>& getTSatThickness() const { return m_TSatThickness; }
  void setTSatGapToSlice(double min, double max, double inc, double def) { declareNumeric("setTSatGapToSlice", m_TSatGapToSlice, min, max, inc, def); }
  ParLim<double>& getTSatGapToSlice() { return m_TSatGapToSlice; }
  const ParLim<double>& getTSatGapToSlice() const { return m_TSatGapToSlice; }
  void setPSatMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setPSatMode", m_PSatMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getPSatMode() { return m_PSatMode; }
  const ParLimOption<long>& getPSatMode() const { return m_PSatMode; }
  void setPSatThickness(double min, double max, double inc, double def) { declareNumeric("setPSatThickness", m_PSatThickness, min, max, inc, def); }
  ParLim<double>& getPSatThickness() { return m_PSatThickness; }
  const ParLim<double>& getPSatThickness() const { return m_PSatThickness; }
  void setPSatGapToSlice(double min, double max, double inc, double def) { declareNumeric("setPSatGapToSlice", m_PSatGapToSlice, min, max, inc, def); }
  ParLim<double>& getPSatGapToSlice() { return m_PSatGapToSlice; }
  const ParLim<double>& getPSatGapToSlice() const { return m_PSatGapToSlice; }
  // A new list replaces the old one and is not merged with it: (1, 2) followed by (4) leaves 4 as
  // the one allowed value and as the default.
  void setFatSuppression(MRFW_SEQLIM_OPTIONS) { declareOptions("setFatSuppression", m_FatSuppression, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getFatSuppression() { return m_FatSuppression; }
  const ParLimOption<long>& getFatSuppression() const { return m_FatSuppression; }
  void setWaterSuppression(MRFW_SEQLIM_OPTIONS) { declareOptions("setWaterSuppression", m_WaterSuppression, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getWaterSuppression() { return m_WaterSuppression; }
  const ParLimOption<long>& getWaterSuppression() const { return m_WaterSuppression; }
  void setFatSatMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setFatSatMode", m_FatSatMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getFatSatMode() { return m_FatSatMode; }
  const ParLimOption<long>& getFatSatMode() const { return m_FatSatMode; }
  void setMTC(MRFW_SEQLIM_OPTIONS) { declareOptions("setMTC", m_MTC, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getMTC() { return m_MTC; }
  const ParLimOption<long>& getMTC() const { return m_MTC; }
  void setInversion(MRFW_SEQLIM_OPTIONS) { declareOptions("setInversion", m_Inversion, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getInversion() { return m_Inversion; }
  const ParLimOption<long>& getInversion() const { return m_Inversion; }
  void setIRPulseThicknessFactor(double min, double max, double inc, double def) { declareNumeric("setIRPulseThicknessFactor", m_IRPulseThicknessFactor, min, max, inc, def); }
  ParLim<double>& getIRPulseThicknessFactor() { return m_IRPulseThicknessFactor; }
  const ParLim<double>& getIRPulseThicknessFactor() const { return m_IRPulseThicknessFactor; }
  void setSaturationRecovery(MRFW_SEQLIM_OPTIONS) { declareOptions("setSaturationRecovery", m_SaturationRecovery, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getSaturationRecovery() { return m_SaturationRecovery; }
  const ParLimOption<long>& getSaturationRecovery() const { return m_SaturationRecovery; }
  // The options are not tied to setDarkBloodFlipAngle() and setDarkBloodThickness() further down,
  // which have to be called separately when those bounds are needed.
  void setDarkBlood(MRFW_SEQLIM_OPTIONS) { declareOptions("setDarkBlood", m_DarkBlood, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getDarkBlood() { return m_DarkBlood; }
  const ParLimOption<long>& getDarkBlood() const { return m_DarkBlood; }
  // A code of 0 cannot become an option, because it is dropped as an empty place. An enumeration
  // used with these setters needs a non-zero code for each choice, including the one for off.
  void setTagging(MRFW_SEQLIM_OPTIONS) { declareOptions("setTagging", m_Tagging, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getTagging() { return m_Tagging; }
  const ParLimOption<long>& getTagging() const { return m_Tagging; }
  void setGridTagDistance(double min, double max, double inc, double def) { declareNumeric("setGridTagDistance", m_GridTagDistance, min, max, inc, def); }
  ParLim<double>& getGridTagDistance() { return m_GridTagDistance; }
  const ParLim<double>& getGridTagDistance() const { return m_GridTagDistance; }
  void setLineTagDistance(double min, double max, double inc, double def) { declareNumeric("setLineTagDistance", m_LineTagDistance, min, max, inc, def); }
  ParLim<double>& getLineTagDistance() { return m_LineTagDistance; }
  const ParLim<double>& getLineTagDistance() const { return m_LineTagDistance; }
  void setAverages(long min, long max, long inc, long def) { declareNumeric("setAverages", m_Averages, min, max, inc, def); }
  ParLim<long>& getAverages() { return m_Averages; }
  const ParLim<long>& getAverages() const { return m_Averages; }
  void setRepetitionsDelayTime(long min, long max, long inc, long def) { declareNumeric("setRepetitionsDelayTime", m_RepetitionsDelayTime, min, max, inc, def); }
  ParLim<long>& getRepetitionsDelayTime() { return m_RepetitionsDelayTime; }
  const ParLim<long>& getRepetitionsDelayTime() const { return m_RepetitionsDelayTime; }
  void setMeasPause(long min, long max, long inc, long def) { declareNumeric("setMeasPause", m_MeasPause, min, max, inc, def); }
  ParLim<long>& getMeasPause() { return m_MeasPause; }
  const ParLim<long>& getMeasPause() const { return m_MeasPause; }
  // getIncMode() stays 0 for this limit unless someone calls setIncMode() through the getter, so
  // the third argument is a real step here.
  void setPhases(long min, long max, long inc, long def) { declareNumeric("setPhases", m_Phases, min, max, inc, def); }
  ParLim<long>& getPhases() { return m_Phases; }
  const ParLim<long>& getPhases() const { return m_Phases; }
  void setCardiacScanWindowDialog(MRFW_SEQLIM_OPTIONS) { declareOptions("setCardiacScanWindowDialog", m_CardiacScanWindowDialog, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getCardiacScanWindowDialog() { return m_CardiacScanWindowDialog; }
  const ParLimOption<long>& getCardiacScanWindowDialog() const { return m_CardiacScanWindowDialog; }
  void enableCaptureCycle() { setSwitch("enableCaptureCycle", m_bCaptureCycle, true); }
  void disableCaptureCycle() { setSwitch("disableCaptureCycle", m_bCaptureCycle, false); }
  bool isCaptureCycleEnabled() const { return m_bCaptureCycle; }
  void setRepetitions(long min, long max, long inc, long def) { declareNumeric("setRepetitions", m_Repetitions, min, max, inc, def); }
  ParLim<long>& getRepetitions() { return m_Repetitions; }
  const ParLim<long>& getRepetitions() const { return m_Repetitions; }
  // getValues() keeps the order of the call, which the mask loses: (4, 1) is listed as 4, 1 with
  // default 4, while getAllowedMask() gives 5.
  void setReconstructionMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setReconstructionMode", m_ReconstructionMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getReconstructionMode() { return m_ReconstructionMode; }
  const ParLimOption<long>& getReconstructionMode() const { return m_ReconstructionMode; }
  void set2DInterpolation(MRFW_SEQLIM_OPTIONS) { declareOptions("set2DInterpolation", m_2DInterpolation, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& get2DInterpolation() { return m_2DInterpolation; }
  const ParLimOption<long>& get2DInterpolation() const { return m_2DInterpolation; }
  void setSWI(MRFW_SEQLIM_OPTIONS) { declareOptions("setSWI", m_SWI, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getSWI() { return m_SWI; }
  const ParLimOption<long>& getSWI() const { return m_SWI; }
  void setDistortionCorrMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setDistortionCorrMode", m_DistortionCorrMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getDistortionCorrMode() { return m_DistortionCorrMode; }
  const ParLimOption<long>& getDistortionCorrMode() const { return m_DistortionCorrMode; }
  // A declared limit stays declared, because ParControl has no method that clears the flag. To
  // take the parameter away again, hide it with setDisplayMode(1).
  void setPhaseStabilisation(MRFW_SEQLIM_OPTIONS) { declareOptions("setPhaseStabilisation", m_PhaseStabilisation, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getPhaseStabilisation() { return m_PhaseStabilisation; }
  const ParLimOption<long>& getPhaseStabilisation() const { return m_PhaseStabilisation; }
  // The index comes first and is not an option: setFlowCompensation(1, 2, 4) allows 2 and 4 for
  // index 1, with default 2.
  void setFlowCompensation(long index, MRFW_SEQLIM_OPTIONS) { declareOptionArray("setFlowCompensation", m_FlowCompensation, index, MRFW_SEQLIM_OPTION_LIST); }
  // An element that was skipped when the array grew has an empty option list. isAllowed() is then
  // false for any value and getDef() returns 0.
  ParLimOptionArray& getFlowCompensation() { return m_FlowCompensation; }
  const ParLimOptionArray& getFlowCompensation() const { return m_FlowCompensation; }
  void setPATMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setPATMode", m_PATMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getPATMode() { return m_PATMode; }
  const ParLimOption<long>& getPATMode() const { return m_PATMode; }
  void setRefScanMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setRefScanMode", m_RefScanMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getRefScanMode() { return m_RefScanMode; }
  const ParLimOption<long>& getRefScanMode() const { return m_RefScanMode; }
  // This limit and setAccelFactor3D() bound each factor alone. A bound on their product cannot be
  // expressed here and has to be checked by the code that combines them.
  void setAccelFactorPE(long min, long max, long inc, long def) { declareNumeric("setAccelFactorPE", m_AccelFactorPE, min, max, inc, def); }
  ParLim<long>& getAccelFactorPE() { return m_AccelFactorPE; }
  const ParLim<long>& getAccelFactorPE() const { return m_AccelFactorPE; }
  void setRefLinesPE(long min, long max, long inc, long def) { declareNumeric("setRefLinesPE", m_RefLinesPE, min, max, inc, def); }
  ParLim<long>& getRefLinesPE() { return m_RefLinesPE; }
  const ParLim<long>& getRefLinesPE() const { return m_RefLinesPE; }
  void setAccelFactor3D(long min, long max, long inc, long def) { declareNumeric("setAccelFactor3D", m_AccelFactor3D, min, max, inc, def); }
  ParLim<long>& getAccelFactor3D() { return m_AccelFactor3D; }
  const ParLim<long>& getAccelFactor3D() const { return m_AccelFactor3D; }
  void setRefLines3D(long min, long max, long inc, long def) { declareNumeric("setRefLines3D", m_RefLines3D, min, max, inc, def); }
  ParLim<long>& getRefLines3D() { return m_RefLines3D; }
  const ParLim<long>& getRefLines3D() const { return m_RefLines3D; }
  void setAdjShim(MRFW_SEQLIM_OPTIONS) { declareOptions("setAdjShim", m_AdjShim, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getAdjShim() { return m_AdjShim; }
  const ParLimOption<long>& getAdjShim() const { return m_AdjShim; }
  void setMultipleSeriesMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setMultipleSeriesMode", m_MultipleSeriesMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getMultipleSeriesMode() { return m_MultipleSeriesMode; }
  const ParLimOption<long>& getMultipleSeriesMode() const { return m_MultipleSeriesMode; }
  void setAdjMDS(MRFW_SEQLIM_OPTIONS) { declareOptions("setAdjMDS", m_AdjMDS, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getAdjMDS() { return m_AdjMDS; }
  const ParLimOption<long>& getAdjMDS() const { return m_AdjMDS; }
  void setMDSMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setMDSMode", m_MDSMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getMDSMode() { return m_MDSMode; }
  const ParLimOption<long>& getMDSMode() const { return m_MDSMode; }
  // The recorded name follows the spelling of the method, with Mds here but MDS in setMDSMode(). A
  // comparison with the recorded text has to use the exact letters.
  void setMdsRangeExtension(double min, double max, double inc, double def) { declareNumeric("setMdsRangeExtension", m_MdsRangeExtension, min, max, inc, def); }
  ParLim<double>& getMdsRangeExtension() { return m_MdsRangeExtension; }
  const ParLim<double>& getMdsRangeExtension() const { return m_MdsRangeExtension; }
  void setApplicationDetails(MRFW_SEQLIM_OPTIONS) { declareOptions("setApplicationDetails", m_ApplicationDetails, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getApplicationDetails() { return m_ApplicationDetails; }
  const ParLimOption<long>& getApplicationDetails() const { return m_ApplicationDetails; }
  // Separate from setAllowedSliceOrientation(): neither list narrows the other, so code that needs
  // an orientation allowed by both has to ask both.
  void setMdsAllowedSliceOrientation(MRFW_SEQLIM_OPTIONS) { declareOptions("setMdsAllowedSliceOrientation", m_MdsAllowedSliceOrientation, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getMdsAllowedSliceOrientation() { return m_MdsAllowedSliceOrientation; }
  const ParLimOption<long>& getMdsAllowedSliceOrientation() const { return m_MdsAllowedSliceOrientation; }
  void setTableSpeedNumerator(long min, long max, long inc, long def) { declareNumeric("setTableSpeedNumerator", m_TableSpeedNumerator, min, max, inc, def); }
  ParLim<long>& getTableSpeedNumerator() { return m_TableSpeedNumerator; }
  const ParLim<long>& getTableSpeedNumerator() const { return m_TableSpeedNumerator; }
  // Do not confuse this with setLinesPerShot(), setSegments() or setShots(). The four names are
  // close, but each call fills its own member and none of them is computed from the others.
  void setLinesPerSegment(long min, long max, long inc, long def) { declareNumeric("setLinesPerSegment", m_LinesPerSegment, min, max, inc, def); }
  ParLim<long>& getLinesPerSegment() { return m_LinesPerSegment; }
  const ParLim<long>& getLinesPerSegment() const { return m_LinesPerSegment; }
  void setDixon(MRFW_SEQLIM_OPTIONS) { declareOptions("setDixon", m_Dixon, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getDixon() { return m_Dixon; }
  const ParLimOption<long>& getDixon() const { return m_Dixon; }
  // Where long has 32 bits, as on Windows, a bound given in microseconds cannot exceed 2147483647,
  // which is about 2147 s.
  void setBreathHoldDuration_us(long min, long max, long inc, long def) { declareNumeric("setBreathHoldDuration_us", m_BreathHoldDuration_us, min, max, inc, def); }
  ParLim<long>& getBreathHoldDuration_us() { return m_BreathHoldDuration_us; }
  const ParLim<long>& getBreathHoldDuration_us() const { return m_BreathHoldDuration_us; }
  void setBreathHoldRepeatedSegments(long min, long max, long inc, long def) { declareNumeric("setBreathHoldRepeatedSegments", m_BreathHoldRepeatedSegments, min, max, inc, def); }
  ParLim<long>& getBreathHoldRepeatedSegments() { return m_BreathHoldRepeatedSegments; }
  const ParLim<long>& getBreathHoldRepeatedSegments() const { return m_BreathHoldRepeatedSegments; }
  void setSequenceType(MRFW_SEQLIM_OPTIONS) { declareOptions("setSequenceType", m_SequenceType, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getSequenceType() { return m_SequenceType; }
  const ParLimOption<long>& getSequenceType() const { return m_SequenceType; }
  // getDef() on this limit returns the declared default and not the value a protocol holds at the
  // moment. The limit objects store no current values.
  void setParametricMapping(MRFW_SEQLIM_OPTIONS) { declareOptions("setParametricMapping", m_ParametricMapping, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getParametricMapping() { return m_ParametricMapping; }
  const ParLimOption<long>& getParametricMapping() const { return m_ParametricMapping; }
  // Declaring is enough to make the parameter shown, since an untouched display mode becomes 4. To
  // show it as read-only, call setDisplayMode(2) on the getter's result.
  void setInteractiveRealtime(MRFW_SEQLIM_OPTIONS) { declareOptions("setInteractiveRealtime", m_InteractiveRealtime, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getInteractiveRealtime() { return m_InteractiveRealtime; }
  const ParLimOption<long>& getInteractiveRealtime() const { return m_InteractiveRealtime; }
  void setHyperEcho(MRFW_SEQLIM_OPTIONS) { declareOptions("setHyperEcho", m_HyperEcho, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getHyperEcho() { return m_HyperEcho; }
  const ParLimOption<long>& getHyperEcho() const { return m_HyperEcho; }
  // setDef() on the returned limit does not test the list. After (1, 2) a call of setDef(4) makes
  // 4 the default while isAllowed(4) stays false, so pass one of the declared values.
  void setTOM(MRFW_SEQLIM_OPTIONS) { declareOptions("setTOM", m_TOM, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getTOM() { return m_TOM; }
  const ParLimOption<long>& getTOM() const { return m_TOM; }
  void setAngioTONERamp(long min, long max, long inc, long def) { declareNumeric("setAngioTONERamp", m_AngioTONERamp, min, max, inc, def); }
  ParLim<long>& getAngioTONERamp() { return m_AngioTONERamp; }
  const ParLim<long>& getAngioTONERamp() const { return m_AngioTONERamp; }
  void setCardiacTriggerWindow(long min, long max, long inc, long def) { declareNumeric("setCardiacTriggerWindow", m_CardiacTriggerWindow, min, max, inc, def); }
  ParLim<long>& getCardiacTriggerWindow() { return m_CardiacTriggerWindow; }
  const ParLim<long>& getCardiacTriggerWindow() const { return m_CardiacTriggerWindow; }
  void setLinesPerShot(long min, long max, long inc, long def) { declareNumeric("setLinesPerShot", m_LinesPerShot, min, max, inc, def); }
  ParLim<long>& getLinesPerShot() { return m_LinesPerShot; }
  const ParLim<long>& getLinesPerShot() const { return m_LinesPerShot; }
  void setNoOfVelocities(long min, long max, long inc, long def) { declareNumeric("setNoOfVelocities", m_NoOfVelocities, min, max, inc, def); }
  ParLim<long>& getNoOfVelocities() { return m_NoOfVelocities; }
  const ParLim<long>& getNoOfVelocities() const { return m_NoOfVelocities; }
  // setIsFixed() on this limit stores a flag and nothing more. Minimum, maximum and display mode
  // keep their values, and the setter here does not reset the flag.
  void setRetroGatedImages(long min, long max, long inc, long def) { declareNumeric("setRetroGatedImages", m_RetroGatedImages, min, max, inc, def); }
  ParLim<long>& getRetroGatedImages() { return m_RetroGatedImages; }
  const ParLim<long>& getRetroGatedImages() const { return m_RetroGatedImages; }
  void setShots(long min, long max, long inc, long def) { declareNumeric("setShots", m_Shots, min, max, inc, def); }
  ParLim<long>& getShots() { return m_Shots; }
  const ParLim<long>& getShots() const { return m_Shots; }
  void setT1Estimate(long min, long max, long inc, long def) { declareNumeric("setT1Estimate", m_T1Estimate, min, max, inc, def); }
  ParLim<long>& getT1Estimate() { return m_T1Estimate; }
  const ParLim<long>& getT1Estimate() const { return m_T1Estimate; }
  void setDarkBloodFlipAngle(double min, double max, double inc, double def) { declareNumeric("setDarkBloodFlipAngle", m_DarkBloodFlipAngle, min, max, inc, def); }
  ParLim<double>& getDarkBloodFlipAngle() { return m_DarkBloodFlipAngle; }
  const ParLim<double>& getDarkBloodFlipAngle() const { return m_DarkBloodFlipAngle; }
  void setDarkBloodThickness(double min, double max, double inc, double def) { declareNumeric("setDarkBloodThickness", m_DarkBloodThickness, min, max, inc, def); }
  ParLim<double>& getDarkBloodThickness() { return m_DarkBloodThickness; }
  const ParLim<double>& getDarkBloodThickness() const { return m_DarkBloodThickness; }
  void setSorvelCoverage(double min, double max, double inc, double def) { declareNumeric("setSorvelCoverage", m_SorvelCoverage, min, max, inc, def); }
  ParLim<double>& getSorvelCoverage() { return m_SorvelCoverage; }
  const ParLim<double>& getSorvelCoverage() const { return m_SorvelCoverage; }
  // Equal minimum and maximum leave one possible value, but isFixed() does not follow from that:
  // the flag changes through setIsFixed() alone.
  void setVelocity(double min, double max, double inc, double def) { declareNumeric("setVelocity", m_Velocity, min, max, inc, def); }
  ParLim<double>& getVelocity() { return m_Velocity; }
  const ParLim<double>& getVelocity() const { return m_Velocity; }
  void setMaxPhaseResolution(double value) { declareSingle("setMaxPhaseResolution", m_MaxPhaseResolution, value); }
  // Returned as a full ParLim<double>, so code that reads limits can handle this single value like
  // a range whose two ends meet.
  ParLim<double>& getMaxPhaseResolution() { return m_MaxPhaseResolution; }
  const ParLim<double>& getMaxPhaseResolution() const { return m_MaxPhaseResolution; }
  // Calls with indexes 0, 1 and 2 give three elements with a range each. The record then has three
  // entries of the same name, told apart by their first argument.
  void setFlipAngleArray(long index, double min, double max, double inc, double def) { declareArray("setFlipAngleArray", m_FlipAngleArray, index, min, max, inc, def); }
  ParLimArray<double>& getFlipAngleArray() { return m_FlipAngleArray; }
  const ParLimArray<double>& getFlipAngleArray() const { return m_FlipAngleArray; }
  void setArrhythmiaDetection(MRFW_SEQLIM_OPTIONS) { declareOptions("setArrhythmiaDetection", m_ArrhythmiaDetection, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getArrhythmiaDetection() { return m_ArrhythmiaDetection; }
  const ParLimOption<long>& getArrhythmiaDetection() const { return m_ArrhythmiaDetection; }
  void setAutoAngle(MRFW_SEQLIM_OPTIONS) { declareOptions("setAutoAngle", m_AutoAngle, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getAutoAngle() { return m_AutoAngle; }
  const ParLimOption<long>& getAutoAngle() const { return m_AutoAngle; }
  void setCompensateT2Decay(MRFW_SEQLIM_OPTIONS) { declareOptions("setCompensateT2Decay", m_CompensateT2Decay, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getCompensateT2Decay() { return m_CompensateT2Decay; }
  const ParLimOption<long>& getCompensateT2Decay() const { return m_CompensateT2Decay; }
  // The returned limit also takes a default as a mask: setDefaultMask(5) stores the value 5
  // without splitting it into 1 and 4.
  void setFlowDir(MRFW_SEQLIM_OPTIONS) { declareOptions("setFlowDir", m_FlowDir, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getFlowDir() { return m_FlowDir; }
  const ParLimOption<long>& getFlowDir() const { return m_FlowDir; }
  void setFreezeSuppressedTissue(MRFW_SEQLIM_OPTIONS) { declareOptions("setFreezeSuppressedTissue", m_FreezeSuppressedTissue, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getFreezeSuppressedTissue() { return m_FreezeSuppressedTissue; }
  const ParLimOption<long>& getFreezeSuppressedTissue() const { return m_FreezeSuppressedTissue; }
  void setHeskBolus(MRFW_SEQLIM_OPTIONS) { declareOptions("setHeskBolus", m_HeskBolus, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getHeskBolus() { return m_HeskBolus; }
  const ParLimOption<long>& getHeskBolus() const { return m_HeskBolus; }
  void setMinimizeInflow(MRFW_SEQLIM_OPTIONS) { declareOptions("setMinimizeInflow", m_MinimizeInflow, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getMinimizeInflow() { return m_MinimizeInflow; }
  const ParLimOption<long>& getMinimizeInflow() const { return m_MinimizeInflow; }
  // setAllowedMask() on the result keeps a value only if all its bits lie in the mask. With 1, 2,
  // 4 and 6 declared, mask 6 keeps 2, 4 and 6, and mask 4 keeps only 4.
  void setPCAngioFlowMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setPCAngioFlowMode", m_PCAngioFlowMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getPCAngioFlowMode() { return m_PCAngioFlowMode; }
  const ParLimOption<long>& getPCAngioFlowMode() const { return m_PCAngioFlowMode; }
  void setPOCS(MRFW_SEQLIM_OPTIONS) { declareOptions("setPOCS", m_POCS, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getPOCS() { return m_POCS; }
  const ParLimOption<long>& getPOCS() const { return m_POCS; }
  void setPhapsMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setPhapsMode", m_PhapsMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getPhapsMode() { return m_PhapsMode; }
  const ParLimOption<long>& getPhapsMode() const { return m_PhapsMode; }
  // Phase, magnitude and rephased images have one list each in this and the next two setters.
  // Allowing a code in one list has no effect on the others.
  void setPhaseImages(MRFW_SEQLIM_OPTIONS) { declareOptions("setPhaseImages", m_PhaseImages, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getPhaseImages() { return m_PhaseImages; }
  const ParLimOption<long>& getPhaseImages() const { return m_PhaseImages; }
  void setMagnitudeImages(MRFW_SEQLIM_OPTIONS) { declareOptions("setMagnitudeImages", m_MagnitudeImages, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getMagnitudeImages() { return m_MagnitudeImages; }
  const ParLimOption<long>& getMagnitudeImages() const { return m_MagnitudeImages; }
  void setRephasedImage(MRFW_SEQLIM_OPTIONS) { declareOptions("setRephasedImage", m_RephasedImage, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getRephasedImage() { return m_RephasedImage; }
  const ParLimOption<long>& getRephasedImage() const { return m_RephasedImage; }
  void setReduceMotionSens(MRFW_SEQLIM_OPTIONS) { declareOptions("setReduceMotionSens", m_ReduceMotionSens, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getReduceMotionSens() { return m_ReduceMotionSens; }
  const ParLimOption<long>& getReduceMotionSens() const { return m_ReduceMotionSens; }
  // Use positive codes. A negative value is kept as an option, but its sign bit makes
  // getAllowedMask() negative as well.
  void setReorderMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setReorderMode", m_ReorderMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getReorderMode() { return m_ReorderMode; }
  const ParLimOption<long>& getReorderMode() const { return m_ReorderMode; }
  void setRestoreMagn(MRFW_SEQLIM_OPTIONS) { declareOptions("setRestoreMagn", m_RestoreMagn, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getRestoreMagn() { return m_RestoreMagn; }
  const ParLimOption<long>& getRestoreMagn() const { return m_RestoreMagn; }
  void setStereotaxis(MRFW_SEQLIM_OPTIONS) { declareOptions("setStereotaxis", m_Stereotaxis, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getStereotaxis() { return m_Stereotaxis; }
  const ParLimOption<long>& getStereotaxis() const { return m_Stereotaxis; }
  void setSegmentationMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setSegmentationMode", m_SegmentationMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getSegmentationMode() { return m_SegmentationMode; }
  const ParLimOption<long>& getSegmentationMode() const { return m_SegmentationMode; }
  void setSorvelMotionCorr(MRFW_SEQLIM_OPTIONS) { declareOptions("setSorvelMotionCorr", m_SorvelMotionCorr, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getSorvelMotionCorr() { return m_SorvelMotionCorr; }
  const ParLimOption<long>& getSorvelMotionCorr() const { return m_SorvelMotionCorr; }
  // getValues() on the limit returns a reference to the live list. Another call of this setter
  // clears and refills that list, so iterators and element references taken before are no longer
  // valid.
  void setTimeToCenter(MRFW_SEQLIM_OPTIONS) { declareOptions("setTimeToCenter", m_TimeToCenter, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getTimeToCenter() { return m_TimeToCenter; }
  const ParLimOption<long>& getTimeToCenter() const { return m_TimeToCenter; }
  void setTrajectory(MRFW_SEQLIM_OPTIONS) { declareOptions("setTrajectory", m_Trajectory, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getTrajectory() { return m_Trajectory; }
  const ParLimOption<long>& getTrajectory() const { return m_Trajectory; }
  // size() on the limit counts the options left after filtering and not the arguments passed: (1,
  // 1, 0, 2) gives 2.
  void setSequenceCard(MRFW_SEQLIM_OPTIONS) { declareOptions("setSequenceCard", m_SequenceCard, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getSequenceCard() { return m_SequenceCard; }
  const ParLimOption<long>& getSequenceCard() const { return m_SequenceCard; }
  void setAdjustWithTolerance(MRFW_SEQLIM_OPTIONS) { declareOptions("setAdjustWithTolerance", m_AdjustWithTolerance, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getAdjustWithTolerance() { return m_AdjustWithTolerance; }
  const ParLimOption<long>& getAdjustWithTolerance() const { return m_AdjustWithTolerance; }
  // A list of its own beside setAdjustWithTolerance(). The class stores both without relating
  // them, so code that reads one as a condition for the other has to combine them itself.
  void setAdjustWithToleranceValid(MRFW_SEQLIM_OPTIONS) { declareOptions("setAdjustWithToleranceValid", m_AdjustWithToleranceValid, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getAdjustWithToleranceValid() { return m_AdjustWithToleranceValid; }
  const ParLimOption<long>& getAdjustWithToleranceValid() const { return m_AdjustWithToleranceValid; }
  void setAngioDynamicCentralRegionA(double min, double max, double inc, double def) { declareNumeric("setAngioDynamicCentralRegionA", m_AngioDynamicCentralRegionA, min, max, inc, def); }
  ParLim<double>& getAngioDynamicCentralRegionA() { return m_AngioDynamicCentralRegionA; }
  const ParLim<double>& getAngioDynamicCentralRegionA() const { return m_AngioDynamicCentralRegionA; }
  void setAngioDynamicSamplingDensityB(double min, double max, double inc, double def) { declareNumeric("setAngioDynamicSamplingDensityB", m_AngioDynamicSamplingDensityB, min, max, inc, def); }
  ParLim<double>& getAngioDynamicSamplingDensityB() { return m_AngioDynamicSamplingDensityB; }
  const ParLim<double>& getAngioDynamicSamplingDensityB() const { return m_AngioDynamicSamplingDensityB; }
  // Whole numbers only, unlike the two limits above: a step of 0.5 passed here converts to 0.
  void setAngioDynamicTemporalInterpolation(long min, long max, long inc, long def) { declareNumeric("setAngioDynamicTemporalInterpolation", m_AngioDynamicTemporalInterpolation, min, max, inc, def); }
  ParLim<long>& getAngioDynamicTemporalInterpolation() { return m_AngioDynamicTemporalInterpolation; }
  const ParLim<long>& getAngioDynamicTemporalInterpolation() const { return m_AngioDynamicTemporalInterpolation; }
  // The text in quotes is a typed copy of the method name, and the compiler does not compare the
  // two. Change both together, otherwise the record carries a name that differs from the call.
  void setAngioDynamicReconMode(MRFW_SEQLIM_OPTIONS) { declareOptions("setAngioDynamicReconMode", m_AngioDynamicReconMode, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getAngioDynamicReconMode() { return m_AngioDynamicReconMode; }
  const ParLimOption<long>& getAngioDynamicReconMode() const { return m_AngioDynamicReconMode; }
  void setAngioDynamicBurnTimeToCenter(MRFW_SEQLIM_OPTIONS) { declareOptions("setAngioDynamicBurnTimeToCenter", m_AngioDynamicBurnTimeToCenter, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getAngioDynamicBurnTimeToCenter() { return m_AngioDynamicBurnTimeToCenter; }
  const ParLimOption<long>& getAngioDynamicBurnTimeToCenter() const { return m_AngioDynamicBurnTimeToCenter; }
  void setViewSharing(MRFW_SEQLIM_OPTIONS) { declareOptions("setViewSharing", m_ViewSharing, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getViewSharing() { return m_ViewSharing; }
  const ParLimOption<long>& getViewSharing() const { return m_ViewSharing; }
  // A further limit needs the same parts as this one: a setter with its recorded name, a const and
  // a non-const getter, and a member below. An array limit also needs its mrfw_setOwner() line in
  // the constructor.
  void setFlowSensitivity(MRFW_SEQLIM_OPTIONS) { declareOptions("setFlowSensitivity", m_FlowSensitivity, MRFW_SEQLIM_OPTION_LIST); }
  ParLimOption<long>& getFlowSensitivity() { return m_FlowSensitivity; }
  const ParLimOption<long>& getFlowSensitivity() const { return m_FlowSensitivity; }

  // ---- values of the measurement system
  SEQDebugMode& getSeqDebugMode() { return m_DebugMode; }
  const SEQDebugMode& getSeqDebugMode() const { return m_DebugMode; }
  // Sets the mask on the same object that getSeqDebugMode() returns, so both ways in work on one
  // debug state.
  void mrfw_setDebugMask(uint32_t mask);
  // Set by the drivers to the plug-in's file name.
  const char* getLinkedSeqFilename() const { return m_sLinkedSeqFilename.c_str(); }
  // A pointer obtained earlier from getLinkedSeqFilename() points into this string and can become
  // invalid here. Callers should fetch it again, or copy the text if they need to keep it.
  void mrfw_setLinkedSeqFilename(const std::string& name) { m_sLinkedSeqFilename = name; }
  // The readout oversampling factor of the configuration.
  double getReadoutOSFactor() const;
  const MeasCoilContext& getCoilContext() const { return m_CoilContext; }
  // Gives callers write access to the context. SeqLim itself just stores the object and does not
  // derive any limit from it.
  MeasCoilContext& getCoilContext() { return m_CoilContext; }

  // ---- declaration record
  const std::vector<mrfw::Declaration>& mrfw_declarations() const { return m_aDeclarations; }

#ifndef SEQ_REALTIME
  // Protocol-card links: created and used by the link library only.
  std::shared_ptr<mrfw::ui::LinkRegistry> mrfw_links;
  // Null until mrfw_setSequence() was called with a sequence, so test the result before using it.
  Sequence* mrfw_sequence() const { return m_pSequence; }
  // Stores the bare pointer and takes no ownership: the destructor does not delete the sequence.
  // The caller has to keep it alive while the pointer is in use, and can pass null to unlink it.
  void mrfw_setSequence(Sequence* sequence) { m_pSequence = sequence; }
#endif

private:
  // Takes the arguments by value and moves them into the new entry, so a temporary list is not
  // copied again. A reference to a single entry may become invalid at the next declaration,
  // because appending can move the entries.
  void record(const char* name, std::vector<mrfw::DeclValue> args);
  // Stores the text first and then records the member, so the entry shows what was really kept.
  // For null both hold an empty string.
  void setText(const char* name, std::string& target, const char* text);
  // Writes through the reference, so one function serves the different bool members. The name has
  // to fit the value of on, because the entry carries no argument that would show it.
  void setSwitch(const char* name, bool& target, bool on);
  // T is deduced from the limit and from the four values, which must therefore agree. The setters
  // ensure this with their parameter types; a literal 1 passed directly next to a ParLim<double>
  // would not compile.
  template <class T> void declareNumeric(const char* name, ParLim<T>& lim, T min, T max, T inc, T def) {
    // The entry lists the arguments in the setter's parameter order. Readers of the record go by
    // position, so a change of order here has to be made there too.
    record(name, {min, max, inc, def});
    lim.set(min, max, inc, def);
  }
  // The third argument is the increment kind; the increment itself is 1.
  void declareNumericWithIncMode(const char* name, ParLim<long>& lim, long min, long max, long incMode,
                                 long def) {
    // Records the kind and not the 1 stored below, so that the entry repeats the call as it was
    // made.
    record(name, {min, max, incMode, def});
    lim.set(min, max, 1, def);
    // set() knows nothing of the kind. Without this line getIncMode() would stay 0 and the limit
    // would read as one with a plain increment.
    lim.setIncMode(incMode);
  }
  // Serves parameters that have bounds but no step, and works for long and double alike.
  template <class T> void declareRange(const char* name, ParLim<T>& lim, T min, T max) {
    record(name, {min, max});
    // T{} is 0, and the minimum doubles as the default so that the default lies inside the range:
    // (10, 20) becomes 10, 20, 0, 10.
    lim.set(min, max, T{}, min);
  }
  // Not a template, because the setters that use it all declare double limits.
  void declareSingle(const char* name, ParLim<double>& lim, double value) {
    record(name, {value});
    // With both bounds equal there is nothing to step through, hence the increment 0.0.
    lim.set(value, value, 0.0, value);
  }
  // Declares one element of an array limit. The call is recorded even when the index is refused,
  // so an entry alone does not prove that the element exists; compare its index with size().
  template <class T>
  void declareArray(const char* name, ParLimArray<T>& lim, long index, T min, T max, T inc, T def) {
    record(name, {index, min, max, inc, def});
    // mrfw_set() reports a refused index by its return value and writes no status, so the failure
    // is entered here. The owner pointer covers the other case, a bad index on a later element
    // access.
    if (!lim.mrfw_set(index, min, max, inc, def)) setNLS_STATUSCode(mrfw::limits::kIndexOutOfRange);
  }
  // Shared by both option helpers, so that plain and indexed options treat left-out places alike.
  // Static, because it needs nothing from the object.
  static std::vector<long> passedValues(std::initializer_list<long> values);
  // Records the passed values before ParLimOption::set() filters them, which is why an entry can
  // hold more values than the limit.
  void declareOptions(const char* name, ParLimOption<long>& lim, std::initializer_list<long> values);
  // The index travels apart from the options so that it is not filtered with them: index 0 is
  // valid, while option 0 is dropped.
  void declareOptionArray(const char* name, ParLimOptionArray& lim, long index,
                          std::initializer_list<long> values);

  // Grows for the life of the object, as no method clears it. Running the same initialisation
  // twice on one SeqLim doubles the entries.
  std::vector<mrfw::Declaration> m_aDeclarations;
  std::string m_sHintText;
  std::string m_sOrigFilename;
  std::string m_sExtSrfFilename;
  std::string m_sNotSupportedSystemTypes;
  std::wstring m_wsDefaultEVAProt;
  std::string m_sOwner;
  std::string m_sLinkedSeqFilename;
  double m_dTraRefAmpl = 0.0;
  double m_dMaxTxAmpl = 0.0;
  bool m_bSAFEConsistencyCheck = true;
  // Not a ParControl, so it has no declared flag or display mode. With an empty list it still
  // allows the mode without physiology.
  PhysioModeLimit m_PhysioModes;
  SEQDebugMode m_DebugMode;
  MeasCoilContext m_CoilContext;
#ifndef SEQ_REALTIME
  // Present only without SEQ_REALTIME, like mrfw_links, so the macro changes the size and layout
  // of SeqLim. Code that shares a SeqLim object has to be built with the same setting.
  Sequence* m_pSequence = nullptr;
#endif

  // From here on each limit object starts undeclared and with display mode 0, and it stays so
  // until its setter runs.
  ParLim<long> m_AllowedFrequency;
  ParLim<double> m_RequiredGradAmpl;
  ParLim<double> m_RequiredGradSlewRate;
  ParLimOption<long> m_Gradients;
  ParLimOption<long> m_Dimension;
  ParLim<long> m_BaseResolution;
  // One of the array limits that hold a pointer back to this SeqLim. The pointer stays valid
  // because the arrays are members and are destroyed together with the object.
  ParLimArray<double> m_BandWidthPerPixel;
  ParLimOption<long> m_AsymmetricEcho;
  ParLimOption<long> m_AsymmetricEchoMode;
  ParLimOption<long> m_ReadOutMode;
  ParLim<long> m_PELines;
  ParLim<long> m_Segments;
  ParLim<long> m_TurboFactor;
  ParLim<long> m_EPIFactor;
  ParLim<double> m_PhaseOversampling;
  ParLim<long> m_PhaseOSMax;
  ParLim<double> m_PhaseResolution;
  ParLimOption<long> m_PhasePartialFourierFactor;
  ParLim<long> m_Partition;
  ParLim<long> m_ImagesPerSlab;
  ParLim<double> m_SliceOversampling;
  ParLim<double> m_SliceResolution;
  ParLimOption<long> m_SlicePartialFourierFactor;
  ParLimArray<long> m_TE;
  ParLim<long> m_Contrasts;
  ParLimArray<long> m_TI;
  ParLimArray<long> m_TR;
  ParLimArray<long> m_TD;
  ParLim<long> m_Slices;
  ParLim<double> m_SliceThickness;
  ParLim<long> m_Concatenations;
  ParLim<double> m_SlabThickness;
  ParLim<double> m_SliceDistanceFactor;
  ParLim<double> m_3DPartThickness;
  ParLim<double> m_MinSliceResolution;
  ParLim<double> m_ReadoutFOV;
  ParLim<double> m_PhaseFOV;
  ParLimOption<long> m_MultiSliceMode;
  ParLimOption<long> m_SliceSeriesMode;
  // The switches need an explicit start value, since a bool member without one would be left
  // uninitialised.
  bool m_bSliceShift = false;
  bool m_bMSMA = false;
  bool m_bOffcenter = false;
  bool m_bChangeStoreImages = false;
  bool m_bAAS = false;
  bool m_bAALS = false;
  // Stays 0 as long as no non-zero mode was added.
  long m_lAAAlgoModes = 0;
  bool m_bSliceAlignmentSupport = true;
  ParLimOption<long> m_AllowedSliceOrientation;
  ParLim<double> m_FlipAngle;
  ParLimOption<long> m_RFSpoiling;
  ParLimOption<long> m_RFPulseType;
  ParLimOption<long> m_ExcitationPulse;
  ParLimOption<long> m_Intro;
  ParLimOption<long> m_AveragingMode;
  ParLimOption<long> m_EllipticalScanning;
  ParLimOption<long> m_RSatMode;
  ParLim<long> m_RSats;
  ParLim<double> m_RSatThickness;
  ParLim<long> m_TSats;
  ParLim<double> m_TSatThickness;
  ParLim<double> m_TSatGapToSlice;
  ParLimOption<long> m_PSatMode;
  ParLim<double> m_PSatThickness;
  ParLim<double> m_PSatGapToSlice;
  ParLimOption<long> m_FatSuppression;
  ParLimOption<long> m_WaterSuppression;
  ParLimOption<long> m_FatSatMode;
  ParLimOption<long> m_MTC;
  ParLimOption<long> m_Inversion;
  ParLim<double> m_IRPulseThicknessFactor;
  ParLimOption<long> m_SaturationRecovery;
  ParLimOption<long> m_DarkBlood;
  ParLimOption<long> m_Tagging;
  ParLim<double> m_GridTagDistance;
  ParLim<double> m_LineTagDistance;
  ParLim<long> m_Averages;
  ParLim<long> m_RepetitionsDelayTime;
  ParLim<long> m_MeasPause;
  ParLim<long> m_Phases;
  ParLimOption<long> m_CardiacScanWindowDialog;
  bool m_bCaptureCycle = false;
  ParLim<long> m_Repetitions;
  ParLimOption<long> m_ReconstructionMode;
  ParLimOption<long> m_2DInterpolation;
  ParLimOption<long> m_SWI;
  ParLimOption<long> m_DistortionCorrMode;
  ParLimOption<long> m_PhaseStabilisation;
  // Its elements are option limits, but it needs the owner link from the constructor just like the
  // numeric arrays.
  ParLimOptionArray m_FlowCompensation;
  ParLimOption<long> m_PATMode;
  ParLimOption<long> m_RefScanMode;
  ParLim<long> m_AccelFactorPE;
  ParLim<long> m_RefLinesPE;
  ParLim<long> m_AccelFactor3D;
  ParLim<long> m_RefLines3D;
  ParLimOption<long> m_AdjShim;
  ParLimOption<long> m_MultipleSeriesMode;
  ParLimOption<long> m_AdjMDS;
  ParLimOption<long> m_MDSMode;
  ParLim<double> m_MdsRangeExtension;
  ParLimOption<long> m_ApplicationDetails;
  ParLimOption<long> m_MdsAllowedSliceOrientation;
  ParLim<long> m_TableSpeedNumerator;
  ParLim<long> m_LinesPerSegment;
  ParLimOption<long> m_Dixon;
  ParLim<long> m_BreathHoldDuration_us;
  ParLim<long> m_BreathHoldRepeatedSegments;
  ParLimOption<long> m_SequenceType;
  ParLimOption<long> m_ParametricMapping;
  ParLimOption<long> m_InteractiveRealtime;
  ParLimOption<long> m_HyperEcho;
  ParLimOption<long> m_TOM;
  ParLim<long> m_AngioTONERamp;
  ParLim<long> m_CardiacTriggerWindow;
  ParLim<long> m_LinesPerShot;
  ParLim<long> m_NoOfVelocities;
  ParLim<long> m_RetroGatedImages;
  ParLim<long> m_Shots;
  ParLim<long> m_T1Estimate;
  ParLim<double> m_DarkBloodFlipAngle;
  ParLim<double> m_DarkBloodThickness;
  ParLim<double> m_SorvelCoverage;
  ParLim<double> m_Velocity;
  ParLim<double> m_MaxPhaseResolution;
  ParLimArray<double> m_FlipAngleArray;
  ParLimOption<long> m_ArrhythmiaDetection;
  ParLimOption<long> m_AutoAngle;
  ParLimOption<long> m_CompensateT2Decay;
  ParLimOption<long> m_FlowDir;
  ParLimOption<long> m_FreezeSuppressedTissue;
  ParLimOption<long> m_HeskBolus;
  ParLimOption<long> m_MinimizeInflow;
  ParLimOption<long> m_PCAngioFlowMode;
  ParLimOption<long> m_POCS;
  ParLimOption<long> m_PhapsMode;
  ParLimOption<long> m_PhaseImages;
  ParLimOption<long> m_MagnitudeImages;
  ParLimOption<long> m_RephasedImage;
  ParLimOption<long> m_ReduceMotionSens;
  ParLimOption<long> m_ReorderMode;
  ParLimOption<long> m_RestoreMagn;
  ParLimOption<long> m_Stereotaxis;
  ParLimOption<long> m_SegmentationMode;
  ParLimOption<long> m_SorvelMotionCorr;
  ParLimOption<long> m_TimeToCenter;
  ParLimOption<long> m_Trajectory;
  ParLimOption<long> m_SequenceCard;
  ParLimOption<long> m_AdjustWithTolerance;
  ParLimOption<long> m_AdjustWithToleranceValid;
  ParLim<double> m_AngioDynamicCentralRegionA;
  ParLim<double> m_AngioDynamicSamplingDensityB;
  ParLim<long> m_AngioDynamicTemporalInterpolation;
  ParLimOption<long> m_AngioDynamicReconMode;
  ParLimOption<long> m_AngioDynamicBurnTimeToCenter;
  ParLimOption<long> m_ViewSharing;
  // The place in this list has no effect on behaviour, because the limit members do not depend on
  // each other when they are constructed.
  ParLimOption<long> m_PhaseEncRE;
  ParLimOption<long> m_FlowSensitivity;
};
