/*
 * Builds the Markdown reference of the protocol and configuration keys by joining two sources. The
 * readers' key lists decide which rows appear and in what order, and the note tables here add
 * unit, meaning and values. The two are matched by path text alone, so a key without a note still
 * gets its row, with "-" in the open columns, while a note whose path no reader lists is silently
 * left out. The note tables are fixed, so the text changes only with them, the readers' lists or
 * the wording in fileKeyReference.
 */
#include "common/KeyReference.h"

#include "common/ConfigFile.h"
#include "common/ProtocolFile.h"

#include <sstream>

namespace mrfw::tools {

namespace {

// These codes belong to the inversion key alone. Saturation recovery numbers the same ideas
// differently: 1 is slice selective here but none there, and 2 is volume selective here but slice
// selective there.
const char* const kInvValues = "1 slice selective, 2 volume selective, 4 off";

// Linear search for an exact match, with "[i]" compared as plain characters: "te[i]" finds its
// note, "te[0]" does not. If a path were listed twice, the first entry would win. The result
// points into the vector passed in, so that vector must outlive it; the tables below do, being
// static.
const KeyNote* noteOf(const std::vector<KeyNote>& notes, const std::string& path) {
  for (const KeyNote& n : notes)
    if (path == n.path) return &n;
  // Null is a normal result, meaning that nobody described the key; callers test for it before
  // reading a field.
  return nullptr;
}

// Takes null (no note for the key) and "" (a note that leaves this column open) alike, so both
// show as "-" in the table. Other text goes through unescaped, so a note must not contain a
// vertical bar, which would start a new column.
std::string cell(const char* text) { return text != nullptr && *text != '\0' ? text : "-"; }

} // namespace

const std::vector<KeyNote>& protocolKeyNotes() {
  static const std::vector<KeyNote> notes = {
      {"te[i]", "us", "echo time of contrast i", ""},
      {"tr[i]", "us", "repetition time (element 0 is the one the sequences use)", ""},
      {"ti[i]", "us", "inversion time", ""},
      {"td[i]", "us", "delay time", ""},
      {"contrasts", "", "number of contrasts (echoes)", ""},
      {"averages", "", "number of averages", ""},
      {"repetitions", "", "number of repetitions after the first measurement", ""},
      {"concatenations", "", "number of concatenations the slices are split into", ""},
      {"flipAngle", "deg", "excitation flip angle (the same value as flipAngleArray[0])", ""},
      {"flipAngleArray[i]", "deg", "flip angles of further pulses", ""},
      {"flowComp[i]", "", "flow compensation of contrast i", "1 off, 2 on, 4 readout only, 8 slice selection only, 16 slice selection and readout"},
      {"dixon", "", "Dixon mode", "1 off, 2 2 point, 4 3 point, 8 mode 8"},
      {"readOutMode", "", "readout polarity of the echoes", "1 monopolar, 2 bipolar"},
      {"phaseStabilize", "", "phase stabilisation scan after the echoes", ""},
      {"convFromVersion", "", "the version that stored the protocol; set: a stored protocol that ConvProt converts", ""},
      {"kSpace.baseResolution", "", "readout columns of the image (base resolution)", ""},
      {"kSpace.phaseEncodingLines", "", "phase-encoding lines", ""},
      {"kSpace.partitions", "", "partitions (3D); given with the images per slab, slice oversampling or slice resolution they follow those: images per slab x (1 + slice oversampling) x slice resolution, even", ""},
      {"kSpace.imagesPerSlab", "", "images per slab (3D)", ""},
      {"kSpace.dimension", "", "imaging dimension", "1 1D, 2 2D, 4 3D"},
      {"kSpace.multiSliceMode", "", "multi-slice mode", "1 sequential, 2 interleaved, 4 single shot"},
      {"kSpace.phasePartialFourierFactor", "", "phase partial Fourier", "1 4/8, 2 5/8, 4 6/8, 8 7/8, 16 off, 32 auto"},
      {"kSpace.slicePartialFourierFactor", "", "slice partial Fourier", "1 4/8, 2 5/8, 4 6/8, 8 7/8, 16 off, 32 auto"},
      {"kSpace.asymmetricEcho", "", "asymmetric echo allowed", ""},
      {"kSpace.phaseOversampling", "", "phase oversampling (fraction)", ""},
      {"kSpace.sliceOversampling", "", "slice oversampling (fraction)", ""},
      {"fastImaging.segments", "", "segments (k-space lines per shot in sequential mode)", ""},
      {"fastImaging.RFSpoiling", "", "RF spoiling", "0 off, 1 on"},
      {"preparationPulses.fatSuppression", "", "fat suppression", "1 fat saturation, 2 water excitation, 4 off, 8 quick fat saturation, 16 fast water excitation, 32 SPAIR"},
      {"preparationPulses.waterSuppression", "", "water suppression", "1 water saturation, 4 off, 8 quick water saturation"},
      {"preparationPulses.fatSatMode", "", "mode of the quick fat saturation", "1 mode 1, 2 mode 2"},
      {"preparationPulses.inversion", "", "inversion pulse", kInvValues},
      {"preparationPulses.satRecovery", "", "saturation recovery", "1 none, 2 slice selective, 4 volume selective"},
      {"preparationPulses.darkBlood", "", "dark-blood preparation", ""},
      {"PAT.PATMode", "", "parallel imaging", "1 off, 2 k-space, 4 image space"},
      {"PAT.AccelFactPE", "", "acceleration factor in the phase direction", ""},
      {"PAT.AccelFact3D", "", "acceleration factor in the partition direction", ""},
      {"PAT.RefLinesPE", "", "reference lines in the phase direction", ""},
      {"PAT.RefScanMode", "", "reference-scan mode", "1 undefined, 2 integrated, 4 separate, 8 prescan, 16/32/64 intrinsic, 128 integrated LET"},
      {"gradSpec.mode", "", "gradient mode", "1 fast, 2 normal, 4 whisper, 17/18/20 the same with GSWD rise time"},
      {"MDS.mode", "", "move-during-scan mode", "1 off, 4 move during scan"},
      {"rxSpec.bandWidthPerPixel[i]", "Hz/pixel", "readout bandwidth of contrast i", ""},
      {"rxSpec.effDwellTime[i]", "ns", "effective dwell of contrast i; derived from the bandwidth when no file gives one", ""},
      {"rxSpec.realDwellTime[i]", "ns", "dwell used for the distance between readouts (set with the effective dwell)", ""},
      {"txSpec.nucleus", "", "first transmit nucleus (short form of txSpec.nucleusInfoArray[0])", "1H, 2H, 3He, 7Li, 13C, 17O, 19F, 23Na, 31P, 129Xe"},
      {"txSpec.excitation", "", "excitation", "1 slice selective, 2 volume selective"},
      {"txSpec.rfPulseType", "", "RF pulse type", "1 fast, 2 normal, 4 low SAR"},
      {"physiology.slot[i]", "", "physiology signal and method of slot i (0 first, 1 second)", "signal 1 none, 2 ECG, 4 pulse, 8 external, 16 respiration; method 1 none, 2 triggering, 4 gating, 8 retrospective gating"},
      {"physiology.phases", "", "cardiac phases", ""},
      {"physiology.scanWindow[i]", "ms", "acquisition window of signal i", ""},
      {"physiology.triggerDelay[i]", "us", "trigger delay of signal i", ""},
      {"physiology.triggerWindow[i]", "ms", "spread of heart periods accepted around the scan window of signal i", ""},
      {"physiology.arrhythmiaDetection[i]", "", "arrhythmia detection of signal i", "1 none, 2 or 4 on"},
      {"sliceSeries.size", "", "number of slices (resizes the series; applied before the other keys)", ""},
      {"sliceSeries[i].thickness", "mm", "slice thickness", ""},
      {"sliceSeries[i].readoutFOV", "mm", "field of view in the readout direction", ""},
      {"sliceSeries[i].phaseFOV", "mm", "field of view in the phase direction", ""},
      {"sliceSeries[i].inPlaneRotation", "rad", "in-plane rotation", ""},
      {"satList[i].quick", "", "regional saturation played as a quick saturation", ""},
  };
  // The table is built on the first call and lives until the program ends, so references and
  // pointers into it stay valid between calls.
  return notes;
}

// Same layout and matching rule as the protocol notes, but against the paths of configFileKeys.
// The last field is empty throughout because the configuration table has no values column; text
// put there would not be printed, so codes have to go into the meaning.
const std::vector<KeyNote>& configKeyNotes() {
  static const std::vector<KeyNote> notes = {
      {"b0_T", "T", "nominal field strength", ""},
      {"nuclei", "", "the ten nuclei with their gyromagnetic ratios", ""},
      {"nuclei[i].g", "Hz/T", "gyromagnetic ratio", ""},
      {"grad.mode[i].maxAmpl", "mT/m", "maximum amplitude of gradient mode i (fast, normal, whisper)", ""},
      {"grad.mode[i].minRise", "us/(mT/m)", "minimum rise time of gradient mode i", ""},
      {"grad.maxAmplNominal", "mT/m", "nominal maximum gradient amplitude", ""},
      {"grad.maxAmplAbsolute", "mT/m", "absolute maximum amplitude per physical axis", ""},
      {"grad.minRiseAbsolute", "us/(mT/m)", "absolute minimum rise time per physical axis", ""},
      {"fovMax_mm", "mm", "largest field of view", ""},
      {"minDist.adcToRf", "us", "from the end of a readout to the next RF pulse", ""},
      {"minDist.rfToAdc", "us", "from the end of an RF pulse to the next readout", ""},
      {"minDist.adcToAdc", "us", "between readouts (at least twice the dwell)", ""},
      {"adc.minDwell_ns", "ns", "shortest sample dwell", ""},
      {"adc.dwellRaster_ns", "ns", "raster of the sample dwell", ""},
      {"adc.maxColumns", "", "most samples of one readout", ""},
      {"readoutOSFactor", "", "readout oversampling factor", ""},
      {"coilCtrlLead_us", "us", "lead time of the coil control", ""},
  };
  return notes;
}

// Writes the introduction, then one table per file kind, and returns the whole text ending in a
// newline. Header, separator and row code must agree on the number of columns: six for the
// protocol table, five for the configuration table.
std::string fileKeyReference() {
  std::ostringstream os;
  // The literal ends with the table's header and separator lines, so nothing may be written
  // between it and the first row, or Markdown no longer sees one table.
  os << "# Protocol and configuration file keys\n\n"
        "Generated from the readers' own tables (`mrhost --keys` prints the same text; a test keeps\n"
        "this file equal to it). Paths: `[i]` an element, `@N` the raw bytes at offset N of a raw\n"
        "section. Keys may be given dotted or nested (see `tools/common/ProtocolFile.h` and\n"
        "`tools/common/ConfigFile.h`). Units and meanings are given where they are described; \"-\"\n"
        "where not.\n\n"
        "## Protocol file (`--prot`, `--set`)\n\n"
        "A file `--save-prot` wrote starts with `\"savedProtocol\": true`: the drivers take its values\n"
        "as the sequence took them (also those it set itself) without the check against the declared\n"
        "limits; values given after it are checked.\n\n"
        "| path | type | elements | unit | meaning | values |\n"
        "|---|---|---|---|---|---|\n";
  // Rows follow the reader's order, not that of the notes; a new reader key therefore appears here
  // without any change to this file.
  for (const ProtocolKey& k : protocolFileKeys()) {
    const KeyNote* n = noteOf(protocolKeyNotes(), k.path);
    // For a key "te[i]" the last three cells read "us", "echo time of contrast i" and "-", the
    // last because its note leaves the values empty. Without a note all three are "-".
    os << "| `" << k.path << "` | " << k.type << " | " << cell(k.indices.c_str()) << " | "
       << cell(n ? n->unit : nullptr) << " | " << cell(n ? n->meaning : nullptr) << " | "
       << cell(n ? n->values : nullptr) << " |\n";
  }
  // The last row already ended its line, so the leading newline makes the blank line that closes
  // the first table before the heading.
  os << "\n## Configuration file (`--config`)\n\n"
        "| path | type | default | unit | meaning |\n"
        "|---|---|---|---|---|\n";
  for (const ConfigKey& k : configFileKeys()) {
    const KeyNote* n = noteOf(configKeyNotes(), k.path);
    std::string def = k.defaultValue;
    // Keeps the column narrow: a default of 40 characters stays whole, while one of 41 or more
    // keeps its first 37 plus three dots, again 40. Only this copy is cut, not the reader's value.
    if (def.size() > 40) def = def.substr(0, 37) + "...";
    // The default is handled here instead of by cell because the code quotes belong around a real
    // value only; an empty default shows as a bare "-".
    os << "| `" << k.path << "` | " << k.type << " | " << (def.empty() ? "-" : "`" + def + "`") << " | "
       << cell(n ? n->unit : nullptr) << " | " << cell(n ? n->meaning : nullptr) << " |\n";
  }
  return os.str();
}

} // namespace mrfw::tools
