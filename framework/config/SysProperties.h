#pragma once
// System properties of the simulated scanner, all read from mrfw::cfg::system().
// Units: field T, gradient amplitude mT/m, rise time us per mT/m, times us, lengths mm,
// RF power W, damping dB.
class MrProt;
class MeasCoilContext;

class SysProperties {
public:
  static double getNominalB0();
  static double getNominalBZero(); // the same field as getNominalB0

  // Gradient limits of a gradient mode (1 fast, 2 normal, 4 whisper; GSWD bit 16 ignored).
  static double getGradMaxAmpl(long mode);
  static double getGradMinRiseTime(long mode);
  static double getGradMaxAmplNominal();
  static double getGradMaxAmplAbsolute();

  static double getFoVMax();

  // Minimum distances between events (us).
  static long getMinDurationBetweenReadoutAndRFPulse();
  static long getMinDurationBetweenRFPulseAndReadout();
  // Between two readouts: the configured distance, at least twice the dwell time (us).
  static long getMinDurationBetweenReadoutAndReadout(double dwell_us);

  // RF power amplifier properties (the coil context selects nothing here: one amplifier).
  static double getRFPAMaxPower(MrProt*, const MeasCoilContext&);
  static double getRFPAMaxAveragePower(MrProt*, const MeasCoilContext&);
  static double getRFPAMaxGatingDutyCycle(MrProt*, const MeasCoilContext&);
  static double getRFPADicoTalesDamping(MrProt*, const MeasCoilContext&);
  static bool getRFPADeratingReflectionLimit(MrProt*, const MeasCoilContext&, double& limit);
  static double getRFPAMaxCapChargeNormalized(MrProt*, const MeasCoilContext&);

  // Scanner model flags.
  static bool isPellam();
  static bool isCorsa();
  static bool isTuxil();
  static bool isIdrun();
  static bool isPemdor();
  static bool isDarvop();
  static bool isMirtal();
  static bool isLowField();

  // The gradient amplifier's phase-encoding switch (GPAProxy).
  static bool isPhaseEncodingEnabled();

  // Lead time of the coil control before an RF pulse (us).
  static long getCoilCtrlLead();
};
