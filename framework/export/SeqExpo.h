#pragma once
// The export record: what a preparation reports (times, energy, lines and partitions, first Fourier
// and reference lines, reconstruction program with its 64 parameters and mode bits, phase
// correction, sequence strings and variants, card, echoes, breath-hold values, Maxwell
// coefficients, RF blocks, ...). A plain record: every setter has a getter, so drivers and tests
// read the results back; mrfw_reset() clears it. Times us, energy Ws, RF block durations s.
#include "config/Coils.h"
#include "config/MeasNucleus.h"

#include <string>
#include <vector>

class SeqExpo {
public:
  static constexpr long kVEXAParams = 64;
  static constexpr long kAsymmetricEchoes = 64;
  static constexpr long kMaxwellCoefficients = 20;
  static constexpr size_t kMaxRFBlocks = 64;

  struct RFBlockInfo {
    double duration_s = 0.0;
    long valueType = 0;
    std::string nucleus;
    double energy_Ws = 0.0;
    long energyType = 0;
    long reserved[3] = {};
  };

  void setMeasureTimeUsec(double v) { m_v.m_MeasureTimeUsec = v; }
  double getMeasureTimeUsec() const { return m_v.m_MeasureTimeUsec; }
  void setTotalMeasureTimeUsec(double v) { m_v.m_TotalMeasureTimeUsec = v; }
  double getTotalMeasureTimeUsec() const { return m_v.m_TotalMeasureTimeUsec; }
  void setEstimatedMeasureTimeUsec(double v) { m_v.m_EstimatedMeasureTimeUsec = v; }
  double getEstimatedMeasureTimeUsec() const { return m_v.m_EstimatedMeasureTimeUsec; }
  void setRFEnergyInSequence_Ws(double v) { m_v.m_RFEnergyInSequence_Ws = v; }
  double getRFEnergyInSequence_Ws() const { return m_v.m_RFEnergyInSequence_Ws; }
  void setMeasuredPELines(long v) { m_v.m_MeasuredPELines = v; }
  long getMeasuredPELines() const { return m_v.m_MeasuredPELines; }
  void setMeasured3dPartitions(long v) { m_v.m_Measured3dPartitions = v; }
  long getMeasured3dPartitions() const { return m_v.m_Measured3dPartitions; }
  void setRelevantReadoutsForMeasTime(long v) { m_v.m_RelevantReadoutsForMeasTime = v; }
  long getRelevantReadoutsForMeasTime() const { return m_v.m_RelevantReadoutsForMeasTime; }
  void setPreScans(long v) { m_v.m_PreScans = v; }
  long getPreScans() const { return m_v.m_PreScans; }
  void setPhaseCorScans(long v) { m_v.m_PhaseCorScans = v; }
  long getPhaseCorScans() const { return m_v.m_PhaseCorScans; }
  void setApplicationCard(long v) { m_v.m_ApplicationCard = v; }
  long getApplicationCard() const { return m_v.m_ApplicationCard; }
  void setNoOfDisplayedAsymmetricEchoes(long v) { m_v.m_NoOfDisplayedAsymmetricEchoes = v; }
  long getNoOfDisplayedAsymmetricEchoes() const { return m_v.m_NoOfDisplayedAsymmetricEchoes; }
  void setAdditionalScaleFactor(double v) { m_v.m_AdditionalScaleFactor = v; }
  double getAdditionalScaleFactor() const { return m_v.m_AdditionalScaleFactor; }
  void setPCAlgorithm(long v) { m_v.m_PCAlgorithm = v; }
  long getPCAlgorithm() const { return m_v.m_PCAlgorithm; }
  void setNoOfPhaseCorrLines(long v) { m_v.m_NoOfPhaseCorrLines = v; }
  long getNoOfPhaseCorrLines() const { return m_v.m_NoOfPhaseCorrLines; }
  void setLinSlopeLength(long v) { m_v.m_LinSlopeLength = v; }
  long getLinSlopeLength() const { return m_v.m_LinSlopeLength; }
  void setNoOfPhaseCorrColumns(long v) { m_v.m_NoOfPhaseCorrColumns = v; }
  long getNoOfPhaseCorrColumns() const { return m_v.m_NoOfPhaseCorrColumns; }
  void setColSlopeLength(long v) { m_v.m_ColSlopeLength = v; }
  long getColSlopeLength() const { return m_v.m_ColSlopeLength; }
  void setNoOfPhaseCorrPartitions(long v) { m_v.m_NoOfPhaseCorrPartitions = v; }
  long getNoOfPhaseCorrPartitions() const { return m_v.m_NoOfPhaseCorrPartitions; }
  void setParSlopeLength(long v) { m_v.m_ParSlopeLength = v; }
  long getParSlopeLength() const { return m_v.m_ParSlopeLength; }
  // Online phase-correction algorithm of the reconstruction (0 none).
  void setOnlinePhaseCorrectionAlgo(long v) { m_v.m_OnlinePhaseCorrectionAlgo = v; }
  long getOnlinePhaseCorrectionAlgo() const { return m_v.m_OnlinePhaseCorrectionAlgo; }
  void setOnlineFFT(long v) { m_v.m_OnlineFFT = v; }
  long getOnlineFFT() const { return m_v.m_OnlineFFT; }
  void setFirstFourierLine(long v) { m_v.m_FirstFourierLine = v; }
  long getFirstFourierLine() const { return m_v.m_FirstFourierLine; }
  void setFirstFourierPartition(long v) { m_v.m_FirstFourierPartition = v; }
  long getFirstFourierPartition() const { return m_v.m_FirstFourierPartition; }
  void setFirstRefLine(long v) { m_v.m_FirstRefLine = v; }
  long getFirstRefLine() const { return m_v.m_FirstRefLine; }
  void setFirstRefPartition(long v) { m_v.m_FirstRefPartition = v; }
  long getFirstRefPartition() const { return m_v.m_FirstRefPartition; }
  void setNegativeFillTime(long v) { m_v.m_NegativeFillTime = v; }
  long getNegativeFillTime() const { return m_v.m_NegativeFillTime; }
  void setAcqWindowFactor(double v) { m_v.m_AcqWindowFactor = v; }
  double getAcqWindowFactor() const { return m_v.m_AcqWindowFactor; }
  void setRfasSelMode(long v) { m_v.m_RfasSelMode = v; }
  long getRfasSelMode() const { return m_v.m_RfasSelMode; }
  void setEchoSpacing(long v) { m_v.m_EchoSpacing = v; }
  long getEchoSpacing() const { return m_v.m_EchoSpacing; }
  // Whether the card shows the echo spacing (shown unless switched off).
  void displayEchoSpacing(bool v) { m_v.m_DisplayEchoSpacing = v; }
  bool isEchoSpacingDisplayed() const { return m_v.m_DisplayEchoSpacing; }
  void setTRFill(long v) { m_v.m_TRFill = v; }
  long getTRFill() const { return m_v.m_TRFill; }
  void setTRFillPosition(long v) { m_v.m_TRFillPosition = v; }
  long getTRFillPosition() const { return m_v.m_TRFillPosition; }
  void setNoOfBreathholdsPerMeas(long v) { m_v.m_NoOfBreathholdsPerMeas = v; }
  long getNoOfBreathholdsPerMeas() const { return m_v.m_NoOfBreathholdsPerMeas; }
  void setNoOfRelevantRxPerBreathhold(long v) { m_v.m_NoOfRelevantRxPerBreathhold = v; }
  long getNoOfRelevantRxPerBreathhold() const { return m_v.m_NoOfRelevantRxPerBreathhold; }
  void setMeasTimePerBreathholdUSec(double v) { m_v.m_MeasTimePerBreathholdUSec = v; }
  double getMeasTimePerBreathholdUSec() const { return m_v.m_MeasTimePerBreathholdUSec; }
  void setNSet(long v) { m_v.m_NSet = v; }
  long getNSet() const { return m_v.m_NSet; }
  void setSharedDimension(long v) { m_v.m_SharedDimension = v; }
  long getSharedDimension() const { return m_v.m_SharedDimension; }
  void setAngioDynTempRes(double v) { m_v.m_AngioDynTempRes = v; } // s
  double getAngioDynTempRes() const { return m_v.m_AngioDynTempRes; }
  // Measurement time split of the first and last measurements (us).
  void setPreparingTimeInFirstMeasUSec(double v) { m_v.m_PreparingTimeInFirstMeasUSec = v; }
  double getPreparingTimeInFirstMeasUSec() const { return m_v.m_PreparingTimeInFirstMeasUSec; }
  void setFollowUpTimeInLastMeasUSec(double v) { m_v.m_FollowUpTimeInLastMeasUSec = v; }
  double getFollowUpTimeInLastMeasUSec() const { return m_v.m_FollowUpTimeInLastMeasUSec; }
  void setGSWDLookaheadFactor(double v) { m_v.m_GSWDLookaheadFactor = v; }
  double getGSWDLookaheadFactor() const { return m_v.m_GSWDLookaheadFactor; }
  // Time to the k-space centre shown on the card (s) and whether it is shown.
  void displayTimeToKSpaceCenter(bool v) { m_v.m_DisplayTimeToKSpaceCenter = v; }
  bool isTimeToKSpaceCenterDisplayed() const { return m_v.m_DisplayTimeToKSpaceCenter; }
  void setTimeToKSpaceCenter(double v) { m_v.m_TimeToKSpaceCenter = v; }
  double getTimeToKSpaceCenter() const { return m_v.m_TimeToKSpaceCenter; }
  void setSlicePerConcat(long v) { m_v.m_SlicePerConcat = v; }
  long getSlicePerConcat() const { return m_v.m_SlicePerConcat; }
  void setDisableRawDataFilter(bool v) { m_v.m_DisableRawDataFilter = v; }
  bool getDisableRawDataFilter() const { return m_v.m_DisableRawDataFilter; }
  void setVEXAProgramFilename(const char* text) { m_v.m_sVEXAProgramFilename = text != nullptr ? text : ""; }
  const char* getVEXAProgramFilename() const { return m_v.m_sVEXAProgramFilename.c_str(); }
  void setSeqShortString(const char* text) { m_v.m_sSeqShortString = text != nullptr ? text : ""; }
  const char* getSeqShortString() const { return m_v.m_sSeqShortString.c_str(); }
  void setSequenceString(const char* text) { m_v.m_sSequenceString = text != nullptr ? text : ""; }
  const char* getSequenceString() const { return m_v.m_sSequenceString.c_str(); }
  void setApplicationCardName(const char* text) { m_v.m_sApplicationCardName = text != nullptr ? text : ""; }
  const char* getApplicationCardName() const { return m_v.m_sApplicationCardName.c_str(); }

  // Reconstruction parameters 0..63; an index outside is ignored (reads 0).
  void setVEXAProgramParam(long index, long value);
  long getVEXAProgramParam(long index) const;
  // Reconstruction mode bits: set adds the bits, unset removes them.
  void setVEXAMode(long bits) { m_v.m_lVEXAMode |= bits; }
  void unsetVEXAMode(long bits) { m_v.m_lVEXAMode &= ~bits; }
  long getVEXAMode() const { return m_v.m_lVEXAMode; }

  // Asymmetry of echo i (0..63); an index outside is ignored (reads 0).
  void setAsymmetricEcho(long index, double asymmetry);
  double getAsymmetricEcho(long index) const;

  // Maxwell coefficient i (0..19); an index outside is ignored (reads 0).
  // Position of the phase-stabilisation scan: 1 after the readout, 2 before it (0: none given).
  void setPhaseStabScanPosition(long lPosition) { m_v.m_lPhaseStabScanPosition = lPosition; }
  long getPhaseStabScanPosition() const { return m_v.m_lPhaseStabScanPosition; }
  void setMaxwellCoefficients(int index, float value);
  float getMaxwellCoefficients(int index) const;

  // Sequence variant texts, in the order added.
  void addtoSequenceVariant(const char* variant);
  void clearSequenceVariant() { m_v.m_asSequenceVariant.clear(); }
  const std::vector<std::string>& getSequenceVariant() const { return m_v.m_asSequenceVariant; }

  // RF blocks of the measurement (at most 64): false when the record is full.
  bool resetAllRFBlockInfos();
  bool addRFBlockInfo(double duration_s, long valueType, const MeasNucleus& nucleus, double energy_Ws,
                      long energyType, long r1, long r2, long r3);
  bool addRFBlockInfo(double duration_s, long valueType, const char* nucleus, double energy_Ws,
                      long energyType, long r1, long r2, long r3);
  bool addRFBlockInfo(double duration_s, long valueType, const std::string& nucleus, double energy_Ws,
                      long energyType, long r1, long r2, long r3) {
    return addRFBlockInfo(duration_s, valueType, nucleus.c_str(), energy_Ws, energyType, r1, r2, r3);
  }
  const std::vector<RFBlockInfo>& mrfw_rfBlocks() const { return m_v.m_aRFBlocks; }

  const MeasCoilContext& getCoilContext() const { return m_CoilContext; }
  MeasCoilContext& getCoilContext() { return m_CoilContext; }

  // Clears every result (the coil context stays).
  void mrfw_reset() { m_v = Values{}; }

private:
  struct Values {
    double m_MeasureTimeUsec = 0.0;
    double m_TotalMeasureTimeUsec = 0.0;
    double m_EstimatedMeasureTimeUsec = 0.0;
    double m_RFEnergyInSequence_Ws = 0.0;
    long m_MeasuredPELines = 0;
    long m_Measured3dPartitions = 0;
    long m_RelevantReadoutsForMeasTime = 0;
    long m_PreScans = 0;
    long m_PhaseCorScans = 0;
    long m_ApplicationCard = 0;
    long m_NoOfDisplayedAsymmetricEchoes = 0;
    double m_AdditionalScaleFactor = 0.0;
    long m_PCAlgorithm = 0;
    long m_NoOfPhaseCorrLines = 0;
    long m_LinSlopeLength = 0;
    long m_NoOfPhaseCorrColumns = 0;
    long m_ColSlopeLength = 0;
    long m_NoOfPhaseCorrPartitions = 0;
    long m_ParSlopeLength = 0;
    long m_OnlinePhaseCorrectionAlgo = 0;
    bool m_DisplayEchoSpacing = true;
    long m_OnlineFFT = 0;
    long m_FirstFourierLine = 0;
    long m_FirstFourierPartition = 0;
    long m_FirstRefLine = 0;
    long m_FirstRefPartition = 0;
    long m_NegativeFillTime = 0;
    double m_AcqWindowFactor = 0.0;
    long m_RfasSelMode = 0;
    long m_EchoSpacing = 0;
    long m_TRFill = 0;
    long m_TRFillPosition = 0;
    long m_NoOfBreathholdsPerMeas = 0;
    long m_NoOfRelevantRxPerBreathhold = 0;
    double m_MeasTimePerBreathholdUSec = 0.0;
    long m_NSet = 0;
    long m_SharedDimension = 0;
    long m_SlicePerConcat = 0;
    double m_AngioDynTempRes = 0.0;
    double m_PreparingTimeInFirstMeasUSec = 0.0;
    double m_FollowUpTimeInLastMeasUSec = 0.0;
    double m_GSWDLookaheadFactor = 0.0;
    bool m_DisplayTimeToKSpaceCenter = false;
    double m_TimeToKSpaceCenter = 0.0;
    bool m_DisableRawDataFilter = false;
    std::string m_sVEXAProgramFilename;
    std::string m_sSeqShortString;
    std::string m_sSequenceString;
    std::string m_sApplicationCardName;
    long m_lVEXAMode = 0;
    long m_alVEXAParam[kVEXAParams] = {};
    double m_adAsymmetricEcho[kAsymmetricEchoes] = {};
    float m_afMaxwell[kMaxwellCoefficients] = {};
    long m_lPhaseStabScanPosition = 0;
    std::vector<std::string> m_asSequenceVariant;
    std::vector<RFBlockInfo> m_aRFBlocks;
  };

  Values m_v;
  MeasCoilContext m_CoilContext;
};
