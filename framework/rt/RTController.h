#pragma once
// RTController: the real-time controller singleton: a switch, the TR in seconds and the run clock.
class RTController {
public:
  static RTController& getInstance();

  bool getSwitch() const { return m_bSwitch; }
  void setSwitch(bool bOn) { m_bSwitch = bOn; }
  void setTRTime_s(double dTR_s) { m_dTR_s = dTR_s; }
  double getTRTime_s() const { return m_dTR_s; }
  // Run clock of the recorder (ms).
  double getCurrentTime_ms() const;

  void mrfw_reset();

private:
  RTController() = default;
  bool m_bSwitch = false;
  double m_dTR_s = 0.0;
};
