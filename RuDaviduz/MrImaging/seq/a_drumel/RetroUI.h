#pragma once
// drumel's retrospective gating as the protocol holds it. The gating settings live in the
// protocol's work-in-progress block (32-bit longs, one double over longs 84 and 85), so that the
// host plug-in and the real-time object read the same values. The free functions answer gating
// questions from the protocol and keep no state.
//
// Work-in-progress block (long index; switches 1 on, 2 off):
//   1 initialisation mark (999)      2 arrhythmia handling (1 none, 2 ignore, 3 repeat)
//   3 image reconstruction           4 variable segmentation         5 RF phase increment mode
//   6 cutoff time (ms)               7 reconstruction aperture (%)   8 minimum RR (ms)
//   9 maximum RR (ms)               11 first image at trigger time 0 12 physiology-unit trace
//  13 debug mode                    14 fixed RR window              15 RR mean (us)
//  16 RR standard deviation (us)    17 time stamp of the RR values  20 physiology-unit poll interval
//  84-85 RF phase increment (double, degrees)
#include "common/NLSStatus.h"

class MrProt;
class SeqLim;
class SeqExpo;

namespace retro {
constexpr long kIdxInitMark = 1;
constexpr long kIdxArrhythmiaMode = 2;
constexpr long kIdxImageRecon = 3;
constexpr long kIdxVariableSegmentation = 4;
constexpr long kIdxPhaseIncrementMode = 5;
constexpr long kIdxCutoffTime = 6;
constexpr long kIdxReconAperture = 7;
constexpr long kIdxMinRR = 8;
constexpr long kIdxMaxRR = 9;
constexpr long kIdxFirstImageAtZero = 11;
constexpr long kIdxPmuTrace = 12;
constexpr long kIdxDebugMode = 13;
constexpr long kIdxFixedRRWindow = 14;
constexpr long kIdxRRMean = 15;
constexpr long kIdxRRSDev = 16;
constexpr long kIdxRRTimeStamp = 17;
constexpr long kIdxPollInterval = 20;
// The RF phase increment: the double at byte 336 (longs 84 and 85).
constexpr long kIdxPhaseIncrementDouble = 10;
constexpr long kSwitchOn = 1;
constexpr long kSwitchOff = 2;
} // namespace retro

// Largest number of cardiac phases: 2 x trunc(1.536 s / TR), within 3..512 (3 for a TR below 1 us).
long fCalcRetroMaxPhases(MrProt* pMrProt);
// Method 1 or method 2 of the physiology mode is retrospective gating.
bool isRetroGatingActive(MrProt* pMrProt);
// Arrhythmia detection is on for the gated signal (signal 1 when method 1 gates, else signal 2).
bool isArrhythmiaDetectionActive(MrProt* pMrProt);
// Enough phases fit one heartbeat; false for a TR below 1 us. Real-time build: always true.
bool checkNPhsPerHB(MrProt* pMrProt);
void saveRRInProt_us(MrProt* pMrProt, long lRRMean_us, long lRRSDev_us);
// Minimum and maximum RR from the fixed window (scan window +- half the trigger window) or from
// the saved RR mean and spread; always true.
bool setRRWindow(MrProt* pMrProt);
long getRRMean_us(MrProt* pMrProt);
long getRRSDev_us(MrProt* pMrProt);
long getArrhythmiaMode(MrProt* pMrProt);
long getTargetRR_ms(MrProt* pMrProt);
long getRRAccepanceWindow_ms(MrProt* pMrProt);
long getMinRR_ms(MrProt* pMrProt);
long getMaxRR_ms(MrProt* pMrProt);
bool isQuarnelTrace(MrProt* pMrProt);
bool isDebugMode(MrProt* pMrProt);
long getPhaseIncrementMode(MrProt* pMrProt);
double getPhaseIncrement(MrProt* pMrProt);
long getPMUPollInterval(MrProt* pMrProt);
// A time value as UTC text in the C library's asctime form, without the line end (bounded).
void formatRRTimeStamp(long lTime_s, char* pszText, unsigned long ulSize);

#ifndef SEQ_REALTIME
#include "os/Registry.h"

#include <cstdint>

// The retrospective-gating special card of the host. init reads the card's registry switches,
// wraps seven framework parameters (acquisition window, trigger window, phases, physiology mode,
// capture cycle, measurement-time tooltip) so that they behave as retrospective gating needs, and
// creates the special-card parameters whose switch is set; prep writes the card's defaults into a
// protocol that has none and stores the physiology-unit poll interval.
class RetroUI {
public:
  RetroUI();
  virtual ~RetroUI();
  // Card set-up at initialisation; always 0x28140001.
  NLS_STATUS init(SeqLim* pSeqLim);
  // Card preparation of a protocol: 0x28140001 when the protocol holds the card's defaults
  // afterwards, else 0xee14000d.
  NLS_STATUS prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);

private:
  // Written into work-in-progress longs 2..9, the double at byte 336 and longs 11..14.
  long m_alCardDefaults[8];
  double m_dDefaultPhaseIncrement;
  long m_alDefaultSwitches[4];
};

// The number-format arguments of a measurement time in seconds: [0] 127 (399 when negative), [1]
// the integer part without sign, [2] '.' with one decimal below 10 s, else ' ', [3] the number of
// decimals, [4] the decimal digit (9.96 s gives 10.0: 127, 10, 46, 1, 0).
void formatBreathholdTime(double dTime_s, intptr_t* pArgs);

// Reads, writes or adds to the DWORD value of a registry key, creating the key (volatile when
// asked) when it does not exist. Operations: 1 read (*plValue = stored; a missing value is
// written with lDefault), 2 write *plValue, 3 add *plValue and return the sum in *plValue, 4 add
// *plValue and return the old value in *plValue. Sums wrap at 32 bits. False, after a line on
// standard output, for a null argument, a key that cannot be opened, a stored value that is not a
// 4-byte DWORD, a failed write or another operation.
bool RegIntOperator(bool bVolatileKey, HKEY hRoot, const char* pszKeyPath, const char* pszValueName,
                    long lOperation, long* plValue, long lDefault);
#endif
