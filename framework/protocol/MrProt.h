/*
 * Gathers the parameter set of a measurement in one value type: scalar settings, arrays of times
 * and angles, and a member object per section. Two field lists are expanded twice, once into
 * public accessors and once into the private members behind them, so the two stay in step. Some
 * values, such as the line count, the POCS code, the bandwidths and the first flip angle, are
 * stored once and reached by more than one path. Setters write straight to their member, with no
 * cross-check between sections.
 */
#pragma once
// The measurement protocol: a copyable value (every section is copied deeply) that the platform
// lends to the sequence. Each accessor is a getter; the same name with a value argument is the
// setter. Sections return references to themselves for reading and writing.
#include "common/RawBlock.h"
#include "common/SEQEnums.h"
#include "protocol/CPat.h"
#include "protocol/MrAdjustment.h"
#include "protocol/MrAngio.h"
#include "protocol/MrCoilSelect.h"
#include "protocol/MrFastImaging.h"
#include "protocol/MrFilter.h"
#include "protocol/MrGrad.h"
#include "protocol/MrKSpace.h"
#include "protocol/MrMDS.h"
#include "protocol/MrNavigatorParam.h"
#include "protocol/MrPhysiology.h"
#include "protocol/MrPreparationPulses.h"
#include "protocol/MrProtMath.h"
#include "protocol/MrProtSliceGroup.h"
#include "protocol/MrProtStaticArray.h"
#include "protocol/MrRX.h"
#include "protocol/MrSatList.h"
#include "protocol/MrSorvel.h"
#include "protocol/MrTag.h"
#include "protocol/MrTSat.h"
#include "protocol/MrTX.h"
#include "protocol/MrWipMemBlock.h"
#include "protocol/Slice.h"
#include "protocol/mrfw/ValueField.h"

#include <limits>

namespace mrfw {
// Version code of protocols written by this software.
constexpr long kProtocolVersion = 21710010;
} // namespace mrfw

// Scalar fields of the protocol: F(value type, accessor name, neutral default).
#define MRFW_PROT_VALUES(F)                                                                       \
  F(long, contrasts, 1)                                                                           \
  F(SEQ::ReadOutMode, readOutMode, 1)                                                             \
  F(bool, SWI, false)                                                                             \
  F(long, dixon, 1)                      /* 1 = off */                                            \
  F(long, averages, 1)                                                                            \
  F(long, repetitions, 0)                                                                         \
  F(long, concatenations, 1)                                                                      \
  F(long, breathholds, 1)                                                                         \
  F(bool, phaseStabilize, false)                                                                  \
  F(bool, calcRealPartImages, false)                                                              \
  F(bool, calcPhaseImages, false)                                                                 \
  F(bool, reconstructionPriority, false) /* reconstruct before the next measurement */            \
  F(long, multipleSeriesMode, 1)         /* 1 = off */                                            \
  F(long, simultaneousExcitation, 1)     /* 1 = off */                                            \
  F(bool, uncombImages, false)                                                                    \
  F(bool, noiseAdjust, false)                                                                     \
  F(bool, compensateT2Decay, false)                                                               \
  F(bool, hyperecho, false)                                                                       \
  F(bool, deft, false)                                                                            \
  F(bool, stereotaxis, false)                                                                     \
  F(bool, reduceMotionSens, false)                                                                \
  F(bool, intro, false)                                                                           \
  F(long, reconstructionMode, 1)         /* 1 = magnitude */                                      \
  F(long, coilCombineMode, 1)            /* 2 = adaptive combine */                               \
  F(long, parametricMapping, 1)          /* 8 = T2-star map */                                    \
  F(long, TOM, 1)                                                                                 \
  F(long, AAMode, 1)                                                                              \
  F(long, phapsMode, 1)                                                                           \
  F(long, diffusionMode, 1)                                                                       \
  F(long, sliceAlignmentMode, 1)                                                                  \
  F(long, applicationDetails, 0)                                                                  \
  F(long, bitMask, 0)                                                                             \
  F(double, timeToCenter, 0.0)           /* s */                                                  \
  F(double, centralRegionA, 0.0)         /* % of k-space */                                       \
  F(double, samplingDensityB, 0.0)       /* % */

// Fields with get/set names: F(value type, name without "get", default).
#define MRFW_PROT_GETSET_VALUES(F)                                                                \
  F(long, ConvFromVersion, mrfw::kProtocolVersion)                                                \
  F(bool, WaitForUserStart, false)                                                                \
  F(bool, PreSoundEnabled, false)                                                                 \
  F(bool, PerformNoiseMeas, false)                                                                \
  F(long, NoiseMeasTime, 0)              /* us */                                                 \
  F(long, TokTokTokTime, 2000000)        /* us */

// Builds three names from one: ConvFromVersion gives getConvFromVersion(), setConvFromVersion()
// and the member m_ConvFromVersion. The def argument is unused here, because the same list also
// feeds the member declarations, which need the default.
#define MRFW_PROT_GETSET_ACCESS(ValueT, name, def)                                                 \
  ValueT get##name() const { return m_##name; }                                                    \
  void set##name(ValueT v) { m_##name = v; }

// References handed out by the accessors point into this object. They end with its lifetime and do
// not follow a copy: after copying a protocol, a reference taken earlier still changes the source.
// Writing through them gives the protocol no notice, so code that changes one section must itself
// keep dependent settings consistent.
class MrProt {
public:
  // The defaults come from the member initializers and the section constructors, so a new field
  // gets its default there and the constructor stays as it is.
  MrProt();

  MRFW_PROT_VALUES(MRFW_VALUE_ACCESS)
  MRFW_PROT_GETSET_VALUES(MRFW_PROT_GETSET_ACCESS)

  // Measurements = repetitions + 1 (the setter sets the repetitions).
  // Saturated at the ends of the range (repetitions LONG_MAX has no measurement count).
  long measurements() const {
    // The comparison comes before the addition because adding 1 to the largest long would
    // overflow, which is undefined for signed integers. The default of 0 repetitions reads as 1
    // measurement, and 4 repetitions read as 5.
    return repetitions() < std::numeric_limits<long>::max() ? repetitions() + 1 : std::numeric_limits<long>::max();
  }
  // Setting 5 measurements stores 4 repetitions. The smallest long is stored unchanged, since
  // subtracting 1 from it would overflow. No other limit applies: 0 stores -1 repetitions and
  // reads back as 0.
  void measurements(long n) { repetitions(n > std::numeric_limits<long>::min() ? n - 1 : n); }

  // Per-contrast and per-index times (us) and angles.
  MrProtStaticArray<long, 128>& te() { return m_te; }
  // The array accessors come in pairs: a const protocol selects this overload and gets read-only
  // access, a non-const one gets the writable array. Neither copies, so a held reference shows
  // later changes.
  const MrProtStaticArray<long, 128>& te() const { return m_te; }
  MrProtStaticArray<long, 64>& tr() { return m_tr; }
  const MrProtStaticArray<long, 64>& tr() const { return m_tr; }
  MrProtStaticArray<long, 64>& ti() { return m_ti; }
  const MrProtStaticArray<long, 64>& ti() const { return m_ti; }
  MrProtStaticArray<long, 64>& td() { return m_td; }
  const MrProtStaticArray<long, 64>& td() const { return m_td; }
  // The excitation flip angle (degrees) is the first entry of the flip-angle array: one quantity,
  // whichever of the two the card, a protocol file or a sequence sets.
  double flipAngle() const { return m_flipAngleArray[0]; }
  // Writes entry 0 only: after flipAngle(30), flipAngleArray()[0] reads 30 and entries 1 to 15 are
  // as before.
  void flipAngle(double d) { m_flipAngleArray[0] = d; }
  MrProtStaticArray<double, 16>& flipAngleArray() { return m_flipAngleArray; } // degrees
  const MrProtStaticArray<double, 16>& flipAngleArray() const { return m_flipAngleArray; }
  // Flow-compensation code per contrast (SEQ::FlowCompensation: 1, 2, 4, 8, 16).
  MrProtStaticArray<long, 16>& flowComp() { return m_flowComp; }
  const MrProtStaticArray<long, 16>& flowComp() const { return m_flowComp; }
  // The unit differs from the time arrays above: a pause of 2 s is 2000 here, but the same span in
  // tr() is 2000000.
  MrProtStaticArray<long, 64>& repetitionDelayTime() { return m_repetitionDelayTime; } // ms
  const MrProtStaticArray<long, 64>& repetitionDelayTime() const { return m_repetitionDelayTime; }
  MrProtStaticArray<double, 128>& userInfo() { return m_userInfo; }
  const MrProtStaticArray<double, 128>& userInfo() const { return m_userInfo; }

  // Bandwidth per pixel of each contrast (Hz/pixel); the readout oversampling is accepted.
  MrProtStaticArray<double, 16>& bandWidthPerPixel(double readoutOS = 2.0);
  // The argument does not select or scale anything: calls with 1.0 and 2.0 return the same array,
  // the one owned by the receive section. A change made here is therefore also a change to
  // rxSpec().
  const MrProtStaticArray<double, 16>& bandWidthPerPixel(double readoutOS = 2.0) const;

  // Shortcut to the k-space record, with no second copy in the protocol. A new count set here is
  // at once the total from which linesToMeasureWithPFF() works.
  long phaseEncodingLines() const { return m_kSpace.phaseEncodingLines(); }
  void phaseEncodingLines(long n) { m_kSpace.phaseEncodingLines(n); }

  // Returns a reference to the stored position, so a caller that needs the old value after a later
  // set must copy it first.
  const VectorPat& scanRegionPos() const { return m_scanRegionPos; } // mm
  void scanRegionPos(const VectorPat& v) { m_scanRegionPos = v; }

  // Sections whose bytes the system also reads directly.
  MrKSpace& kSpace() { return m_kSpace; }
  const MrKSpace& kSpace() const { return m_kSpace; }
  // The partial-Fourier reconstruction code is one field, the k-space section's.
  long POCS() const { return m_kSpace.POCS(); }
  // The record keeps this code in one byte at offset 117, so it has to lie within 0 to 255 to read
  // back unchanged.
  void POCS(long v) { m_kSpace.POCS(v); }
  MrFastImaging& fastImaging() { return m_fastImaging; }
  const MrFastImaging& fastImaging() const { return m_fastImaging; }
  MrPreparationPulses& preparationPulses() { return m_preparationPulses; }
  const MrPreparationPulses& preparationPulses() const { return m_preparationPulses; }
  CPat& PAT() { return m_PAT; }
  const CPat& PAT() const { return m_PAT; }
  MrGradSpec& gradSpec() { return m_gradSpec; }
  // A new protocol has the normal gradient mode here, set by the record's own constructor.
  const MrGradSpec& gradSpec() const { return m_gradSpec; }
  MrMDS& MDS() { return m_MDS; }
  // Starts with mode 1, so table movement during the scan is off until a caller changes the mode.
  const MrMDS& MDS() const { return m_MDS; }
  MrSorvel& sorvel() { return m_sorvel; }
  const MrSorvel& sorvel() const { return m_sorvel; }
  MrNavigatorParam& NavigatorParam() { return m_navigatorParam; }
  // The free entries have fixed room: five longs 4 bytes apart, the last starting at 220 + 4 * 4 =
  // 236, and four doubles, the last starting at 400 + 3 * 8 = 424.
  const MrNavigatorParam& NavigatorParam() const { return m_navigatorParam; }
  MrAngio& angio() { return m_angio; }
  const MrAngio& angio() const { return m_angio; }
  MrWipMemBlock& wipMemBlock() { return m_wipMemBlock; }
  const MrWipMemBlock& wipMemBlock() const { return m_wipMemBlock; }
  // Free data record; its only assigned slot is the double at byte 28224.
  RawBlock<32768>& data() { return m_data; }
  // The assigned double takes bytes 28224 to 28231, well inside the 32768 bytes of the block.
  const RawBlock<32768>& data() const { return m_data; }

  // Named sections.
  MrTXSpec& txSpec() { return m_txSpec; }
  const MrTXSpec& txSpec() const { return m_txSpec; }
  MrRXSpec& rxSpec() { return m_rxSpec; }
  const MrRXSpec& rxSpec() const { return m_rxSpec; }
  MrPhysiology& physiology() { return m_physiology; }
  // Queries here take a signal code, not a slot number: the trigger delay of the first signal is
  // read by passing the signal code of slot 1 to triggerDelay().
  const MrPhysiology& physiology() const { return m_physiology; }
  SliceSeries& sliceSeries() { return m_sliceSeries; }
  const SliceSeries& sliceSeries() const { return m_sliceSeries; }
  MrProtSliceGroupList& sliceGroupList() { return m_sliceGroupList; }
  // Check size() before indexing this list: a bad index does not stop the caller but yields a
  // stand-by group, and what is written to that group does not reach the list.
  const MrProtSliceGroupList& sliceGroupList() const { return m_sliceGroupList; }
  MrCoilSelect& coilInfo() { return m_coilInfo; }
  const MrCoilSelect& coilInfo() const { return m_coilInfo; }
  MrSatList& satList() { return m_satList; }
  const MrSatList& satList() const { return m_satList; }
  MrTSat& tSat() { return m_tSat; }
  const MrTSat& tSat() const { return m_tSat; }
  MrTag& lineTag() { return m_lineTag; }
  const MrTag& lineTag() const { return m_lineTag; }
  MrTag& gridTag() { return m_gridTag; }
  // The line and grid tags share a type but are separate objects, so setting one leaves the other
  // as it was.
  const MrTag& gridTag() const { return m_gridTag; }
  MrAdjustment& adjustment() { return m_adjustment; }
  const MrAdjustment& adjustment() const { return m_adjustment; }

  // Filters, each {on, mode}.
  MrNormalizeFilter& normalizeFilter() { return m_normalizeFilter; }
  const MrNormalizeFilter& normalizeFilter() const { return m_normalizeFilter; }
  MrFilter& preScanNormalizeFilter() { return m_preScanNormalizeFilter; }
  // Filters of this type are likewise independent members; switching one on does not switch
  // another off.
  const MrFilter& preScanNormalizeFilter() const { return m_preScanNormalizeFilter; }
  MrFilter& BiFiCFilter() { return m_BiFiCFilter; }
  const MrFilter& BiFiCFilter() const { return m_BiFiCFilter; }
  // Distortion correction: mode 1 = off.
  MrFilter& distortionCorrFilter() { return m_distortionCorrFilter; }
  const MrFilter& distortionCorrFilter() const { return m_distortionCorrFilter; }
  MrFilter& ellipticalFilter() { return m_ellipticalFilter; }
  const MrFilter& ellipticalFilter() const { return m_ellipticalFilter; }
  MrFilter& rawFilter() { return m_rawFilter; }
  const MrFilter& rawFilter() const { return m_rawFilter; }
  MrFilter& imageFilter() { return m_imageFilter; }
  const MrFilter& imageFilter() const { return m_imageFilter; }

  // Compares member by member in declaration order and stops at the first difference. A new member
  // takes part automatically, but its type must be comparable, or this operator becomes deleted. A
  // NaN in a plain double field makes a protocol unequal to its own copy.
  bool operator==(const MrProt& other) const = default;

private:
  // Second expansion of the lists, now as storage: the accessors above refer to these m_ names,
  // and the third column supplies the starting values.
  MRFW_PROT_VALUES(MRFW_VALUE_MEMBER)
  MRFW_PROT_GETSET_VALUES(MRFW_VALUE_MEMBER)

  MrProtStaticArray<long, 128> m_te{};
  MrProtStaticArray<long, 64> m_tr{};
  MrProtStaticArray<long, 64> m_ti{};
  MrProtStaticArray<long, 64> m_td{};
  // Supplies the 90 degrees that flipAngle() reports on a new protocol.
  MrProtStaticArray<double, 16> m_flipAngleArray{90.0};
  // Contrast 0 starts with code 1, the lowest of the flow-compensation codes; 0 is not among them.
  MrProtStaticArray<long, 16> m_flowComp{1};
  MrProtStaticArray<long, 64> m_repetitionDelayTime{};
  MrProtStaticArray<double, 128> m_userInfo{};
  VectorPat m_scanRegionPos{};

  // The sections need no initializers here, since each one's default construction sets its own
  // starting values.
  MrKSpace m_kSpace;
  MrFastImaging m_fastImaging;
  MrPreparationPulses m_preparationPulses;
  CPat m_PAT;
  MrGradSpec m_gradSpec;
  MrMDS m_MDS;
  MrSorvel m_sorvel;
  MrNavigatorParam m_navigatorParam;
  MrAngio m_angio;
  MrWipMemBlock m_wipMemBlock;
  // The block lies inside the object, which makes a protocol larger than 32 KB. Pass protocols by
  // reference where no separate copy is wanted, and mind the stack when declaring them as locals.
  RawBlock<32768> m_data;

  MrTXSpec m_txSpec;
  // Also holds the bandwidth array behind bandWidthPerPixel(), which has no member of its own
  // here.
  MrRXSpec m_rxSpec;
  // Starts with no signal and no method in either slot and with one cardiac phase.
  MrPhysiology m_physiology;
  SliceSeries m_sliceSeries;
  MrProtSliceGroupList m_sliceGroupList;
  MrCoilSelect m_coilInfo;
  MrSatList m_satList;
  MrTSat m_tSat;
  MrTag m_lineTag;
  MrTag m_gridTag;
  MrAdjustment m_adjustment;

  MrNormalizeFilter m_normalizeFilter;
  MrFilter m_preScanNormalizeFilter;
  MrFilter m_BiFiCFilter;
  MrFilter m_distortionCorrFilter;
  MrFilter m_ellipticalFilter;
  MrFilter m_rawFilter;
  MrFilter m_imageFilter;
};
