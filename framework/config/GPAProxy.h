#pragma once
// Proxy of the gradient power amplifier: limits from the configuration and the phase-encoding
// switch. While phase encoding is disabled, the encoding-table forms of the gradient events drop
// their step term and keep only the additional moment. The switch is process-wide (one amplifier);
// mrfw::resetForTest() enables it again. Members are static, so a constructed proxy and the class
// name reach the same values.
class GPAProxy {
public:
  GPAProxy() = default;

  static double getGradMaxAmplNominal();
  static double getGradMaxAmplAbsolute();
  static double getGradMinRiseTime(long mode); // 1 fast, 2 normal, 4 whisper
  static double getGradMinRiseTimeAbsolute();
  static long getGradSwitchTime(); // us

  static bool isPhaseEncodingEnabled();
  static void disablePhaseEncoding();
  static void enablePhaseEncoding();
};
