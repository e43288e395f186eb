#pragma once
// Trapezoidal gradient events. A trapezoid starts at its start time with a linear ramp-up of u us
// from 0 to amplitude a (mT/m), holds a for the flat top f, and ramps down to 0 in d us.
// getDuration() = u + f (the time to the start of the ramp-down), getTotalTime() = u + f + d.
// Integrals are exact (time 0 = the event's start): moments in mT/m x us, first moments in
// mT/m x us^2, Maxwell integrals (integral of G^2) in (mT/m)^2 x us.
//
// The preparations return true on success and store 0x28140001 or the failure code:
//   0xE8250001 amplitude above the maximum magnitude, 0xE8250002 ramp too short for the slew
//   (check() only), 0xE8250003 time off the 10 us raster, 0xE8250004 negative or inconsistent time,
//   0xE8250005 moment not reachable, 0xE8250006 invalid number (NaN, limit <= 0).
// The preparations never test the ramps against |a| x rise time, since a ramp may merge with a
// neighbour's ramp; check(), check(prev, next) and the event-block recorder test the slew.
#include "common/SEQEnums.h"
#include "rt/RTEvent.h"

class MrProt;

// Longest gradient a preparation searches for or produces from a moment (the recorder keeps
// event times in 32 bits).
constexpr long kMaxGradTime_us = 2'000'000'000L;

class sGRAD_PULSE : public RTEvent {
public:
  sGRAD_PULSE();
  explicit sGRAD_PULSE(const char* pszIdent);

  // Logical axis: 1 phase, 2 read, 4 slice (SEQ::GradientAxis).
  void setAxis(long lAxis) { m_lAxis = lAxis; }
  void setAxis(SEQ::GradientAxis eAxis) { m_lAxis = eAxis; }
  long getAxis() const { return m_lAxis; }

  // Limits of this event: maximum |amplitude| (mT/m) and minimum rise time (us per mT/m).
  // Defaults: the normal gradient mode of the configuration.
  void setMaxMagnitude(double dMax) { m_dMaxMagnitude = dMax; }
  double getMaxMagnitude() const { return m_dMaxMagnitude; }
  void setMinRiseTime(double dMinRise) { m_dMinRiseTime = dMinRise; }
  double getMinRiseTime() const { return m_dMinRiseTime; }

  long getRampUpTime() const { return m_lRampUp; }
  long getRampDownTime() const { return m_lRampDown; }
  long getFlatTopTime() const { return m_lFlatTop; }
  long getDuration() const { return m_lRampUp + m_lFlatTop; }
  long getTotalTime() const { return m_lRampUp + m_lFlatTop + m_lRampDown; }
  double getAmplitude() const { return m_dAmplitude; }

  // Plain setters: no test. setDuration sets u + f (keeping u); setRampUpTime keeps the duration.
  void setRampUpTime(long u);
  void setRampDownTime(long d) { m_lRampDown = d; }
  void setRampTimes(long t);
  void setDuration(long lDuration) { m_lFlatTop = lDuration - m_lRampUp; }
  void setAmplitude(double a) { m_dAmplitude = a; }
  void set(long u, long lDuration, long d, double a);

  // Exact integrals.
  double getMomentumTOT() const;
  double getMomentum(long t1, long t2) const;
  double getMomentum(double t1, double t2) const;
  double getFirstMomentum(double tRef) const;
  double getFirstMomentum(double t1, double t2, double tRef) const;
  double getMaxwellIntegral() const;
  double getMaxwellIntegral(double t1, double t2) const;

  // Shortest symmetric trapezoid (u = d) of total moment M within the maximum magnitude and the
  // slew 1 / minimum rise time: the shortest raster total time, then the shortest raster ramp for
  // it. |M| <= 1e-6 gives an empty gradient; a shortest time above kMaxGradTime_us fails (0xE8250005).
  bool prepSymmetricTOTShortestTime(double dMoment);
  // Symmetric trapezoid of total moment M lasting exactly T (u + f + d = T, T on the raster) with
  // the shortest raster ramp that keeps amplitude and slew; |a| >= dMinAmplitude in the 3-argument
  // form.
  bool prepSymmetricTOTExactMomentum(double dMoment, long lTotalTime);
  bool prepSymmetricTOTExactMomentum(double dMoment, long lTotalTime, double dMinAmplitude);
  // Amplitude factor x maximum, ramps for that amplitude, total time T.
  bool prepSymmetricTOTMaxMomentum(long lTotalTime, double dFactor);
  // Keeps the timing and sets the amplitude for total moment M.
  bool prepMomentumTOT(double dMoment);
  bool prepAmplitude(double a);
  bool prepAmplitude(long u, long lDuration, long d, double a);
  bool prep();

  // Preparation test plus the slew of both ramps (from and to 0, or from prev and to next).
  bool check();
  bool check(double dPreviousAmplitude, double dNextAmplitude);

  mrfw::rt::EventKind mrfw_kind() const final { return mrfw::rt::EventKind::Gradient; }
  NLS_STATUS mrfw_fill(mrfw::rt::EventRecord& rec) const final;
  int mrfw_axisSlot() const override;

protected:
  // Stores the code; true for success.
  bool result(NLS_STATUS code);
  // Times >= 0 on the raster, duration >= u, |a| <= maximum; 0x28140001 or the failure.
  virtual NLS_STATUS prepTest() const;
  NLS_STATUS slewTest(double dPrev, double dNext) const;

  long m_lAxis = 0;
  long m_lRampUp = 0;
  long m_lFlatTop = 0;
  long m_lRampDown = 0;
  double m_dAmplitude = 0.0;
  double m_dMaxMagnitude = 0.0;
  double m_dMinRiseTime = 0.0;
};

class sGRAD_PULSE_BASE : public sGRAD_PULSE {
public:
  using sGRAD_PULSE::sGRAD_PULSE;
};

class sGRAD_PULSE_TRAP : public sGRAD_PULSE_BASE {
public:
  using sGRAD_PULSE_BASE::sGRAD_PULSE_BASE;
};

// Readout gradient. Default axis: read. A requested ramp is taken as given by the preparations
// (the preparation test does not require the ramps on the raster; check() does).
class sGRAD_PULSE_RO : public sGRAD_PULSE_BASE {
public:
  sGRAD_PULSE_RO();
  explicit sGRAD_PULSE_RO(const char* pszIdent);

  // Amplitude 1e12 / (g x OS factor x readout FOV x dwell) for the protocol's first slice and
  // nucleus, flat top R10(columns x dwell) with columns = base resolution x OS factor, ramps for
  // the amplitude at the minimum rise time.
  bool prepRO(MrProt* pMrProt, double dDwell_us);

protected:
  NLS_STATUS prepTest() const override;
};

// Encoding tables over the step moment dM of the protocol; the moment of table index k is
// addM + k x dM (direction 1, ascending) or addM - k x dM (direction 2, descending).
// While phase encoding is switched off (GPAProxy) the table forms keep only addM.
namespace mrfw::rt {
class EncodingTable : public sGRAD_PULSE_BASE {
public:
  using sGRAD_PULSE_BASE::sGRAD_PULSE_BASE;

  void setMinMagnitude(double dMin) { m_dMinMagnitude = dMin; }
  double getMinMagnitude() const { return m_dMinMagnitude; }
  long getDirection() const { return m_lDirection; }
  double getAdditionalMoment() const { return m_dAddMoment; }

protected:
  // Moment of index k with the stored direction and additional moment.
  double tableMoment(MrProt* pMrProt, long k) const;
  virtual double deltaMoment(MrProt* pMrProt) const = 0;
  bool tablePrep(long u, long lDuration, long d, MrProt* pMrProt, long lDir, double dAddM, long k);
  bool tableShortest(MrProt* pMrProt, long k);
  bool tableAvailable(MrProt* pMrProt, long k, long lTime);
  // Moment of index k in lTime with |a| >= dMinAmplitude; when no ramp gives that amplitude in
  // lTime the gradient gets shorter (the longest raster time that reaches it, else the shortest
  // gradient), so small moments play near the minimum amplitude instead of failing. Fails as
  // prepSymmetricTOTExactMomentum when the moment does not fit in lTime at all.
  bool tableAvailableMinAmplitude(MrProt* pMrProt, long k, long lTime, double dMinAmplitude);

  long m_lDirection = SEQ::DIR_ASCENDING;
  double m_dAddMoment = 0.0;
  double m_dMinMagnitude = 0.0;
};
} // namespace mrfw::rt

// Phase-encoding table (step fGSLGetPEDeltaMoment). Default axis: phase.
class sGRAD_PULSE_PE : public mrfw::rt::EncodingTable {
public:
  sGRAD_PULSE_PE();
  explicit sGRAD_PULSE_PE(const char* pszIdent);

  // Timing u, duration (u + f), d and the amplitude of line `line`.
  bool prepPE(long u, long lDuration, long d, MrProt* pMrProt, long lDir, double dAddMoment, long line);
  // Amplitude of line `line` with the direction and additional moment of the last full call.
  bool prepPE(MrProt* pMrProt, long line);
  bool prepPEShortestTime(MrProt* pMrProt, long line);
  bool prepPEShortestTime(MrProt* pMrProt, long lDir, double dAddMoment, long line);
  bool prepPEUseAvailableTime(MrProt* pMrProt, long line, long lTotalTime);

protected:
  double deltaMoment(MrProt* pMrProt) const override;
};

// Partition-encoding table (step fGSLGet3DDeltaMoment). Default axis: slice.
class sGRAD_PULSE_3D : public mrfw::rt::EncodingTable {
public:
  sGRAD_PULSE_3D();
  explicit sGRAD_PULSE_3D(const char* pszIdent);

  bool prep3D(long u, long lDuration, long d, MrProt* pMrProt, long lDir, double dAddMoment, long partition);
  bool prep3D(MrProt* pMrProt, long partition);
  bool prep3DShortestTime(MrProt* pMrProt, long partition);
  bool prep3DShortestTime(MrProt* pMrProt, long lDir, double dAddMoment, long partition);
  bool prep3DUseAvailableTime(MrProt* pMrProt, long partition, long lTotalTime);
  // With direction and additional moment (stored as by the full forms) and a minimum amplitude.
  bool prep3DUseAvailableTime(MrProt* pMrProt, long lDir, double dAddMoment, long partition, long lTotalTime,
                              double dMinAmplitude);

protected:
  double deltaMoment(MrProt* pMrProt) const override;
};

// Traces one line with the gradient's ident, axis, timing, amplitude and moment (level 1; the flag
// is carried in the text).
void printData(const sGRAD_PULSE& rGrad, const char* pszName, long lFlag);
void printData(const sGRAD_PULSE* pGrad, const char* pszName, long lFlag);
