#pragma once
// The view-sharing special card (host build only): work-in-progress parameters "seq_wip1" to
// "seq_wip14" whose values live in the protocol's work-in-progress block, three registry switches
// that decide which of them appear, and handlers that adapt "time", "sig_mode1", "acq_win1",
// "trig_delay1", "time_to_center" and "es". The sequence object holds one card; registerUI and
// prep are called by no operation of this plug-in, so the card stays inert there.
//
// Block layout: long 1 the card's data version (20060926, 0 in a block never touched), long n the
// value of the long, bool (1 on, 2 off) or selection parameter at position n, double n + 32 (byte
// 8 x (n + 32)) the value of the double parameter at position n.
#ifdef SEQ_REALTIME
#error "the view-sharing card exists only in the host build"
#endif
#include "common/NLSStatus.h"
#include "os/Registry.h"
#include "uilink/MrUILink.h"

#include <cstdint>

class MrProt;
class SeqLim;
class SeqExpo;

class AdvMRAUI {
public:
  static constexpr int32_t kDataVersion = 20060926;
  static constexpr const char* kRegistryKey = "SOFTWARE\\Valdrin\\Orrelin4\\Config\\Modality\\Sequence\\MEKANO";

  AdvMRAUI() = default;
  virtual ~AdvMRAUI() = default;
  AdvMRAUI(const AdvMRAUI&) = delete;
  AdvMRAUI& operator=(const AdvMRAUI&) = delete;

  // Reads the registry switches and installs the card's handlers; 0x28140001.
  NLSStatus registerUI(SeqLim* pSeqLim);
  // Initialises (version 0) or converts (older version) the protocol's block; 0x28140001.
  NLSStatus prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);

  void setEnableFullUI(bool b) { m_bEnableFullUI = b; }
  bool getEnableFullUI() const { return m_bEnableFullUI; }
  void setEnableSparseMatrix(bool b) { m_bEnableSparseMatrix = b; }
  bool getEnableSparseMatrix() const { return m_bEnableSparseMatrix; }
  void setEnableKyKzImages(bool b) { m_bEnableKyKzImages = b; }
  bool getEnableKyKzImages() const { return m_bEnableKyKzImages; }

  // Defaults by position (0 where the card has none).
  static int32_t defaultLong(long lPosition);
  static double defaultDouble(long lPosition);

  // Kept predecessors (null: none).
  MrUILinkString::GetToolTipIdHandler m_pTimeToolTip = nullptr;
  MrUILinkSelection<unsigned>::SetValueHandler m_pSigMode1Set = nullptr;
  MrUILinkLimited<long>::GetLimitsHandler m_pAcqWin1Limits = nullptr;
  MrUILinkLimited<long>::GetLimitsHandler m_pTrigDelay1Limits = nullptr;

private:
  bool m_bEnableFullUI = false;
  bool m_bEnableSparseMatrix = false;
  bool m_bEnableKyKzImages = false;
};

// Reads (mode 1: a missing value is created with the default), writes (2), adds to (3: stores the
// sum in *pValue; 4: keeps the old value in *pValue) one 32-bit registry value. False, with a line
// on standard output, for a null argument, a key that cannot be opened or created, a value of
// another type or size, an unknown mode or a failed write.
bool myRegIntOperator(HKEY hRoot, const char* pszPath, const char* pszName, long lMode, int32_t* pValue,
                      int32_t lDefault);

namespace advmra_ui {

// A duration (us) as whole and tenth seconds (result 393, below 10 s), or seconds, minutes and
// hours in aParts (103 under one hour, 104 up to 23 hours, 79 from 24 hours on, and for negative,
// non-finite or too long times).
unsigned formatDuration(double dTime_us, int aParts[3]);

// The handlers of the card (free functions; position = the link's position).
unsigned longLabel(MrUILinkLimited<long>* pLink, intptr_t* pArgs, long lIndex);
unsigned longUnit(MrUILinkLimited<long>* pLink, intptr_t* pArgs, long lIndex);
bool longIsAvailable(MrUILinkLimited<long>* pLink, long lIndex);
bool longGetLimits(MrUILinkLimited<long>* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rVerify,
                   long lIndex);
long longGetValue(MrUILinkLimited<long>* pLink, long lIndex);
long longSetValue(MrUILinkLimited<long>* pLink, long lValue, long lIndex);
unsigned longToolTip(MrUILinkLimited<long>* pLink, intptr_t* pArgs, long lIndex);

unsigned doubleLabel(MrUILinkLimited<double>* pLink, intptr_t* pArgs, long lIndex);
unsigned doubleUnit(MrUILinkLimited<double>* pLink, intptr_t* pArgs, long lIndex);
bool doubleIsAvailable(MrUILinkLimited<double>* pLink, long lIndex);
bool doubleGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rVerify,
                     long lIndex);
double doubleGetValue(MrUILinkLimited<double>* pLink, long lIndex);
double doubleSetValue(MrUILinkLimited<double>* pLink, double dValue, long lIndex);
unsigned doubleToolTip(MrUILinkLimited<double>* pLink, intptr_t* pArgs, long lIndex);
unsigned doublePrecision(MrUILinkLimited<double>* pLink, long lIndex);

unsigned boolLabel(MrUILinkSelection<bool>* pLink, intptr_t* pArgs, long lIndex);
bool boolIsAvailable(MrUILinkSelection<bool>* pLink, long lIndex);
bool boolGetOptions(MrUILinkSelection<bool>* pLink, std::vector<unsigned>& rOptions, unsigned long& rVerify,
                    long lIndex);
bool boolGetValue(MrUILinkSelection<bool>* pLink, long lIndex);
bool boolSetValue(MrUILinkSelection<bool>* pLink, bool bValue, long lIndex);
unsigned boolToolTip(MrUILinkSelection<bool>* pLink, intptr_t* pArgs, long lIndex);

unsigned selLabel(MrUILinkSelection<unsigned>* pLink, intptr_t* pArgs, long lIndex);
bool selIsAvailable(MrUILinkSelection<unsigned>* pLink, long lIndex);
bool selGetOptions(MrUILinkSelection<unsigned>* pLink, std::vector<unsigned>& rOptions, unsigned long& rVerify,
                   long lIndex);
unsigned selGetValue(MrUILinkSelection<unsigned>* pLink, long lIndex);
unsigned selSetValue(MrUILinkSelection<unsigned>* pLink, unsigned uValue, long lIndex);
unsigned selFormat(MrUILinkSelection<unsigned>* pLink, long lIndex);
unsigned selToolTip(MrUILinkSelection<unsigned>* pLink, intptr_t* pArgs, long lIndex);
// The text a selection code (value x 65536 + 2) names at a position (empty for none).
const char* selOptionName(long lPosition, unsigned uCode);

// Handlers on existing links.
unsigned timeToolTip(MrUILinkString* pLink, intptr_t* pArgs, long lIndex);
unsigned sigMode1SetValue(MrUILinkSelection<unsigned>* pLink, unsigned uValue, long lIndex);
bool acqWin1GetLimits(MrUILinkLimited<long>* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rVerify,
                      long lIndex);
bool trigDelay1GetLimits(MrUILinkLimited<long>* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rVerify,
                         long lIndex);
unsigned timeToCenterPrecision(MrUILinkLimited<double>* pLink, long lIndex);
bool esSetValue(MrUILinkSelection<bool>* pLink, bool bValue, long lIndex);

// The timing text of the "time" tool tip (one module buffer, overwritten by the next call).
const char* timingText(MrUILinkBase* pLink);

} // namespace advmra_ui
