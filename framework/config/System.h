#pragma once
// The one simulated scanner. Every proxy, system property, block limit and recorder check reads
// this configuration; drivers load it from a JSON file whose keys are the field names below.
// Units: field T, gyromagnetic ratio Hz/T, gradient amplitude mT/m, rise time us per mT/m, times us
// (ms where the name says so), RF voltage V, power W, lengths mm.
#include <array>
#include <string>
#include <vector>

namespace mrfw::cfg {

struct Nucleus {
  std::string name;
  long g = 0; // gyromagnetic ratio, Hz/T
};

struct GradMode {
  double maxAmpl = 0.0; // mT/m
  double minRise = 0.0; // us per mT/m
};

struct TRInterval {
  double low = 0.0; // ms
  double high = 0.0;
};

struct Grad {
  // Indexed fast, normal, whisper (gradient modes 1, 2, 4).
  std::array<GradMode, 3> mode{{{40.0, 5.0}, {24.0, 10.0}, {22.0, 20.0}}};
  double maxAmplNominal = 40.0;
  double maxAmplAbsolute = 45.0;
  double minRiseAbsolute = 4.5;
  long switchTime_us = 100;
  double gswdFactor = 1.0;
  std::vector<TRInterval> forbiddenTR_ms;
};

struct MinDist {
  long adcToRf = 20; // us from the end of a readout to the next RF pulse
  long rfToAdc = 20; // us from the end of an RF pulse to the next readout
  long adcToAdc = 10; // us between readouts; at least 2 x dwell
};

struct Adc {
  long minDwell_ns = 100;
  long dwellRaster_ns = 1;
  long maxColumns = 65535;
};

struct Rf {
  double refAmpl_V = 250.0;
  double txMax_V = 500.0;
  double maxPower_W = 15000.0;
  double maxAvgPower_W = 1500.0;
  double maxGatingDuty = 0.10;
  double damping_dB = 0.5;
  double reflLimit = 0.2;
  double maxCapCharge = 1.0;
  double load_Ohm = 50.0;
  long excitationLead_us = 100;
  bool spoilResetPerSlice = false;
};

struct Dico {
  bool valid = true;
  double gainVar = 1.0;
  double fwdRe = 1.0;
  double fwdIm = 0.0;
  double reflRe = 0.0;
  double reflIm = 0.0;
};

struct Adj {
  Dico dico;
};

struct Site {
  long teMax_us = 100000;
};

struct Coil {
  std::string elementId;
  std::vector<std::string> applProps;
  long channels = 1;
};

struct ExternalPulse {
  std::string familyName; // "FAMILY.NAME"
  double bwt = 0.0;
  double asym = 0.5;      // below 0: the pulse keeps the asymmetry the sequence set
  double ampInt = 0.0;
  double powInt = 0.0;
  // Ramped slab profile: the flip angle relative to the nominal one at the slab's lower edge
  // (negative slice direction) and at its upper edge, rising or falling linearly between them;
  // the nominal flip angle plays at the slab's centre. 1.0 and 1.0: a flat profile.
  double rampStart = 1.0;
  double rampEnd = 1.0;
};

// The ramped (TONE) slab-excitation families of the catalogue: "sf20_tone.b3_24_rSSEE" with the
// profile rising from SS/10 to EE/10 (ramps 0.2..0.9 to 1.0 and back, and the flat 1.0 to 1.0).
std::vector<ExternalPulse> toneFamilies();

struct Rx {
  double highGainVoxel_mm3 = 2.0;
};

struct Recon {
  double onlineRate_MBps = 20.0;
};

struct BreathHold {
  long maxDuration_us = 20000000;
  long pause_us = 10000000;
};

struct PmuSignal {
  long signal = 0; // 2 ECG, 4 pulse, 8 external, 16 respiration
  bool present = true;
  double period_ms = 1000.0;
  double gateWindow = 0.3; // fraction of the period
};

struct Pmu {
  std::array<PmuSignal, 4> signals{{{2, true, 1000.0, 0.3},
                                    {4, true, 1000.0, 0.3},
                                    {8, true, 1000.0, 0.3},
                                    {16, true, 4000.0, 0.3}}};
  std::vector<long> rejectBeats;
  // The entry of a signal code, or null.
  const PmuSignal* find(long signal) const {
    for (const auto& s : signals)
      if (s.signal == signal) return &s;
    return nullptr;
  }
};

struct System {
  double b0_T = 1.494;
  std::array<Nucleus, 10> nuclei{{{"1H", 42577481},
                                  {"2H", 6536000},
                                  {"3He", -32434000},
                                  {"7Li", 16546000},
                                  {"13C", 10708000},
                                  {"17O", -5772000},
                                  {"19F", 40078000},
                                  {"23Na", 11262000},
                                  {"31P", 17235000},
                                  {"129Xe", -11777000}}};
  Grad grad;
  double fovMax_mm = 500.0;
  MinDist minDist;
  Adc adc;
  double readoutOSFactor = 2.0;
  Rf rf;
  Adj adj;
  // Scanner model flags.
  bool pellam = false;
  bool corsa = false;
  bool tuxil = false;
  bool idrun = false;
  bool pemdor = false;
  bool darvop = false;
  bool mirtal = false;
  bool lowField = false;
  bool easySite = false;
  Site site;
  long coilCtrlLead_us = 100;
  std::vector<Coil> coils{{"Body", {}, 1}, {"HeadMatrix", {}, 4}, {"Spine", {}, 4}};
  std::vector<ExternalPulse> externalPulses = toneFamilies();
  bool strictExternal = false;
  Rx rx;
  Recon recon;
  BreathHold bh;
  Pmu pmu;

  // The gradient-mode entry of a mode code (1 fast, 2 normal, 4 whisper; the GSWD bit 16 is
  // ignored); any other code reads the normal mode.
  const GradMode& gradMode(long mode) const {
    switch (mode & ~16L) {
    case 1: return grad.mode[0];
    case 4: return grad.mode[2];
    default: return grad.mode[1];
    }
  }
  // The coil entry of an element id, or null.
  const Coil* findCoil(const std::string& elementId) const {
    for (const auto& c : coils)
      if (c.elementId == elementId) return &c;
    return nullptr;
  }
};

// The one mutable configuration; restored to the defaults above by mrfw::resetForTest().
System& system();

} // namespace mrfw::cfg
