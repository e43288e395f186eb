// The rotating-strip acquisition's protocol card (host build only): registry switches, the
// motion-correction option, the inter-slice and distortion-correction switches and the
// reconstruction parameters "seq_wip4" .. "seq_wip14" of the protocol's rotating-strip section.
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_marlo/LN_SORVEL_PROT.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"
#include "RuDaviduz/MrImaging/seq/common/RegistryDWord.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "trace/SeqTrace.h"
#include "uilink/UILinkSearch.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace marlo_ui {

namespace {

// Named in locateError's message instead of __FILE__, so the reported text does not depend on the
// path the source is built from.
constexpr const char* kUnit = "RuDaviduz/MrImaging/seq/a_marlo/LN_UISORVEL";
// Both keys are read below HKEY_LOCAL_MACHINE and both are asked for a value called
// SEQ_SPECIAL_CARD, so the key decides what is switched: this one the "seq_wip" parameters, the CT
// key the distortion correction.
constexpr const char* kSorvelKey = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\SORVEL";
constexpr const char* kCTKey = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\CT";

using LinkLong = MrUILinkLimited<long>;
using LinkDouble = MrUILinkLimited<double>;
using LinkSel = MrUILinkSelection<unsigned>;
using LinkBool = MrUILinkSelection<bool>;

// Reports to the console and to the trace, then returns. Callers pass __LINE__ and carry on with
// the default that readSpecialCardSwitch left behind, so an unreadable switch does not stop the
// registration.
void locateError(int iLine) {
  std::cout << "Error at " << kUnit << '(' << iLine << ")." << std::endl;
  SEQ_TRACE_ERROR("Error at %s(%d).", kUnit, iLine);
}

// Selection codes: value x 65536 + 2.
unsigned code(long lValue) { return static_cast<unsigned>((lValue & 0xFF) << 16) + 2u; }
// Inverse of code() for values 0 to 255; the shift drops the constant 2 in the low word. Value 4
// is coded as 4 x 65536 + 2 = 262146, and 262146 >> 16 gives 4 again. code() keeps eight bits, so
// 300 would come back as 44.
long decode(unsigned uCode) { return static_cast<long>((uCode >> 16) & 0xFF); }

// The result 2 goes with a string pointer in the first argument word. The pointer is stored, not
// the characters, so psz must outlive the call: pass a literal or one of the static buffers below.
unsigned text(intptr_t* pArgs, const char* psz) {
  if (pArgs) pArgs[0] = reinterpret_cast<intptr_t>(psz);
  return 2;
}

bool isStrip(const MrProt& p) { return p.kSpace().trajectory() == SEQ::TRAJECTORY_ROTATING_STRIPS; }
// The strip test is part of the condition, so k-space PAT with another trajectory still hides the
// GRAPPA parameters.
bool isGRAPPA(const MrProt& p) { return p.PAT().PATMode() == SEQ::PAT_MODE_KSPACE && isStrip(p); }
// Without PAT the stored factor is ignored and 1 is used. With PAT the factor is held at 1 or
// more, so the products built on it cannot become zero through the acceleration.
long phaseAcceleration(const MrProt& p) {
  return p.PAT().PATMode() == SEQ::PAT_MODE_NONE ? 1 : std::max(1L, static_cast<long>(p.PAT().AccelFactPE()));
}
// Pseudo channels after decomposition: min(used receive channels, acceleration x channels out).
long decomposedChannels(const MrProt& p) {
  // With 32 used receive channels, acceleration 2 and 12 channels out this is min(32, 24) = 24.
  // With 16 used channels it stays 16, so the decomposition never raises the channel count.
  return std::min(p.coilInfo().getNumOfUsedRxChan(), phaseAcceleration(p) * SORVEL::chaDecompNChaOut_a1(&p));
}

// Replaces the old list by coded values: {0, 1, 2, 4} becomes 2, 65538, 131074 and 262146. The
// getters return the same form, which is what lets the current value be matched with an option.
bool offerCodes(std::vector<unsigned>& rOptions, unsigned long& rMode, unsigned long ulMode,
                std::initializer_list<long> values) {
  rOptions.clear();
  for (long v : values) rOptions.push_back(code(v));
  rMode = ulMode;
  return !rOptions.empty();
}

// Replaces the list by one range of lCount values, so the last argument is a count and not an
// upper bound: first 1, step 2, count 5 stands for 1, 3, 5, 7, 9. A single value gets the flag
// word 0x11 instead of 0x21.
bool oneInterval(std::vector<MrLimit<long>>& rList, unsigned long& rMode, unsigned long ulMode, long lFirst,
                 long lInc, long lCount) {
  rList.assign(1, MrLimit<long>(lFirst, lInc, static_cast<int32_t>(lCount), lCount > 1 ? 0x21u : 0x11u));
  rMode = ulMode;
  return true;
}

// ---- "stereotaxis": inter-slice motion correction ---------------------------------------------
unsigned interSliceLabel(LinkBool*, intptr_t* a, long) { return text(a, "Inter slice correction"); }
unsigned interSliceToolTip(LinkBool*, intptr_t* a, long) {
  return text(a, "If selected the system tries to correct for motion, which\noccured between the acquisition of "
                 "different slices.");
}
// Needs interleaved strips in exactly two concatenations. Motion-correction mode 2 excludes it;
// that is also the mode in which the turbo-factor solver finds nothing left to switch off.
bool interSliceAvailable(LinkBool* l, long) {
  const MrProt& p = l->prot();
  return isStrip(p) && p.sorvel().motionCorrectionMode() != 2 && p.concatenations() == 2 &&
         p.sliceSeries().mode() == SEQ::SO_MODE_INTERLEAVED;
}
// Bool selections list plain 0 and 1, not the shifted codes of the unsigned selections, so code()
// and decode() must not be applied to a LinkBool.
bool boolOptions(LinkBool*, std::vector<unsigned>& o, unsigned long& m, long) {
  o = {0, 1};
  m = 2;
  return true;
}
bool interSliceGet(LinkBool* l, long) { return SORVEL::interSliceCorr(&l->prot()); }
bool interSliceSet(LinkBool* l, bool b, long) { return SORVEL::interSliceCorr(&l->prot(), b); }

// ---- "mds_recon_mode": distortion correction ---------------------------------------------------
unsigned distortionLabel(LinkSel*, intptr_t*, long) { return 286; }
unsigned unitNone(LinkSel*, intptr_t*, long) { return 1; }
unsigned distortionToolTip(LinkSel*, intptr_t* a, long) {
  return text(a, "Can be used to reduce blurring of SORVEL images.\nMay increases reconstruction times.");
}
// Looks at the protocol's present MDS mode. Whether the sequence allows MDS value 4 at all is
// tested once, at registration.
bool distortionAvailable(LinkSel* l, long) { return l->prot().MDS().mode() == MDS_ONCO && isStrip(l->prot()); }
bool distortionOptions(LinkSel*, std::vector<unsigned>& o, unsigned long& m, long) {
  // Value 3 is left out. The nonzero values offered are the ones sorvelDistortionCorrText has a
  // text for; 0 falls to its "Off".
  return offerCodes(o, m, 2, {0, 1, 2, 4});
}
unsigned distortionGet(LinkSel* l, long) { return code(SORVEL::distortionCorr(&l->prot())); }
// The protocol holds the small number, so the code is decoded before it is stored, while the
// caller gets its own code back.
unsigned distortionSet(LinkSel* l, unsigned v, long) {
  SORVEL::distortionCorr(&l->prot(), decode(v));
  return v;
}

// ---- "seq_wip4": verbose -----------------------------------------------------------------------
unsigned verboseLabel(LinkBool*, intptr_t* a, long) { return text(a, "Verbose"); }
unsigned verboseToolTip(LinkBool*, intptr_t* a, long) {
  return text(a, "Measures the performance of the reconstruction and writes it to the\nthread log files of the "
                 "reconstruction computer.");
}
bool alwaysAvailable(LinkBool*, long) { return true; }
bool verboseGet(LinkBool* l, long) { return SORVEL::verbose(&l->prot()); }
bool verboseSet(LinkBool* l, bool b, long) { return SORVEL::verbose(&l->prot(), b); }

// ---- "seq_wip5": reset of the special parameters -----------------------------------------------
bool grappaAvailableSel(LinkSel* l, long) { return isGRAPPA(l->prot()); }
unsigned resetLabel(LinkSel*, intptr_t* a, long) { return text(a, "Default"); }
unsigned resetToolTip(LinkSel*, intptr_t* a, long) {
  return text(a, "Restores the default setting of all special parameters.");
}
// Reads 0 whatever the protocol holds, which makes the parameter work like a button: picking 1
// runs resetSet, and the display falls back to 0.
unsigned resetGet(LinkSel*, long) { return code(0); }
// Scans the raw storage of the section instead of the named accessors: 16 longs at offsets 20 to
// 80 and 8 doubles at offsets 88 to 144. These bounds have to follow a change of that layout. One
// nonzero slot is enough.
bool anySpecialSet(const MrProt& p) {
  const MrSorvel& s = p.sorvel();
  for (long off = 20; off <= 80; off += 4) {
    if (s.getLong(off) != 0) return true;
  }
  for (long off = 88; off <= 144; off += 8) {
    if (s.getDouble(off) != 0.0) return true;
  }
  return false;
}
// Entry 1, the actual reset, is offered while some slot is nonzero. Otherwise 0 is the sole option
// and there is nothing to pick.
bool resetOptions(LinkSel* l, std::vector<unsigned>& o, unsigned long& m, long) {
  if (anySpecialSet(l->prot())) return offerCodes(o, m, 2, {0, 1});
  return offerCodes(o, m, 2, {0});
}
unsigned resetSet(LinkSel* l, unsigned v, long) {
  if (decode(v) != 0) {
    MrProt* p = &l->prot();
    SORVEL::rMatrix(p, 0);
    SORVEL::griddingAlgo(p, 0);
    SORVEL::griddingWnd(p, 0);
    // The line block size has no parameter of its own on this card, but it multiplies into the
    // pseudo-channel count of blockMaxToolTip, so it is put back along with the others.
    SORVEL::GRAPPABlockSizeLin(p, 0);
    SORVEL::GRAPPABlockSizeCol(p, 0);
    SORVEL::GRAPPABlockSizeMax(p, 0);
    SORVEL::GRAPPARegMethod(p, 0);
    SORVEL::GRAPPARegFact(p, 0.0);
    SORVEL::GRAPPAOverdeterminedFact(p, 0.0);
    // The two channel counts go back to 12 instead of 0, because 0 lies outside the ranges that
    // channelsLimits and chaMaxLimits offer.
    SORVEL::GRAPPANChaMax(p, 12);
    SORVEL::chaDecompNChaOut_a1(p, 12);
    SORVEL::verbose(p, false);
  }
  // Answers with the code resetGet gives and not with v, so the selection does not stay on 1.
  return code(0);
}

// ---- "seq_wip6": gridding algorithm -------------------------------------------------------------
unsigned griddingLabel(LinkSel*, intptr_t* a, long) { return text(a, "Gridding"); }
unsigned griddingToolTip(LinkSel*, intptr_t* a, long) {
  return text(a, "Selects the gridding algorithm.\n'SRot' is a very accurate algorithm.\n'Conv. based' is the default "
                 "gridding algorithm used in MRI.\nFor matrix size greater than 320 'Conv. based' is faster but "
                 "also\nrequires more memory.");
}
bool griddingAvailable(LinkSel* l, long) { return l->prot().kSpace().trajectory() != SEQ::TRAJECTORY_CARTESIAN; }
// The list is cleared before the trajectory test, so a refusal leaves no stale options behind. A
// trajectory that is neither Cartesian nor rotating strips passes griddingAvailable but is refused
// here.
bool griddingOptions(LinkSel* l, std::vector<unsigned>& o, unsigned long& m, long) {
  o.clear();
  m = 1;
  if (!isStrip(l->prot())) return false;
  return offerCodes(o, m, 1, {0, 1});
}
unsigned griddingGet(LinkSel* l, long) { return code(SORVEL::griddingAlgo(&l->prot())); }
unsigned griddingSet(LinkSel* l, unsigned v, long) {
  SORVEL::griddingAlgo(&l->prot(), decode(v));
  return v;
}

// ---- "seq_wip7": gridding window or rotation matrix ---------------------------------------------
bool convGridding(const MrProt& p) { return SORVEL::griddingAlgo(&p) == 1; }
// This one parameter stands for two protocol values: the gridding window while convolution
// gridding is chosen, the rotation matrix otherwise. Label, tooltip, availability, getter, setter
// and limits all have to branch on convGridding in the same way, or a number would be shown under
// the wrong label or checked against the wrong range.
unsigned windowLabel(LinkLong* l, intptr_t* a, long) {
  return text(a, convGridding(l->prot()) ? "Gridding window" : "Rot. matrix");
}
unsigned unitNoneLong(LinkLong*, intptr_t*, long) { return 1; }
unsigned windowToolTip(LinkLong* l, intptr_t* a, long) {
  if (convGridding(l->prot())) {
    return text(a, "Kernel width for convolution based gridding.\nLarge values increase accuracy and reconstruction "
                   "time.\nRecommneded value is five.");
  }
  return text(a, "Internal parameter used during the reconstruction procedure.\nA small value shortens the "
                 "reconstruction time but may cause\nartifacts in the image corners.\nMinimum value is equal to the "
                 "Base Resolution.");
}
// The two meanings have different conditions: the window suits any non-Cartesian trajectory, the
// rotation matrix needs rotating strips.
bool windowAvailable(LinkLong* l, long) {
  const MrProt& p = l->prot();
  return convGridding(p) ? p.kSpace().trajectory() != SEQ::TRAJECTORY_CARTESIAN : isStrip(p);
}
long windowGet(LinkLong* l, long) {
  const MrProt& p = l->prot();
  return convGridding(p) ? SORVEL::griddingWnd(&p) : SORVEL::rMatrix(&p);
}
long windowSet(LinkLong* l, long v, long) {
  MrProt* p = &l->prot();
  return convGridding(*p) ? SORVEL::griddingWnd(p, v) : SORVEL::rMatrix(p, v);
}
bool windowLimits(LinkLong* l, std::vector<MrLimit<long>>& r, unsigned long& m, long) {
  const MrProt& p = l->prot();
  // Seven odd widths, 3 to 15, which include the five recommended in the tooltip.
  if (convGridding(p)) return oneInterval(r, m, 4, 3, 2, 7);
  const long B = p.kSpace().baseResolution();
  // Below 16 the quotient B / 16 is 0, so the base resolution itself is the single value offered.
  if (B < 16) return oneInterval(r, m, 4, B, 1, 1);
  // A base resolution of 256 gives 256 / 16 + 1 = 17 values, 256, 272 and so on up to 512. The top
  // is twice the base resolution when that is a multiple of 16 and lower otherwise: 250 gives 16
  // values ending at 490.
  return oneInterval(r, m, 4, B, 16, B / 16 + 1);
}

// ---- "seq_wip8": channels after decomposition ---------------------------------------------------
char s_szChannelUnit[32];
unsigned channelsLabel(LinkLong*, intptr_t* a, long) { return text(a, "Max # of channels"); }
// text() keeps just the address, so the string is built in a static buffer that is still there
// after the return. The next call overwrites it. Acceleration 2 shows "x2".
unsigned channelsUnit(LinkLong* l, intptr_t* a, long) {
  std::snprintf(s_szChannelUnit, sizeof s_szChannelUnit, "x%ld", phaseAcceleration(l->prot()));
  return text(a, s_szChannelUnit);
}
unsigned channelsToolTip(LinkLong*, intptr_t* a, long) {
  return text(a, "If the number of receiver channels is greater than M the input channels\nare combined to M new "
                 "channels before data processing. Therby M is the\nthe value in the edit box times the PAT "
                 "acceleration factor.\nA small value reduces image reconstruction time.\nA large value increases "
                 "SNR and the fidelity of the reconstruction.");
}
bool stripAvailableLong(LinkLong* l, long) { return isStrip(l->prot()); }
long channelsGet(LinkLong* l, long) { return SORVEL::chaDecompNChaOut_a1(&l->prot()); }
long channelsSet(LinkLong* l, long v, long) { return SORVEL::chaDecompNChaOut_a1(&l->prot(), v); }
// The number entered is per unit of acceleration: 12 with acceleration 2 lets decomposedChannels
// go up to 24.
bool channelsLimits(LinkLong*, std::vector<MrLimit<long>>& r, unsigned long& m, long) {
  return oneInterval(r, m, 4, 1, 1, 32);
}

// ---- "seq_wip9" .. "seq_wip11": GRAPPA block sizes and channels ----------------------------------
bool grappaAvailableLong(LinkLong* l, long) { return isGRAPPA(l->prot()); }
unsigned blockColLabel(LinkLong*, intptr_t* a, long) { return text(a, "GRAPPA block size RO"); }
unsigned blockColToolTip(LinkLong*, intptr_t* a, long) {
  return text(a, "Number of adjacent columns used to calculate a particular missing k-space sample.\nA large value "
                 "increases accuracy and reconstruction time.\nRecommended value is three.");
}
long blockColGet(LinkLong* l, long) { return SORVEL::GRAPPABlockSizeCol(&l->prot()); }
long blockColSet(LinkLong* l, long v, long) {
  SORVEL::GRAPPABlockSizeCol(&l->prot(), v);
  return v;
}
// Offers the odd widths 1, 3, 5, 7 and 9.
bool blockColLimits(LinkLong*, std::vector<MrLimit<long>>& r, unsigned long& m, long) {
  return oneInterval(r, m, 1, 1, 2, 5);
}

// Static for the same reason as the channel unit; snprintf would cut a text longer than 255
// characters instead of writing past the end.
char s_szBlockMaxToolTip[256];
unsigned blockMaxLabel(LinkLong*, intptr_t* a, long) { return text(a, "GRAPPA block size limit"); }
// Fills the tooltip with the numbers of the current protocol. Block sizes 3 and 4 give groups of k
// = 12, and with d = 24 decomposed channels the text names 12 x 24 = 288 pseudo channels.
unsigned blockMaxToolTip(LinkLong* l, intptr_t* a, long) {
  const MrProt& p = l->prot();
  const long k = SORVEL::GRAPPABlockSizeCol(&p) * SORVEL::GRAPPABlockSizeLin(&p);
  const long d = decomposedChannels(p);
  std::snprintf(s_szBlockMaxToolTip, sizeof s_szBlockMaxToolTip,
                "If # of pseudo channels (%ld) is greater than specified limit\nthe pseudo channels are compressed "
                "prior to GRAPPA.\nIf the specified limit is less than %ld\npseudo channels are compressed in groups "
                "of %ld.",
                k * d, k, k);
  return text(a, s_szBlockMaxToolTip);
}
long blockMaxGet(LinkLong* l, long) { return SORVEL::GRAPPABlockSizeMax(&l->prot()); }
long blockMaxSet(LinkLong* l, long v, long) { return SORVEL::GRAPPABlockSizeMax(&l->prot(), v); }
bool blockMaxLimits(LinkLong*, std::vector<MrLimit<long>>& r, unsigned long& m, long) {
  return oneInterval(r, m, 4, 1, 1, 640);
}

unsigned chaMaxLabel(LinkLong*, intptr_t* a, long) { return text(a, "GRAPPA max CHA Out"); }
unsigned chaMaxToolTip(LinkLong*, intptr_t* a, long) {
  return text(a, "Maximum number of receiver channels reconstructed by GRAPPA.\nIf the actual number of receiver "
                 "channels is greater than the selected\nvalue channels with low SNR are discared to speed up the "
                 "reconstruction.");
}
long chaMaxGet(LinkLong* l, long) { return SORVEL::GRAPPANChaMax(&l->prot()); }
long chaMaxSet(LinkLong* l, long v, long) { return SORVEL::GRAPPANChaMax(&l->prot(), v); }
// The lower end is the largest acceleration the sequence limits permit, not the one set in the
// protocol. A maximum of 4 gives 32 - 4 + 1 = 29 values, 4 to 32. Above 32 no range is left, so
// the call returns false and does not touch r.
bool chaMaxLimits(LinkLong* l, std::vector<MrLimit<long>>& r, unsigned long& m, long) {
  const long f = std::max(1L, l->seqLimits().getAccelFactorPE().getMax());
  m = 4;
  if (f > 32) return false;
  return oneInterval(r, m, 4, f, 1, 32 - f + 1);
}

// ---- "seq_wip12" .. "seq_wip14": noise suppression and overdetermination -------------------------
unsigned noiseLabel(LinkSel*, intptr_t* a, long) { return text(a, "GRAPPA Noise Suppr."); }
unsigned noiseToolTip(LinkSel*, intptr_t* a, long) {
  return text(a, "Can be used to reduce noise in the images.\nIncreases reconstruction times significantly.");
}
// 0 is automatic, 1 off and 2 on, as sorvelNoiseSuppressionText spells them. Unlike the distortion
// correction, 0 does not mean off here.
bool noiseOptions(LinkSel*, std::vector<unsigned>& o, unsigned long& m, long) { return offerCodes(o, m, 2, {0, 1, 2}); }
unsigned noiseGet(LinkSel* l, long) { return code(SORVEL::GRAPPARegMethod(&l->prot())); }
unsigned noiseSet(LinkSel* l, unsigned v, long) {
  MrProt* p = &l->prot();
  SORVEL::GRAPPARegMethod(p, decode(v));
  // Switching off also clears the factor, because regFactAvailable hides its field for method 1
  // and a leftover value could no longer be seen there.
  if (decode(v) == 1) SORVEL::GRAPPARegFact(p, 0.0);
  return v;
}

unsigned regFactLabel(LinkDouble*, intptr_t* a, long) { return text(a, "GRAPPA noise suppr."); }
unsigned regFactUnit(LinkDouble*, intptr_t*, long) { return 43; }
// Two decimals are needed for the smallest nonzero limit, 0.01.
unsigned regFactPrecision(LinkDouble*, long) { return 2; }
unsigned regFactToolTip(LinkDouble*, intptr_t* a, long) {
  return text(a, "The parameter controls the relative importance between noise\nsuppression and accuracy of the "
                 "GRAPPA reconstruction.");
}
bool regFactAvailable(LinkDouble* l, long) {
  return isGRAPPA(l->prot()) && SORVEL::GRAPPARegMethod(&l->prot()) != 1;
}
// The protocol holds a fraction and the card shows percent: 0.05 reads as 5. The threshold 2e-6
// lies above the 1e-6 that regFactSet stores for an entered zero and well below the smallest other
// entry, 0.01 percent or 1e-4.
double regFactGet(LinkDouble* l, long) {
  const double f = SORVEL::GRAPPARegFact(&l->prot());
  return f < 2e-6 ? 0.0 : 100.0 * f;
}
double regFactSet(LinkDouble* l, double x, long) {
  // An entered zero is stored as 1e-6, which keeps it apart from the 0.0 written by the reset and
  // by switching the method off. regFactGet shows both as 0.
  if (x == 0.0) {
    SORVEL::GRAPPARegFact(&l->prot(), 1e-6);
    return 0.0;
  }
  return 100.0 * SORVEL::GRAPPARegFact(&l->prot(), x / 100.0);
}
bool regFactLimits(LinkDouble*, std::vector<MrLimit<double>>& r, unsigned long& m, long) {
  r.clear();
  r.emplace_back(0.0, 1.0, 1, 0x11u);
  // Each row is a step and how many multiples of it to add as single-value limits: 0.01 to 0.09,
  // 0.1 to 0.9, 1 to 9 and 10 to 100. With the zero above that makes 1 + 9 + 9 + 9 + 10 = 38
  // entries in rising order, finer towards zero.
  const double steps[4][2] = {{0.01, 9}, {0.1, 9}, {1.0, 9}, {10.0, 10}};
  for (const auto& s : steps) {
    for (int k = 1; k <= static_cast<int>(s[1]); ++k) r.emplace_back(s[0] * k, 1.0, 1, 0x11u);
  }
  m = 4;
  return true;
}

unsigned overLabel(LinkDouble*, intptr_t* a, long) { return text(a, "GRAPPA overdetermined"); }
unsigned unitNoneDouble(LinkDouble*, intptr_t*, long) { return 1; }
unsigned overToolTip(LinkDouble*, intptr_t* a, long) {
  return text(a, "Minimum factor by which the linear system solved during GRAPPA is overdetermined.\nA large value "
                 "increases accuracy and reconstruction time.");
}
bool grappaAvailableDouble(LinkDouble* l, long) { return isGRAPPA(l->prot()); }
double overGet(LinkDouble* l, long) { return SORVEL::GRAPPAOverdeterminedFact(&l->prot()); }
double overSet(LinkDouble* l, double v, long) { return SORVEL::GRAPPAOverdeterminedFact(&l->prot(), v); }
bool overLimits(LinkDouble*, std::vector<MrLimit<double>>& r, unsigned long& m, long) {
  // 255 values in steps of 0.5 end at 1.0 + 254 x 0.5 = 128.0.
  r.assign(1, MrLimit<double>(1.0, 0.5, 255, 0x21u));
  m = 4;
  return true;
}

// ---- registration -------------------------------------------------------------------------------
struct SelHandlers {
  // The registration calls fill this struct by position. Label, tooltip and unit handlers share
  // one signature, so swapping them would still compile and put the wrong text on the card.
  LinkSel::IsAvailableHandler available;
  LinkSel::GetLabelIdHandler label;
  LinkSel::GetToolTipIdHandler toolTip;
  LinkSel::GetValueHandler get;
  LinkSel::GetOptionsHandler options;
  LinkSel::SetValueHandler set;
  // May be null, as for the reset parameter; registerSel then registers no unit handler.
  LinkSel::GetUnitIdHandler unit;
};
// A null link is ignored, so the result of a search or a creation can be passed in directly.
void registerSel(LinkSel* l, const SelHandlers& h) {
  if (l == nullptr) return;
  l->registerIsAvailableHandler(h.available);
  l->registerGetLabelIdHandler(h.label);
  l->registerGetToolTipIdHandler(h.toolTip);
  l->registerGetValueHandler(h.get);
  l->registerGetOptionsHandler(h.options);
  l->registerSetValueHandler(h.set);
  if (h.unit) l->registerGetUnitIdHandler(h.unit);
}
// The options are fixed to boolOptions, and no unit handler is registered.
void registerBool(LinkBool* l, LinkBool::IsAvailableHandler available, LinkBool::GetLabelIdHandler label,
                  LinkBool::GetToolTipIdHandler toolTip, LinkBool::GetValueHandler get, LinkBool::SetValueHandler set) {
  if (l == nullptr) return;
  l->registerIsAvailableHandler(available);
  l->registerGetLabelIdHandler(label);
  l->registerGetToolTipIdHandler(toolTip);
  l->registerGetValueHandler(get);
  l->registerGetOptionsHandler(&boolOptions);
  l->registerSetValueHandler(set);
}
// The order differs from SelHandlers: the label comes first and availability fourth. Keep that in
// mind when copying an initialiser from one kind to the other.
template <class L> struct LimitedHandlers {
  typename L::GetLabelIdHandler label;
  typename L::GetUnitIdHandler unit;
  typename L::GetToolTipIdHandler toolTip;
  typename L::IsAvailableHandler available;
  typename L::GetValueHandler get;
  typename L::SetValueHandler set;
  typename L::GetLimitsHandler limits;
};
// The unit handler is registered without a null test, so parameters without a unit pass
// unitNoneLong or unitNoneDouble.
template <class L> void registerLimited(L* l, const LimitedHandlers<L>& h) {
  if (l == nullptr) return;
  l->registerGetLabelIdHandler(h.label);
  l->registerGetUnitIdHandler(h.unit);
  l->registerGetToolTipIdHandler(h.toolTip);
  l->registerIsAvailableHandler(h.available);
  l->registerGetValueHandler(h.get);
  l->registerSetValueHandler(h.set);
  l->registerGetLimitsHandler(h.limits);
}

// Without the registry's consent the motion-correction option loses its value 4.
void restrictMotionCorrection(SeqLim& rLim) {
  ParLimOption<long>& opt = rLim.getSorvelMotionCorr();
  // When value 4 is not allowed anyway, the option stays as it is and the registry is not read.
  if ((opt.getAllowedMask() & 4) == 0) return;
  long lKeep = 0;
  // lKeep is 0 when the value is missing or cannot be read, so the restriction is what happens by
  // default; a nonzero entry has to be present to keep value 4.
  if (!readSpecialCardSwitch(kSorvelKey, "MOTION_CORR_ON_OFF", &lKeep, 0)) locateError(__LINE__);
  if (lKeep != 0) return;
  opt.setAllowedMask(opt.getAllowedMask() & ~4L);
  opt.setDefaultMask(opt.getDefaultMask() & ~4L);
  const long lLeft = opt.size();
  // Taken before the display mode is rewritten. With values left, an option showing neither bit 2
  // nor bit 4 keeps its mode, so the restriction does not make a hidden option appear.
  const bool bShown = (opt.getDisplayMode() & (2 | 4)) != 0;
  // An allowed mask of 4 is left empty and gets display mode 1. A mask of 6 is reduced to 2, a
  // single value, so the option becomes fixed. A mask of 7 is reduced to 3 and stays a choice.
  if (lLeft == 0) {
    opt.setDisplayMode(1);
  } else if (lLeft == 1) {
    opt.setIsFixed(true);
    if (bShown) opt.setDisplayMode(2);
  } else {
    opt.setIsFixed(false);
    if (bShown) opt.setDisplayMode(4);
  }
  // If 4 was the only default, the smallest remaining value takes over. The test on lLeft matters
  // because min_element on an empty range gives end(), which must not be dereferenced.
  if (opt.getDefaultMask() == 0 && lLeft > 0) {
    opt.setDefaultMask(*std::min_element(opt.getValues().begin(), opt.getValues().end()));
  }
}

} // namespace

// Once plValue is known to be valid it receives lDefault, so it is defined on every later path.
// True means the value was found, is missing, or may not be read by this user; false means a null
// argument or another registry failure. The result therefore tells whether to report an error, not
// whether a value exists.
bool readSpecialCardSwitch(const char* pszKey, const char* pszValue, long* plValue, long lDefault) {
  if (plValue == nullptr) return false;
  *plValue = lDefault;
  if (pszKey == nullptr || pszValue == nullptr) return false;
  const RegistryDWordRead read = fReadRegistryDWord(HKEY_LOCAL_MACHINE, pszKey, pszValue);
  if (read.bFound) {
    *plValue = read.lValue;
    return true;
  }
  // A missing value, or a key this user may not read, leaves the default.
  return !read.bFailed || read.lCode == REG_ACCESS_DENIED;
}

// Takes a selection code, not the bare value: 131074 decodes to 2 and gives the sinc text. An
// unlisted value reads "Off".
const char* sorvelDistortionCorrText(unsigned uCode) {
  switch (decode(uCode)) {
  case 1: return "Bilinear-Interpolation";
  case 2: return "Sinc-Interpolation";
  case 4: return "Grad Warp";
  default: return "Off";
  }
}

const char* sorvelGriddingText(unsigned uCode) { return decode(uCode) == 1 ? "Conv. based" : "S-Rot"; }

// For the automatic setting the text also tells what it amounts to: on when there are at most 12
// decomposed channels and block columns x lines x channels fits the block size limit. With a 3 x 4
// block and 12 channels the product is 144, so a limit of 640 gives "Auto (ON)"; 24 channels give
// "Auto (Off)". Just this case needs pProt; without it, and for unknown values, the result is
// null.
const char* sorvelNoiseSuppressionText(MrProt* pProt, unsigned uCode) {
  switch (decode(uCode)) {
  case 2: return "On";
  case 1: return "Off";
  case 0: {
    if (pProt == nullptr) return nullptr;
    const long d = decomposedChannels(*pProt);
    const bool bOn = d <= 12 && SORVEL::GRAPPABlockSizeCol(pProt) * SORVEL::GRAPPABlockSizeLin(pProt) * d <=
                                    SORVEL::GRAPPABlockSizeMax(pProt);
    return bOn ? "Auto (ON)" : "Auto (Off)";
  }
  default: return nullptr;
  }
}

// Reads three independent switches and registers what each allows. It returns true on every path,
// also for a null pSeqLim or an unreadable registry, so the result does not tell whether any
// parameter was added.
bool fSorvelRegisterSpecialCard(SeqLim* pSeqLim) {
  if (pSeqLim == nullptr) return true;
  restrictMotionCorrection(*pSeqLim);

  long lInterSlice = 0;
  if (!readSpecialCardSwitch(kSorvelKey, "INTER_SLICE_CORR", &lInterSlice, 0)) locateError(__LINE__);
  // Any nonzero value enables this one, whereas the two SEQ_SPECIAL_CARD switches below must be
  // exactly 1.
  if (lInterSlice != 0) {
    registerBool(_search<LinkBool>(pSeqLim, "stereotaxis"), &interSliceAvailable, &interSliceLabel,
                 &interSliceToolTip, &interSliceGet, &interSliceSet);
  }

  long lCTCard = 0;
  if (!readSpecialCardSwitch(kCTKey, "SEQ_SPECIAL_CARD", &lCTCard, 0)) locateError(__LINE__);
  if (lCTCard == 1 && pSeqLim->getMDSMode().isAllowed(4)) {
    registerSel(_search<LinkSel>(pSeqLim, "mds_recon_mode"),
                {&distortionAvailable, &distortionLabel, &distortionToolTip, &distortionGet, &distortionOptions,
                 &distortionSet, &unitNone});
  }

  long lCard = 0;
  if (!readSpecialCardSwitch(kSorvelKey, "SEQ_SPECIAL_CARD", &lCard, 0)) locateError(__LINE__);
  // Leaving here keeps the inter-slice and distortion parameters registered above; what is skipped
  // is the "seq_wip" group.
  if (lCard != 1) return true;

  // The "seq_wip" parameters are created here, while "stereotaxis" and "mds_recon_mode" above are
  // looked up and given new handlers.
  auto boolLink = [&](const char* t) { return _create<LinkBool>(pSeqLim, t, 0).link(); };
  auto selLink = [&](const char* t) { return _create<LinkSel>(pSeqLim, t, 0).link(); };
  auto longLink = [&](const char* t) { return _create<LinkLong>(pSeqLim, t, 0).link(); };
  auto doubleLink = [&](const char* t) { return _create<LinkDouble>(pSeqLim, t, 0).link(); };

  registerBool(boolLink("seq_wip4"), &alwaysAvailable, &verboseLabel, &verboseToolTip, &verboseGet, &verboseSet);
  registerSel(selLink("seq_wip5"),
              {&grappaAvailableSel, &resetLabel, &resetToolTip, &resetGet, &resetOptions, &resetSet, nullptr});
  registerSel(selLink("seq_wip6"), {&griddingAvailable, &griddingLabel, &griddingToolTip, &griddingGet,
                                    &griddingOptions, &griddingSet, &unitNone});
  registerLimited<LinkLong>(longLink("seq_wip7"), {&windowLabel, &unitNoneLong, &windowToolTip, &windowAvailable,
                                                   &windowGet, &windowSet, &windowLimits});
  registerLimited<LinkLong>(longLink("seq_wip8"), {&channelsLabel, &channelsUnit, &channelsToolTip,
                                                   &stripAvailableLong, &channelsGet, &channelsSet, &channelsLimits});
  registerLimited<LinkLong>(longLink("seq_wip9"), {&blockColLabel, &unitNoneLong, &blockColToolTip,
                                                   &grappaAvailableLong, &blockColGet, &blockColSet, &blockColLimits});
  registerLimited<LinkLong>(longLink("seq_wip10"), {&blockMaxLabel, &unitNoneLong, &blockMaxToolTip,
                                                    &grappaAvailableLong, &blockMaxGet, &blockMaxSet, &blockMaxLimits});
  registerLimited<LinkLong>(longLink("seq_wip11"), {&chaMaxLabel, &unitNoneLong, &chaMaxToolTip,
                                                    &grappaAvailableLong, &chaMaxGet, &chaMaxSet, &chaMaxLimits});
  registerSel(selLink("seq_wip12"),
              {&grappaAvailableSel, &noiseLabel, &noiseToolTip, &noiseGet, &noiseOptions, &noiseSet, &unitNone});
  // The link is kept because LimitedHandlers has no place for a precision handler. It needs its
  // own null test, since registerLimited guards just its own calls.
  LinkDouble* pRegFact = doubleLink("seq_wip13");
  registerLimited<LinkDouble>(pRegFact, {&regFactLabel, &regFactUnit, &regFactToolTip, &regFactAvailable,
                                         &regFactGet, &regFactSet, &regFactLimits});
  if (pRegFact) pRegFact->registerGetPrecisionHandler(&regFactPrecision);
  registerLimited<LinkDouble>(doubleLink("seq_wip14"), {&overLabel, &unitNoneDouble, &overToolTip,
                                                        &grappaAvailableDouble, &overGet, &overSet, &overLimits});
  return true;
}

} // namespace marlo_ui

#endif // SEQ_REALTIME
