#include "limits/mrfw/LimitTable.h"

#include <algorithm>

namespace mrfw {

namespace {
using S = LimitTable::Shape;
using V = LimitTable::Value;

const std::vector<LimitTable::Entry> kEntries = {
    {"setGradients", "gradSpec.mode", S::Option, V::Number},
    {"setDimension", "kSpace.dimension", S::Option, V::Number},
    {"setBaseResolution", "kSpace.baseResolution", S::Numeric, V::Number},
    {"setBandWidthPerPixel", "rxSpec.bandWidthPerPixel[i]", S::Array, V::Number},
    {"setAsymmetricEcho", "kSpace.asymmetricEcho", S::Option, V::Switch},
    {"setAsymmetricEchoMode", "kSpace.asymmetricEchoMode", S::Option, V::Number},
    {"setReadOutMode", "readOutMode", S::Option, V::Number},
    {"setPELines", "kSpace.phaseEncodingLines", S::Numeric, V::Number},
    {"setSegments", "fastImaging.segments", S::Numeric, V::Number},
    {"setTurboFactor", "fastImaging.turboFactor", S::Numeric, V::Number},
    {"setEPIFactor", "fastImaging.EPIFactor", S::Numeric, V::Number},
    {"setPhaseOversampling", "kSpace.phaseOversampling", S::Numeric, V::Number},
    {"setPhaseResolution", "kSpace.phaseResolution", S::Numeric, V::Number},
    {"setPhasePartialFourierFactor", "kSpace.phasePartialFourierFactor", S::Option, V::Number},
    {"setPartition", "kSpace.partitions", S::Numeric, V::Number},
    {"setImagesPerSlab", "kSpace.imagesPerSlab", S::Numeric, V::Number},
    {"setSliceOversampling", "kSpace.sliceOversampling", S::Numeric, V::Number},
    {"setSliceResolution", "kSpace.sliceResolution", S::Numeric, V::Number},
    {"setSlicePartialFourierFactor", "kSpace.slicePartialFourierFactor", S::Option, V::Number},
    {"setTE", "te[i]", S::Array, V::Number},
    {"setContrasts", "contrasts", S::Numeric, V::Number},
    {"setTI", "ti[i]", S::Array, V::Number},
    {"setTR", "tr[i]", S::Array, V::Number},
    {"setTD", "td[i]", S::Array, V::Number},
    {"setSlices", "sliceSeries.size", S::Numeric, V::Number},
    {"setSliceThickness", "sliceSeries[0].thickness", S::Numeric, V::Number},
    {"setConcatenations", "concatenations", S::Numeric, V::Number},
    {"setSliceDistanceFactor", "sliceGroupList[0].distanceFactor", S::Numeric, V::Number},
    {"setReadoutFOV", "sliceSeries[0].readoutFOV", S::Numeric, V::Number},
    {"setPhaseFOV", "sliceSeries[0].phaseFOV", S::Numeric, V::Number},
    {"setMultiSliceMode", "kSpace.multiSliceMode", S::Option, V::Number},
    {"setSliceSeriesMode", "sliceSeries.mode", S::Option, V::Number},
    {"setFlipAngle", "flipAngle", S::Numeric, V::Number},
    {"setRFSpoiling", "fastImaging.RFSpoiling", S::Option, V::SwitchNumber},
    {"setRFPulseType", "txSpec.rfPulseType", S::Option, V::Number},
    {"setExcitationPulse", "txSpec.excitation", S::Option, V::Number},
    {"setIntro", "intro", S::Option, V::Switch},
    {"setAveragingMode", "kSpace.averagingMode", S::Option, V::Number},
    {"setEllipticalScanning", "kSpace.ellipticalScanning", S::Option, V::Switch},
    {"setTSats", "tSat.on", S::Numeric, V::Bool},
    {"setTSatThickness", "tSat.thickness", S::Numeric, V::Number},
    {"setTSatGapToSlice", "tSat.gap", S::Numeric, V::Number},
    {"setFatSuppression", "preparationPulses.fatSuppression", S::Option, V::Number},
    {"setWaterSuppression", "preparationPulses.waterSuppression", S::Option, V::Number},
    {"setFatSatMode", "preparationPulses.fatSatMode", S::Option, V::Number},
    {"setMTC", "preparationPulses.MTC", S::Option, V::Switch},
    {"setInversion", "preparationPulses.inversion", S::Option, V::Number},
    {"setIRPulseThicknessFactor", "preparationPulses.IRPulseThicknessFactor", S::Numeric, V::Number},
    {"setSaturationRecovery", "preparationPulses.satRecovery", S::Option, V::Number},
    {"setDarkBlood", "preparationPulses.darkBlood", S::Option, V::Switch},
    {"setGridTagDistance", "gridTag.distance", S::Numeric, V::Number},
    {"setLineTagDistance", "lineTag.distance", S::Numeric, V::Number},
    {"setAverages", "averages", S::Numeric, V::Number},
    {"setPhases", "physiology.phases", S::Numeric, V::Number},
    {"setRepetitions", "repetitions", S::Numeric, V::Number},
    {"setReconstructionMode", "reconstructionMode", S::Option, V::Number},
    {"set2DInterpolation", "kSpace.interpolation2D", S::Option, V::Switch},
    {"setSWI", "SWI", S::Option, V::Switch},
    {"setDistortionCorrMode", "distortionCorrFilter.mode", S::Option, V::Number},
    {"setPhaseStabilisation", "phaseStabilize", S::Option, V::Switch},
    {"setFlowCompensation", "flowComp[i]", S::OptionArray, V::Number},
    {"setPATMode", "PAT.PATMode", S::Option, V::Number},
    {"setRefScanMode", "PAT.RefScanMode", S::Option, V::Number},
    {"setAccelFactorPE", "PAT.AccelFactPE", S::Numeric, V::Number},
    {"setRefLinesPE", "PAT.RefLinesPE", S::Numeric, V::Number},
    {"setAccelFactor3D", "PAT.AccelFact3D", S::Numeric, V::Number},
    {"setRefLines3D", "PAT.RefLines3D", S::Numeric, V::Number},
    {"setAdjShim", "adjustment.shimMode", S::Option, V::Number},
    {"setAdjustWithTolerance", "adjustment.withTolerance", S::Option, V::Number},
    {"setAdjustWithToleranceValid", "adjustment.valid", S::Option, V::Switch},
    {"setHeskBolus", "kSpace.bolus", S::Option, V::Switch},
    {"setPhaseEncRE", "fastImaging.PERewinder", S::Option, V::Switch},
    {"setMDSMode", "MDS.mode", S::Option, V::Number},
    {"setApplicationDetails", "applicationDetails", S::Option, V::Number},
    {"setDixon", "dixon", S::Option, V::Number},
    {"setBreathHoldRepeatedSegments", "MDS.breathHoldRepeatedSegments", S::Numeric, V::Number},
    {"setParametricMapping", "parametricMapping", S::Option, V::Number},
    {"setHyperEcho", "hyperecho", S::Option, V::Switch},
    {"setTOM", "TOM", S::Option, V::Number},
    {"setLinesPerShot", "kSpace.linesPerShot", S::Numeric, V::Number},
    {"setShots", "fastImaging.shots", S::Numeric, V::Number},
    {"setSegmentationMode", "fastImaging.segmentationMode", S::Option, V::Number},
    {"setTrajectory", "kSpace.trajectory", S::Option, V::Number},
    {"setPOCS", "kSpace.POCS", S::Option, V::Number},
    {"setMultipleSeriesMode", "multipleSeriesMode", S::Option, V::Number},
    {"setPhaseImages", "calcPhaseImages", S::Option, V::Switch},
    {"setPhapsMode", "phapsMode", S::Option, V::Number},
    {"setReduceMotionSens", "reduceMotionSens", S::Option, V::Switch},
    {"setStereotaxis", "stereotaxis", S::Option, V::Switch},
    {"setCompensateT2Decay", "compensateT2Decay", S::Option, V::Switch},
    {"setMinimizeInflow", "preparationPulses.minimizeInflow", S::Option, V::Switch},
    {"setFreezeSuppressedTissue", "preparationPulses.freezeSuppressedTissue", S::Option, V::Switch},
    {"setFlipAngleArray", "flipAngleArray[i]", S::Array, V::Number},
    {"setAngioTONERamp", "angio.TONERamp", S::Numeric, V::Number},
    {"setAngioDynamicCentralRegionA", "centralRegionA", S::Numeric, V::Number},
    {"setAngioDynamicSamplingDensityB", "samplingDensityB", S::Numeric, V::Number},
    {"setAngioDynamicTemporalInterpolation", "angio.temporalInterpolation", S::Numeric, V::Number},
    {"setAngioDynamicReconMode", "angio.dynamicReconMode", S::Option, V::Number},
    // Flow encoding: the number of encodings and the velocity (cm/s) and direction of the first.
    {"setNoOfVelocities", "angio.encodings", S::Numeric, V::Number},
    {"setVelocity", "angio.flowVelocity[0]", S::Numeric, V::Number},
    {"setFlowDir", "angio.flowDirection[0]", S::Option, V::Number},
};

long asLong(const DeclValue& v) {
  if (const long* l = std::get_if<long>(&v)) return *l;
  if (const double* d = std::get_if<double>(&v)) return static_cast<long>(*d);
  return 0;
}
} // namespace

const std::vector<LimitTable::Entry>& LimitTable::entries() { return kEntries; }

const LimitTable::Entry* LimitTable::find(std::string_view setter) {
  auto it = std::find_if(kEntries.begin(), kEntries.end(), [setter](const Entry& e) { return setter == e.setter; });
  return it == kEntries.end() ? nullptr : &*it;
}

std::optional<LimitTable::Default> LimitTable::defaultOf(const Declaration& d) {
  const Entry* e = find(d.name);
  if (e == nullptr) return std::nullopt;
  std::string path = e->path;
  size_t valueAt = 0;
  switch (e->shape) {
  case Shape::Numeric: valueAt = 3; break;
  case Shape::Option: valueAt = 0; break;
  case Shape::Array: valueAt = 4; break;
  case Shape::OptionArray: valueAt = 1; break;
  }
  // An option's default is its first non-zero value (zeros fill empty places).
  if (e->shape == Shape::Option || e->shape == Shape::OptionArray)
    while (valueAt < d.args.size() && asLong(d.args[valueAt]) == 0) ++valueAt;
  if (d.args.size() <= valueAt) return std::nullopt;
  if (e->shape == Shape::Array || e->shape == Shape::OptionArray) {
    const size_t at = path.find("[i]");
    if (at != std::string::npos) path.replace(at + 1, 1, std::to_string(asLong(d.args[0])));
  }
  const DeclValue& v = d.args[valueAt];
  switch (e->value) {
  case Value::Switch: return Default{path, asLong(v) == 2};
  case Value::SwitchNumber: return Default{path, asLong(v) == 2 ? 1L : 0L};
  case Value::Bool: return Default{path, asLong(v) != 0};
  case Value::Number: break;
  }
  if (const double* dv = std::get_if<double>(&v)) return Default{path, *dv};
  return Default{path, asLong(v)};
}

} // namespace mrfw
