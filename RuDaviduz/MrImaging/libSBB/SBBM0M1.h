#pragma once
// SeqBuildBlockM0M1: the shortest pair of adjacent trapezoidal lobes on one gradient axis that has
// a wanted zeroth moment M0 and a wanted first moment M1.
//
// The block holds 1024 requests ("entries"). The owner fills them (setM0, setM1), solves all of
// them with calculate, loads one entry at a time into the trapezoids with prepGradients and plays
// the loaded pair with runGradients, as solved or time-reversed. The building-block prep is not
// used for this block.
//
// The loaded pair: sGrad1 starts at 0, sGrad2 at the duration of sGrad1, so that the ramp-down of
// the first lobe and the ramp-up of the second share one interval and add up to one linear
// transition between the two amplitudes. sGrad3/sGrad4 are the same pair mirrored in time.
//
// Units: amplitudes mT/m, times us on the 10 us raster, M0 (mT/m)us, M1 (mT/m)us^2. Every failure
// status of the block is 0xE8240015.
#include "common/SEQEnums.h"
#include "rt/sGRAD_PULSE.h"
#include "sbb/SeqBuildBlock.h"

class MrProt;
class SeqLim;
class SeqExpo;
class sSLICE_POS;
class SBBList;

// Solved shape of one lobe: ramps and duration (ramp-up plus flat top) in us, signed amplitude.
struct M0M1Lobe {
  long lRampUpTime = 0;
  long lRampDownTime = 0;
  long lDuration = 0;
  double dAmplitude = 0.0;
};

// Initial derating factor of the limits handed to the solver.
extern const double dEmpiricalFactor;

// Shortest pair for (dM0, dM1), dM1 about the start of the first lobe, within the amplitude dGmax
// and the rise time dRiseTime (us per mT/m). Only order 1 (the block's) is defined. Sets shapes and
// amplitudes of both trapezoids and returns 0; returns 1 and leaves them untouched when there is no
// finite solution (no gradient performance, a singular moment system after the raster rounding).
int fCalcM0M1_Tmin(int iOrder, double dM0, double dM1, double dGmax, double dRiseTime,
                   sGRAD_PULSE_TRAP* pG1, sGRAD_PULSE_TRAP* pG2);
// Shape class of the normalised moments h, m: 0 both lobes triangular, 1 first triangular and
// second trapezoidal, 2 first trapezoidal and second triangular, 3 both trapezoidal; 4 to 7 the
// same for the reversed polarity; -1 for a value that is not finite.
int fCalc_Typ(double h, double m);
// Normalised durations (ramp-up plus flat top) a and b of the two lobes for each shape class.
void fCalc_dd(double h, double m, double* a, double* b);
void fCalc_dt(double h, double m, double* a, double* b);
void fCalc_td(double h, double m, double* a, double* b);
void fCalc_tt(double h, double m, double* a, double* b);

class SeqBuildBlockM0M1 : public SeqBuildBlock {
public:
  static constexpr long kEntries = 1024;
  static constexpr NLS_STATUS kStatusFailed = 0xE8240015u;

  explicit SeqBuildBlockM0M1(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockM0M1() override;

  // Not supported: traces and returns true. Use prepGradients.
  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  // runGradients(0, false).
  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;
  // Rise time and maximum magnitude of all four trapezoids from entry 0 of the mode.
  void updateGradientPerformance(SEQ::Gradients eMode) override;

  // Entry 0..1023 (another index is traced and ignored); both clear the prepared state.
  void setM0(long lIndex, double dM0);
  // dM1 is taken about lRefTime, in us after the start of the first lobe.
  void setM1(long lIndex, double dM1, long lRefTime);
  // Offset added to the run time; a negative value is traced and ignored.
  void setStartTime(long lStartTime);
  long getStartTime() const { return m_lStartTime; }
  void setAxis(SEQ::GradientAxis eAxis);
  // Zeroes moments and shapes of all entries and the largest duration; keeps the reference
  // times, the start time, the axis and the prepared state.
  void reset();

  // Solves every entry: the shortest pair for the limits derated by 1.05; a pair that fails the
  // trapezoid check is solved again on limits derated by 0.01 more each time. False (status
  // 0xE8240015) when no pair within amplitude and slew is found even at three times the slower and
  // weaker limits; then the entry and all later ones are invalid. An entry whose solve fails is
  // invalid (status 0xE8240015, result still true).
  bool calculate(MrProt* pMrProt);
  // Loads entry lIndex into the four trapezoids; false (0xE8240015) for an index outside the
  // table or an invalid entry (the loaded pair stays), or a trapezoid that does not prepare or
  // check (the block is then not prepared).
  bool prepGradients(long lIndex);
  // Plays the loaded pair (reversed: sGrad3, sGrad4) at lTime + start time. False (0xE8240015)
  // when nothing is loaded or a trapezoid does not play.
  bool runGradients(long lTime, bool bReversed);

  // Duration of the loaded pair while prepared, else 0.
  long getTotalTime() const;
  // Largest pair duration of the valid entries of the last calculate.
  long getMaxDuration() const { return m_lMaxDuration; }
  // Total moment of the loaded pair.
  double getMomentumTOT() const;
  // First moment of the loaded pair about lTime (us after the start of the first lobe).
  double getFirstMomentum(long lTime) const;
  // Maxwell integral of the loaded pair while prepared, else 0.
  double getMaxwellIntegral() const;
  bool checkGradientMoments(long) const { return true; }
  // Not implemented: traces and returns 0.
  double getFirstMomentum(long lT1, long lT2, long lRef) const;

  // Whether the last calculate found a solution for the entry.
  bool isEntryValid(long lIndex) const;
  const M0M1Lobe& getLobe1(long lIndex) const;
  const M0M1Lobe& getLobe2(long lIndex) const;

  const sGRAD_PULSE_TRAP& getGrad1() const { return sGrad1; }
  const sGRAD_PULSE_TRAP& getGrad2() const { return sGrad2; }
  const sGRAD_PULSE_TRAP& getGrad3() const { return sGrad3; }
  const sGRAD_PULSE_TRAP& getGrad4() const { return sGrad4; }

protected:
  static bool indexValid(long lIndex) { return lIndex >= 0 && lIndex < kEntries; }
  bool fail(const char* pszFunction, const char* pszFormat, long lIndex);

  sGRAD_PULSE_TRAP sGrad1;
  sGRAD_PULSE_TRAP sGrad2;
  sGRAD_PULSE_TRAP sGrad3;
  sGRAD_PULSE_TRAP sGrad4;
  M0M1Lobe m_aLobe1[kEntries];
  M0M1Lobe m_aLobe2[kEntries];
  double m_adM0[kEntries] = {};
  double m_adM1[kEntries] = {};
  long m_alM1RefTime[kEntries] = {};
  long m_lStartTime = 0;
  long m_lMaxDuration = 0;
  SEQ::GradientAxis m_eAxis = SEQ::AXIS_READOUT;
  // Solved entries of the last calculate (entries never calculated count as solved zero pairs).
  bool m_abValid[kEntries] = {};
};
