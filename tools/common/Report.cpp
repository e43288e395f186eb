/*
 * Turns step outcomes, protocols, the export record and the timeline summary into the text lines
 * of the drivers' report. The functions write to the stream they are given or return text, and
 * keep no results between calls, so the caller decides the order of the sections. Status codes in
 * step lines and in the timeline pass through formatStatus, and times in the results and in
 * protocol differences through formatMicroseconds, which keeps their wording alike. Functions that
 * print reals directly hold a RealFormat, so the caller's stream gets its own number format back.
 */
#include "common/Report.h"

#include "common/KeyReference.h"
#include "common/ProtocolFile.h"

#include "export/SeqExpo.h"
#include "protocol/MrProt.h"
#include "rt/mrfw/Recorder.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ios>
#include <ostream>
#include <regex>

namespace mrfw::tools {

namespace {

struct KnownStatus {
  NLS_STATUS code;
  const char* name;
};

// Searched from the front by statusName, so the first entry with a code wins. Different codes may
// share a name, as the amplifier charge verdicts do, which is why formatStatus prints the number
// as well. A name must not be empty, because an empty name means an unknown code.
constexpr KnownStatus kKnown[] = {
    {0x28140002u, "entry success"},
    {0x28140001u, "internal success"},
    {0x28240001u, "loop success"},
    {0xEE14000Du, "general sequence error"},
    {0xEE14000Bu, "negative TE fill"},
    {0xE8240015u, "invalid numeric case or failed loop operation"},
    {0xE8240001u, "a setting the loop cannot walk"},
    {0xE824000Du, "more kernel calls than the loop walks"},
    {0xE8240002u, "concatenations outside 1..slices"},
    {0xE824000Bu, "TI too short"},
    {0xE824000Cu, "TR too short"},
    {0xE82A0002u, "events do not fit"},
    {0xE82A0007u, "TE fills not settable"},
    {0xEE140009u, "no flow-compensated prephaser"},
    {0x28210001u, "limit index ok"},
    {0xEE210002u, "limit index out of range"},
    {0x28220001u, "orientation class ok"},
    {0xEE220004u, "orientation class invalid"},
    {0xEF1403EDu, "too few channels"},
    {0xEF1403EFu, "phase count"},
    {0xEF1403F1u, "TR not minimal"},
    {0xEF1403F3u, "gating without signal"},
    {0xEF140041u, "clipped refocusing pulse"},
    {0xEF140010u, "amplifier charge verdict"},
    {0xEF140011u, "amplifier charge verdict"},
    {0xEF14000Fu, "amplifier charge verdict"},
    {0xE8250001u, "gradient amplitude above the event's maximum"},
    {0xE8250002u, "ramp shorter than amplitude step x rise time"},
    {0xE8250003u, "gradient time off the 10 us raster"},
    {0xE8250004u, "negative or inconsistent time"},
    {0xE8250005u, "moment not reachable"},
    {0xE8250006u, "invalid number"},
    {0xE8250010u, "RF pulse invalid or not prepared"},
    {0xE8250011u, "RF peak voltage above the transmitter maximum"},
    {0xE8250012u, "external pulse unknown"},
    {0xE8250020u, "readout columns or dwell invalid"},
    {0xE8250021u, "slice index outside the series, or zero normal"},
    {0xE8250030u, "no open block, or too many events"},
    {0xE8250031u, "event outside its block"},
    {0xE8250032u, "raster violation in a block"},
    {0xE8250033u, "physical amplitude above the system limit"},
    {0xE8250034u, "physical slew above the system limit"},
    {0xE8250036u, "RF on RF, or RF on an enabled readout"},
    {0xE8250037u, "RF peak voltage above the amplifier limit in a block"},
    {0xE8250040u, "RF-spoil check: slice outside the series"},
};

// Pads to eight digits, so codes line up and can be searched as text; the result takes 10
// characters and a terminator of the 16 in the buffer.
std::string hex(NLS_STATUS code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08" PRIX32, code);
  return buf;
}

// Reals with ten significant digits (%.10g), so times in us stay whole numbers; restores the
// stream's format at the end of the scope.
class RealFormat {
public:
  // Precision and flags are saved in the initializer list, before the body changes them. With
  // floatfield cleared and ten digits, 12800000 prints as it stands, where the default six digits
  // would give 1.28e+07.
  explicit RealFormat(std::ostream& os) : m_os(os), m_precision(os.precision()), m_flags(os.flags()) {
    m_os.unsetf(std::ios::floatfield);
    m_os.precision(10);
  }
  // Also runs on an early return, such as the one printResults takes when results are withheld, so
  // no exit path leaves the caller's stream altered.
  ~RealFormat() {
    m_os.precision(m_precision);
    m_os.flags(m_flags);
  }
  RealFormat(const RealFormat&) = delete;
  RealFormat& operator=(const RealFormat&) = delete;

private:
  std::ostream& m_os;
  std::streamsize m_precision;
  std::ios::fmtflags m_flags;
};

// The order must match the indices of maxAmplitude and maxSlew in the timeline summary:
// printTimelineSummary uses one index 0..5 for both the name and the value.
const char* const kAxisNames[] = {"phase", "read", "slice", "x", "y", "z"};

} // namespace

// Never returns null: an unknown code gives an empty string, and formatStatus reads the first
// character without a null check.
const char* statusName(NLS_STATUS code) {
  for (const auto& k : kKnown) {
    if (k.code == code) {
      return k.name;
    }
  }
  return "";
}

std::string formatStatus(NLS_STATUS code) {
  std::string s = hex(code);
  if (const char* name = statusName(code); *name != '\0') {
    s += " (";
    s += name;
    s += ")";
  }
  // Decided from the code itself and not from the table, so a failure without a known name is
  // still marked.
  if (mrfw::isFailure(code)) {
    s += " FAILED";
  }
  return s;
}

void printStep(std::ostream& os, const StepOutcome& step, std::ostream* messages) {
  // The brackets tell the cases apart: a step that ran shows its note in square brackets and only
  // if there is one, while a step that did not run shows the reason in parentheses and its status
  // is left out, as it holds no result.
  if (step.ran) {
    os << step.step << ": " << formatStatus(step.status);
    if (!step.note.empty()) {
      os << " [" << step.note << "]";
    }
    os << "\n";
  } else {
    os << step.step << ": not run (" << step.note << ")\n";
  }
  if (messages != nullptr && !step.messages.empty()) {
    os.flush(); // the step's line comes before its messages where both streams meet
  }
  // Messages are written whether or not the step ran, so traces collected before it was given up
  // are not lost.
  std::ostream& to = messages != nullptr ? *messages : os;
  for (const auto& m : step.messages) {
    to << step.step << " message: " << m << "\n";
  }
  to.flush();
}

// Either pulse is enough: a selective inversion or a selective saturation recovery, slice or
// volume. The TI line of printResults depends on this, and so does the TI limit reported after a
// failed prep, so a new mode that uses TI has to be added here.
bool inversionPlays(const MrProt& prot) {
  const auto inv = static_cast<long>(prot.preparationPulses().inversion());
  const auto rec = static_cast<long>(prot.preparationPulses().satRecovery());
  return inv == SEQ::SLICE_SELECTIVE || inv == SEQ::VOLUME_SELECTIVE || rec == SEQ::SATREC_SLICE_SELECTIVE ||
         rec == SEQ::SATREC_VOLUME_SELECTIVE;
}

std::string formatMicroseconds(double us) {
  char raw[48];
  std::snprintf(raw, sizeof raw, "%.10g us", us);
  // The unit is chosen by magnitude, so negative times are scaled like positive ones. Times below
  // 1000 us, infinities and NaN return with the raw text alone.
  const double a = std::fabs(us);
  if (!std::isfinite(us) || a < 1000.0) {
    return raw;
  }
  char readable[64];
  if (a >= 60e6) {
    // Above a minute: minutes and seconds ("1 min 51 s").
    const double minutes = std::floor(a / 60e6);
    // Both parts come from the magnitude and the sign is written once in front: 111000000 us gives
    // floor(1.85) = 1 minute and 111 - 60 = 51 seconds, and the negative value reads "-1 min 51
    // s".
    std::snprintf(readable, sizeof readable, " (%s%.0f min %.6g s)", us < 0 ? "-" : "", minutes,
                  a * 1e-6 - 60.0 * minutes);
  } else {
    // Format and factor are picked by the same test and must change together: 5000 becomes "5 ms",
    // and 12800000, being at least 1e6, becomes "12.8 s". The signed value is used here, so no
    // separate sign is needed.
    std::snprintf(readable, sizeof readable, a >= 1e6 ? " (%.6g s)" : " (%.6g ms)", a >= 1e6 ? us * 1e-6 : us * 1e-3);
  }
  return std::string(raw) + readable;
}

void printResults(std::ostream& os, const MrProt& prot, const SeqExpo& expo, const std::string& withheld) {
  const RealFormat real(os);
  // Held to 1..128, so TE[0] is printed even for a contrast count of 0 and a larger count does not
  // lead past element 127.
  const long contrasts = prot.contrasts() < 1 ? 1 : (prot.contrasts() > 128 ? 128 : prot.contrasts());
  for (long i = 0; i < contrasts; ++i) {
    os << "TE[" << i << "]: " << formatMicroseconds(static_cast<double>(prot.te()[i])) << "\n";
  }
  // Bandwidth and dwell have their own bound of 16: with 20 contrasts there are 20 TE lines but 16
  // bandwidth lines.
  for (long i = 0; i < contrasts && i < 16; ++i) {
    os << "bandwidth[" << i << "]: " << prot.rxSpec().bandWidthPerPixel()[i] << " Hz/pixel (dwell "
       << prot.rxSpec().effDwellTime()[i] << " ns)\n";
  }
  os << "TR: " << formatMicroseconds(static_cast<double>(prot.tr()[0])) << "\n";
  if (inversionPlays(prot)) {
    os << "TI: " << formatMicroseconds(static_cast<double>(prot.ti()[0])) << "\n";
  }
  // Everything above comes from the protocol and holds without a successful prep; everything below
  // comes from the export record, so the split has to stay at this point.
  if (!withheld.empty()) {
    os << "results: none (" << withheld << ")\n";
    return;
  }
  os << "measurement time: " << formatMicroseconds(expo.getMeasureTimeUsec()) << "\n";
  os << "total measurement time: " << formatMicroseconds(expo.getTotalMeasureTimeUsec()) << "\n";
  // A nonzero time is printed even when the display flag is off; the line is left out only when
  // the flag is off and the time is exactly 0. The factor 1e6 converts to the microseconds
  // formatMicroseconds expects.
  if (expo.isTimeToKSpaceCenterDisplayed() || expo.getTimeToKSpaceCenter() != 0.0) {
    os << "time to k-space centre: " << formatMicroseconds(expo.getTimeToKSpaceCenter() * 1e6) << "\n"; // held in s
  }
  os << "RF energy: " << expo.getRFEnergyInSequence_Ws() << " Ws\n";
  os << "relevant readouts: " << expo.getRelevantReadoutsForMeasTime() << "\n";
  os << "reconstruction program: \"" << expo.getVEXAProgramFilename() << "\"\n";
}

// Compares the protocols in their JSON form, so a difference that form does not carry yields no
// line. Keys of the new protocol come first in their own order, then the keys found only in the
// old one.
std::vector<std::string> protocolChanges(const MrProt& before, const MrProt& after) {
  std::vector<std::string> out;
  if (before == after) {
    return out;
  }
  const nlohmann::json a = protocolToJson(before);
  const nlohmann::json b = protocolToJson(after);
  // A value with the unit its key has in the file reference ("us" times also in ms or s).
  const auto show = [](const std::string& key, const nlohmann::json& v) {
    // Replaces element numbers by the placeholder the key reference uses, so "te[1]" is looked up
    // as "te[i]". Static, because building a regex for each value shown would be costly.
    static const std::regex index(R"(\[[0-9]+\])");
    const std::string pattern = std::regex_replace(key, index, "[i]");
    std::string unit;
    // The loop does not stop at a match: if several notes share a path, the last one that has a
    // unit decides.
    for (const KeyNote& n : protocolKeyNotes()) {
      if (pattern == n.path && n.unit != nullptr) {
        unit = n.unit;
      }
    }
    if (unit == "us" && v.is_number()) {
      return formatMicroseconds(v.get<double>());
    }
    // dump() writes JSON text, so strings keep their quotes and an empty string stays visible in
    // the line.
    return v.dump() + (unit.empty() ? "" : " " + unit);
  };
  // A null stands for a value that one side lacks and is shown as "-". Equal values add nothing,
  // so callers can pass each pair without comparing first.
  const auto add = [&](const std::string& key, const nlohmann::json& x, const nlohmann::json& y) {
    if (x != y) {
      out.push_back(key + " " + (x.is_null() ? "-" : show(key, x)) + " -> " + (y.is_null() ? "-" : show(key, y)));
    }
  };
  for (const auto& [key, value] : b.items()) {
    // The contains() test is required: operator[] on a const JSON object must not be used with a
    // key that is absent.
    const nlohmann::json old = a.contains(key) ? a[key] : nlohmann::json();
    if (value.is_array() || old.is_array()) {
      // Runs to the longer of the two arrays so that added and removed elements show up: te going
      // from [1000] to [1000, 2000] gives the single line "te[1] - -> 2000 us (2 ms)".
      const std::size_t n = std::max(value.is_array() ? value.size() : 0, old.is_array() ? old.size() : 0);
      for (std::size_t i = 0; i < n; ++i) {
        const std::string element = key + "[" + std::to_string(i) + "]";
        add(element, old.is_array() && i < old.size() ? old[i] : nlohmann::json(),
            value.is_array() && i < value.size() ? value[i] : nlohmann::json());
      }
    } else {
      add(key, old, value);
    }
  }
  // The loop above walks the new protocol's keys and cannot see those that vanished; here they are
  // reported as "value -> -".
  for (const auto& [key, value] : a.items()) {
    if (!b.contains(key)) {
      add(key, value, nlohmann::json());
    }
  }
  return out;
}

// Writes the record's values as they are held, without the readable time units of printResults.
// The k-space centre time is therefore in seconds here, while printResults shows the same value in
// microseconds.
void writeExpo(std::ostream& os, const SeqExpo& e) {
  const RealFormat real(os);
  os << "MeasureTimeUsec: " << e.getMeasureTimeUsec() << "\n"
     << "TotalMeasureTimeUsec: " << e.getTotalMeasureTimeUsec() << "\n"
     << "EstimatedMeasureTimeUsec: " << e.getEstimatedMeasureTimeUsec() << "\n"
     << "TimeToKSpaceCenter: " << e.getTimeToKSpaceCenter() << " s\n"
     << "DisplayTimeToKSpaceCenter: " << (e.isTimeToKSpaceCenterDisplayed() ? 1 : 0) << "\n"
     << "RFEnergyInSequence_Ws: " << e.getRFEnergyInSequence_Ws() << "\n"
     << "MeasuredPELines: " << e.getMeasuredPELines() << "\n"
     << "Measured3dPartitions: " << e.getMeasured3dPartitions() << "\n"
     << "RelevantReadoutsForMeasTime: " << e.getRelevantReadoutsForMeasTime() << "\n"
     << "PreScans: " << e.getPreScans() << "\n"
     << "PhaseCorScans: " << e.getPhaseCorScans() << "\n"
     << "ApplicationCard: " << e.getApplicationCard() << "\n"
     << "ApplicationCardName: \"" << e.getApplicationCardName() << "\"\n"
     << "NoOfDisplayedAsymmetricEchoes: " << e.getNoOfDisplayedAsymmetricEchoes() << "\n"
     << "AdditionalScaleFactor: " << e.getAdditionalScaleFactor() << "\n"
     << "PCAlgorithm: " << e.getPCAlgorithm() << "\n"
     << "NoOfPhaseCorrLines: " << e.getNoOfPhaseCorrLines() << "\n"
     << "LinSlopeLength: " << e.getLinSlopeLength() << "\n"
     << "NoOfPhaseCorrColumns: " << e.getNoOfPhaseCorrColumns() << "\n"
     << "ColSlopeLength: " << e.getColSlopeLength() << "\n"
     << "OnlineFFT: " << e.getOnlineFFT() << "\n"
     << "FirstFourierLine: " << e.getFirstFourierLine() << "\n"
     << "FirstFourierPartition: " << e.getFirstFourierPartition() << "\n"
     << "FirstRefLine: " << e.getFirstRefLine() << "\n"
     << "FirstRefPartition: " << e.getFirstRefPartition() << "\n"
     << "NegativeFillTime: " << e.getNegativeFillTime() << "\n"
     << "AcqWindowFactor: " << e.getAcqWindowFactor() << "\n"
     << "RfasSelMode: " << e.getRfasSelMode() << "\n"
     << "EchoSpacing: " << e.getEchoSpacing() << "\n"
     << "TRFill: " << e.getTRFill() << "\n"
     << "TRFillPosition: " << e.getTRFillPosition() << "\n"
     << "NoOfBreathholdsPerMeas: " << e.getNoOfBreathholdsPerMeas() << "\n"
     << "NoOfRelevantRxPerBreathhold: " << e.getNoOfRelevantRxPerBreathhold() << "\n"
     << "MeasTimePerBreathholdUSec: " << e.getMeasTimePerBreathholdUSec() << "\n"
     << "NSet: " << e.getNSet() << "\n"
     << "SharedDimension: " << e.getSharedDimension() << "\n"
     << "SlicePerConcat: " << e.getSlicePerConcat() << "\n"
     << "DisableRawDataFilter: " << (e.getDisableRawDataFilter() ? 1 : 0) << "\n"
     << "VEXAProgramFilename: \"" << e.getVEXAProgramFilename() << "\"\n"
     << "VEXAMode: " << e.getVEXAMode() << "\n"
     << "SeqShortString: \"" << e.getSeqShortString() << "\"\n"
     << "SequenceString: \"" << e.getSequenceString() << "\"\n";
  // The printed index is the position in the array, not a running count: if only parameter 3 is
  // set, the one line reads VEXAProgramParam[3]. The loops for asymmetric echoes and Maxwell
  // coefficients work the same way.
  for (long i = 0; i < SeqExpo::kVEXAParams; ++i) {
    if (e.getVEXAProgramParam(i) != 0) {
      os << "VEXAProgramParam[" << i << "]: " << e.getVEXAProgramParam(i) << "\n";
    }
  }
  for (long i = 0; i < SeqExpo::kAsymmetricEchoes; ++i) {
    if (e.getAsymmetricEcho(i) != 0.0) {
      os << "AsymmetricEcho[" << i << "]: " << e.getAsymmetricEcho(i) << "\n";
    }
  }
  for (int i = 0; i < static_cast<int>(SeqExpo::kMaxwellCoefficients); ++i) {
    if (e.getMaxwellCoefficients(i) != 0.0f) {
      os << "MaxwellCoefficients[" << i << "]: " << e.getMaxwellCoefficients(i) << "\n";
    }
  }
  // Variants share one label without an index, so several of them give repeated "SequenceVariant"
  // lines in list order.
  for (const auto& v : e.getSequenceVariant()) {
    os << "SequenceVariant: \"" << v << "\"\n";
  }
  // Unlike the arrays above, RF blocks are listed even when their energy is 0, so the number of
  // lines equals the number of blocks.
  const auto& rf = e.mrfw_rfBlocks();
  for (size_t i = 0; i < rf.size(); ++i) {
    os << "RFBlockInfo[" << i << "]: duration " << rf[i].duration_s << " s, type " << rf[i].valueType
       << ", nucleus " << rf[i].nucleus << ", energy " << rf[i].energy_Ws << " Ws, energy type "
       << rf[i].energyType << "\n";
  }
}

// Times appear as plain microseconds here, without the readable unit of printResults; RealFormat
// keeps long played times from turning into exponents.
void printTimelineSummary(std::ostream& os, const mrfw::rt::Summary& s) {
  const RealFormat real(os);
  os << "timeline blocks: " << s.blocks << "\n";
  os << "timeline events: " << s.events << "\n";
  os << "timeline readouts: " << s.readoutsAcquired << "\n";
  os << "timeline readouts disabled: " << s.readoutsDisabled << "\n";
  os << "timeline played time: " << s.playedTime_us << " us\n";
  os << "timeline RF energy: " << s.rfEnergy_Ws << " Ws\n";
  os << "timeline max amplitude:";
  for (int a = 0; a < 6; ++a) {
    os << " " << kAxisNames[a] << " " << s.maxAmplitude[static_cast<size_t>(a)];
  }
  os << " mT/m\n";
  os << "timeline max slew:";
  for (int a = 0; a < 6; ++a) {
    os << " " << kAxisNames[a] << " " << s.maxSlew[static_cast<size_t>(a)];
  }
  os << " mT/m/us\n";
  os << "timeline abandoned blocks: " << s.abandonedBlocks << "\n";
  // The count of affected blocks, not the bit pattern, decides whether "none" is printed. The
  // findings are written in hexadecimal without padding, so single bits can be read off.
  if (s.blocksWithFindings == 0) {
    os << "timeline findings: none\n";
  } else {
    char bits[16];
    std::snprintf(bits, sizeof bits, "0x%" PRIX32, s.findings);
    os << "timeline findings: " << bits << " in " << s.blocksWithFindings << " blocks\n";
  }
  // A negative index means that no block failed. Block 0 is a valid index, so the test has to
  // include zero.
  if (s.firstFailingBlock >= 0) {
    os << "timeline first failing block: " << s.firstFailingBlock << " " << formatStatus(s.firstFailure)
       << "\n";
  }
}

// Names the first failed step in list order and stops there, so later failures do not appear in
// this line. A step that did not run does not count as failed, because failed() requires ran; a
// list without failures, even an empty one, gives "ok".
void printVerdict(std::ostream& os, const std::vector<StepOutcome>& steps) {
  for (const auto& s : steps) {
    if (s.failed()) {
      os << "result: FAILED (" << s.step << ")\n";
      return;
    }
  }
  os << "result: ok\n";
}

} // namespace mrfw::tools
