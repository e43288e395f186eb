// marlo's card tooltips (trigger delay, k-space sampling) and the capture-cycle set-value handler.
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UIHandlers.h"

#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "common/SEQEnums.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "uilink/UICHelpers.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {
bool prepares(MrUILinkBase* pLink) {
  Sequence* pSeq = pLink->sequence();
  return pSeq != nullptr && pSeq->prepareForBinarySearch(&pLink->prot());
}

// The module's k-space tooltip text (overwritten by the next call), at most kTextLimit characters.
constexpr std::size_t kTextLimit = 1000000;
std::string& kSpaceText() {
  static std::string s;
  return s;
}

// Appends printf-style text, cut at the text limit.
void appendText(std::string& rText, const char* pszFormat, ...) {
  char szPiece[1024];
  va_list args;
  va_start(args, pszFormat);
  const int n = std::vsnprintf(szPiece, sizeof(szPiece), pszFormat, args);
  va_end(args);
  if (n <= 0) return;
  const std::size_t lPiece = std::min(static_cast<std::size_t>(n), sizeof(szPiece) - 1);
  if (rText.size() >= kTextLimit) return;
  rText.append(szPiece, std::min(lPiece, kTextLimit - rText.size()));
}

// Appends a piece of any length, cut at the text limit.
void appendRaw(std::string& rText, const std::string& rPiece) {
  if (rText.size() >= kTextLimit) return;
  rText.append(rPiece, 0, std::min(rPiece.size(), kTextLimit - rText.size()));
}

void appendRepeated(std::string& rText, const char* pszPiece, long lTimes) {
  for (long i = 0; i < lTimes; ++i) appendText(rText, "%s", pszPiece);
}

double phasePartialFourier(SEQ::PartialFourierFactor eCode) {
  switch (eCode) {
  case SEQ::PF_HALF: return 0.5;
  case SEQ::PF_5_8: return 0.625;
  case SEQ::PF_6_8: return 0.75;
  case SEQ::PF_7_8: return 0.875;
  default: return 1.0;
  }
}
} // namespace

unsigned _triggerDelayGetToolTipId(MarloLongLink* pLink, intptr_t* pArgs, long /*lIndex*/) {
  MrProt& rProt = pLink->prot();
  const long lNav = rProt.NavigatorParam().firstNavigatorMode();
  if (rProt.physiology().method(1) != SEQ::METHOD_TRIGGERING) return 0;
  if (lNav != 2 && lNav != 4 && lNav != 8 && lNav != 4096) return 0;
  if (rProt.diffusionMode() != 1) return 0;
  if (!prepares(pLink)) return 0;
  const long D = MyMARLOKernel.getDurationPerRequest();
  const long A = std::min(D, static_cast<long>((static_cast<double>(rProt.fastImaging().turboFactor()) + 0.5) *
                                               static_cast<double>(MyMARLOKernel.getEchoSpacing())));
  long B = rProt.physiology().triggerDelay(rProt.physiology().signal(1)) + rProt.tr()[0] - D;
  Sequence* pSeq = pLink->sequence();
  const SeqExpo* pExpo = pSeq->getSEQ_BUFF()->getSeqExpo();
  if (pExpo->getTRFillPosition() == 2) B -= pExpo->getTRFill();
  pArgs[0] = (A + 500) / 1000;
  pArgs[1] = (B + 500) / 1000;
  pArgs[2] = 0;
  pArgs[3] = 0;
  return 5084;
}

unsigned _kSpaceGetToolTipId(MarloLongLink* pLink, intptr_t* pArgs, long /*lIndex*/) {
  MrProt& rProt = pLink->prot();
  // The values below are those of the protocol as prepared now.
  if (Sequence* pSeq = pLink->sequence()) {
    AutoPrepContext ctx(pSeq, &rProt);
    (void)pSeq->prepareForBinarySearch(&rProt);
  }

  // Protocol.
  const long lPELines = rProt.phaseEncodingLines();
  long lLinesPFF = lPELines;
  (void)rProt.kSpace().linesToMeasureWithPFF(lLinesPFF, phasePartialFourier(rProt.kSpace().phasePartialFourierFactor()),
                                              1, 0.5, 16);
  const long lCenterLine = static_cast<long>(static_cast<double>(lPELines) * 0.5);
  const long lTurbo = rProt.fastImaging().turboFactor();

  // Reordering.
  const long lREOLines = REOInfo.getHighestLinNo() + 1;
  const long lREOPATLines = REOInfo.getPATLinesToMeasure();
  const long r = REOInfo.getNoOfPATRefLines();
  long R = rProt.PAT().AccelFactPE();
  if (R == 0) R = 1;
  const bool bIntegratedRef = rProt.PAT().PATMode() != SEQ::PAT_MODE_NONE &&
                              rProt.PAT().RefScanMode() == SEQ::PAT_REF_SCAN_INPLACE;
  const long h = bIntegratedRef ? r / 2 - (r / 2) / R : 0;
  const long m = bIntegratedRef ? (r - r / 2 - 1) - (r - r / 2 - 1) / R : 0;
  const long lREOPATNoRef = lREOPATLines - m - h;
  const long lREOCenter = REOInfo.getKSCenterLin();
  const long lMinPATLin = REOInfo.getMinPATLinNo();
  const long lREOETL = REOInfo.getEchoTrainLength();
  const long lLinesPerSegment = REOInfo.getLinesPerSegment();
  const long lSegments = lLinesPerSegment > 0 ? lREOPATLines / lLinesPerSegment : 0;
  const double dPFF = phasePartialFourier(rProt.kSpace().phasePartialFourierFactor());

  // Kernel.
  const long lDiscarded = MyMARLOKernel.getNumberOfDiscardedEchoes();
  long E = MyMARLOKernel.getEchoTrainLength() + lDiscarded;
  if (MyMARLOKernel.isDEFTapplied()) {
    if (MyMARLOKernel.isSINGLE_SLAB_3D_applied()) E += MyMARLOKernel.getNumberOfDeftEchoes();
    else E += (E % 2 == 0) ? 1 : 2;
  }
  const long lDEFTRefoc = E - lDiscarded - lREOETL;
  const double dES_ms = static_cast<double>(MyMARLOKernel.getEchoSpacing()) * 0.001;

  std::string& s = kSpaceText();
  s.clear();
  appendText(s, "\n--- MrProt ---\n PELines: \t%d \n LinesToMeasure: \t%d \n CenterLine: \t%d \n Turbofactor: \t%d \n",
             static_cast<int>(lPELines), static_cast<int>(lLinesPFF), static_cast<int>(lCenterLine),
             static_cast<int>(lTurbo));
  appendText(s, "\n--- Kernel ---\n Echotrainlength: \t%d \n DiscardedEchos: \t%d \n DEFT-Refoc.: \t%d \n Echospacing: \t%1.2f \n",
             static_cast<int>(E), static_cast<int>(lDiscarded), static_cast<int>(lDEFTRefoc), dES_ms);
  appendText(s,
             "\n--- ReorderInfo() ---\n LinesToMeasure: \t%d \n LinestoMeasurePAT: \t%d \n lREOLinestoMeasurePATnoRef: \t%d \n CenterLine: \t%d \n MinPATLineNo: \t%d \n Echotrainlength: \t%d \n Aquired segments: \t%d \n Lines/Segm.: \t%d \n par.Fourier: \t%1.2f \n",
             static_cast<int>(lREOLines), static_cast<int>(lREOPATLines), static_cast<int>(lREOPATNoRef),
             static_cast<int>(lREOCenter), static_cast<int>(lMinPATLin), static_cast<int>(lREOETL),
             static_cast<int>(lSegments), static_cast<int>(lLinesPerSegment), dPFF);
  appendText(s, "Echotrain:  ");
  appendRepeated(s, "- ", std::max(lDiscarded, lREOETL - lSegments));
  appendRepeated(s, "+ ", lSegments);
  appendRepeated(s, "_ ", lDEFTRefoc);
  appendText(s, "\n\n");

  // Echo-train map: one row per group of four lines, one column per echo-train position and a blank
  // column after the last echo. It is drawn only when it fits the map's capacity.
  const long lRows = lPELines / 4;
  const long lColumns = lREOETL + 1;
  if (lREOETL >= 1 && lColumns <= marlo_ui::kKSpaceMapColumns && lRows >= 0 && lRows <= marlo_ui::kKSpaceMapRows) {
    std::vector<std::string> aRows(static_cast<std::size_t>(lRows), std::string(static_cast<std::size_t>(lColumns), '.'));
    for (auto& row : aRows) row.back() = ' ';
    const long lIndices = std::min(lREOLines, REOInfo.getNoOfReorderIndices());
    const long lAccel = std::max(1L, rProt.PAT().AccelFactPE());
    for (long row = 0; row < lRows; ++row) {
      bool bFound = false;
      for (long F = 0; F < lAccel && !bFound; ++F) {
        for (long k = 0; k < lIndices; ++k) {
          if (REOInfo.getLinNo(k) != F + 4 * row) continue;
          aRows[static_cast<std::size_t>(row)][static_cast<std::size_t>(k % lREOETL)] =
              REOInfo.isFreeBit1(k) ? '!' : '-';
          bFound = true;
          break;
        }
      }
    }
    for (long c = 0; c < lColumns; ++c) {
      std::string line;
      line.reserve(static_cast<std::size_t>(lRows) + 1);
      for (long row = 0; row < lRows; ++row) line.push_back(aRows[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)]);
      if (c + 1 < lColumns) line.push_back('\n');
      appendRaw(s, line);
    }
  } else {
    appendText(s, "--- ToolTip Error: allocated array to small for current parameters --- \n");
  }
  pArgs[0] = reinterpret_cast<intptr_t>(s.c_str());
  return 2;
}

bool _captureCycleSetValue(MarloBoolLink* pLink, bool bValue, long lIndex) {
  MrProt& rProt = pLink->prot();
  auto pPrev = marlo_ui::pOrgSetValue_CaptureCycle;
  if (rProt.preparationPulses().darkBlood()) {
    double dTR_ms = 0.0;
    fUICSetWithinLimits(pLink, dTR_ms, "tr", 1, 0);
    (void)prepares(pLink);
    double dNeeded_ms = static_cast<double>(mySeqLoop.getlNeededTR()) * 0.001;
    dTR_ms = dNeeded_ms;
    fUICSetWithinLimits(pLink, dTR_ms, "tr", 1, 0);
    if (pPrev != nullptr) (void)pPrev(pLink, bValue, lIndex);
    const long lSignal = rProt.physiology().signal(1);
    const long lCap = rProt.physiology().triggerPulses(lSignal) == 1 ? 750 : 800;
    const double W = static_cast<double>(std::min(rProt.physiology().scanWindow(lSignal), lCap));
    double dTarget_ms = W > dNeeded_ms ? W : dNeeded_ms;
    fUICSetWithinLimits(pLink, dTarget_ms, "tr", 1, 0);
  }
  // Without a predecessor the switch has nothing that keeps it; its value stays as it was.
  return pPrev != nullptr ? pPrev(pLink, bValue, lIndex) : bValue;
}
#endif
