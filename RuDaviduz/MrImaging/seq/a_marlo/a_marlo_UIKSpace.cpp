// marlo's diagnostic k-space tool tip (host build only).
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace marlo_ui {

namespace {

// Builds the text of a diagnostic tooltip that sets the figures of the protocol, the kernel and
// the reordering side by side, then draws the echo train and a coarse character map of k-space.
// The tooltip handler collects the figures from the link's protocol, MyMARLOKernel and REOInfo and
// adds them piece by piece to one static string through append and appendf. The card receives a
// pointer into that string, so the text holds until the next call clears it.
constexpr std::size_t kTextLimit = 1000000;
constexpr long kMaxRows = 1024;
constexpr long kMaxColumns = 51; // echo-train positions plus the blank after the last echo

std::string s_sKSpaceText;

void append(const std::string& s) {
  if (s_sKSpaceText.size() >= kTextLimit) return;
  // Only the part that still fits under the limit is added; once the limit is reached, further
  // text is dropped.
  s_sKSpaceText.append(s, 0, kTextLimit - s_sKSpaceText.size());
}

void appendf(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void appendf(const char* pszFormat, ...) {
  char acLine[1024];
  va_list args;
  va_start(args, pszFormat);
  // One formatted piece is cut at 1023 characters plus the terminating null.
  std::vsnprintf(acLine, sizeof acLine, pszFormat, args);
  va_end(args);
  append(acLine);
}

double partialFourierFactor(long lCode) {
  switch (lCode) {
  case 1: return 0.5;
  case 2: return 0.625;
  case 4: return 0.75;
  case 8: return 0.875;
  default: return 1.0;
  }
}

// The formats print with %d, which needs an int, while long can be wider; values out of range are
// clamped instead of wrapping.
int asInt(long l) { return static_cast<int>(std::clamp<long>(l, -2147483647L, 2147483647L)); }

} // namespace

unsigned _kSpaceGetToolTipId(MrUILinkLimited<long>* pLink, intptr_t* pArgs, long) {
  if (pLink == nullptr || pArgs == nullptr) return 0;
  MrProt& P = pLink->prot();
  s_sKSpaceText.clear();

  const long lPELines = P.kSpace().phaseEncodingLines();
  long lLinesPFF = lPELines;
  P.kSpace().linesToMeasureWithPFF(lLinesPFF, partialFourierFactor(P.kSpace().phasePartialFourierFactor()), 1, 0.5,
                                   16);
  const long lCenter = static_cast<long>(lPELines * 0.5);
  const long lTurbo = P.fastImaging().turboFactor();

  // Line numbers count from 0, so a highest number of 255 means 256 lines.
  const long lREOLines = REOInfo.getHighestLinNo() + 1;
  const long lREOPATLines = REOInfo.getPATLinesToMeasure();
  const long r = P.PAT().RefLinesPE();
  const long R = std::max(1L, static_cast<long>(P.PAT().AccelFactPE()));
  const bool bIntegrated = P.PAT().PATMode() != SEQ::PAT_MODE_NONE && P.PAT().RefScanMode() == SEQ::PAT_REF_SCAN_INPLACE;
  // With reference lines measured in place, h and m count those on each side of the centre that
  // the acceleration grid does not already contain. For 24 reference lines and factor 2, h is 12 -
  // 6 = 6 and m is 11 - 5 = 6, so 12 lines are taken off the PAT count.
  const long h = bIntegrated ? r / 2 - (r / 2) / R : 0;
  const long m = bIntegrated ? (r - r / 2 - 1) - (r - r / 2 - 1) / R : 0;
  const long lREOLinesNoRef = lREOPATLines - m - h;
  const long lREOETL = REOInfo.getEchoTrainLength();
  const long lLinesPerSegment = REOInfo.getLinesPerSegment();
  const long lSegments = lLinesPerSegment > 0 ? lREOPATLines / lLinesPerSegment : 0;

  const long lDiscarded = MyMARLOKernel.getNumberOfDiscardedEchoes();
  long E = MyMARLOKernel.getEchoTrainLength() + lDiscarded;
  if (P.deft()) E = MyMARLOKernel.getNumberOfAppliedRefocusingRFPulses();
  const long lDEFTRefoc = E - lDiscarded - lREOETL;
  const double dES_ms = static_cast<double>(MyMARLOKernel.getEchoSpacing()) * 0.001;

  if (Sequence* pSeq = pLink->sequence()) {
    AutoPrepContext context(pSeq, &P);
    pSeq->prepareForBinarySearch(&P);
  }

  appendf("\n--- MrProt ---\n PELines: \t%d \n LinesToMeasure: \t%d \n CenterLine: \t%d \n Turbofactor: \t%d \n",
          asInt(lPELines), asInt(lLinesPFF), asInt(lCenter), asInt(lTurbo));
  appendf("\n--- Kernel ---\n Echotrainlength: \t%d \n DiscardedEchos: \t%d \n DEFT-Refoc.: \t%d \n Echospacing: "
          "\t%1.2f \n",
          asInt(E), asInt(lDiscarded), asInt(lDEFTRefoc), dES_ms);
  appendf("\n--- ReorderInfo() ---\n LinesToMeasure: \t%d \n LinestoMeasurePAT: \t%d \n lREOLinestoMeasurePATnoRef: "
          "\t%d \n CenterLine: \t%d \n MinPATLineNo: \t%d \n Echotrainlength: \t%d \n Aquired segments: \t%d \n "
          "Lines/Segm.: \t%d \n par.Fourier: \t%1.2f \n",
          asInt(lREOLines), asInt(lREOPATLines), asInt(lREOLinesNoRef), asInt(REOInfo.getKSCenterLin()),
          asInt(REOInfo.getMinPATLinNo()), asInt(lREOETL), asInt(lSegments), asInt(lLinesPerSegment),
          REOInfo.getPhasePartialFourierFactor());
  append("Echotrain:  ");
  // Skipped echoes are the larger of the discarded ones and those the segments leave unused: 2
  // discarded, a train of 16 and 12 segments give 4 dashes before 12 plus signs. The clamps bound
  // the length of the line.
  const long lSkipped = std::clamp(std::max(lDiscarded, lREOETL - lSegments), 0L, 1000L);
  for (long i = 0; i < lSkipped; ++i) append("- ");
  for (long i = 0; i < std::clamp(lSegments, 0L, 1000L); ++i) append("+ ");
  for (long i = 0; i < std::clamp(lDEFTRefoc, 0L, 1000L); ++i) append("_ ");
  append("\n\n");

  // The map needs 1 to 50 echoes (plus the blank column) and at most 1024 rows.
  const long lRows = lPELines / 4;
  // These bounds protect the fixed array below, including the modulo by the train length; 256
  // lines make 64 rows.
  if (lTurbo <= 50 && lREOETL >= 1 && lREOETL + 1 <= kMaxColumns && lRows >= 0 && lRows <= kMaxRows) {
    static char s_acMap[kMaxRows][kMaxColumns];
    const long lIndices = std::min(lREOLines, REOInfo.getNoOfReorderIndices());
    for (long s = 0; s < lRows; ++s) {
      // The row is blanked first and then dotted up to the train length, which leaves the column
      // after the last echo empty.
      std::fill(s_acMap[s], s_acMap[s] + kMaxColumns, ' ');
      std::fill(s_acMap[s], s_acMap[s] + lREOETL, '.');
      bool bMarked = false;
      for (long F = 0; F < R && !bMarked; ++F) {
        for (long k = 0; k < lIndices; ++k) {
          if (REOInfo.getLinNo(k) != F + 4 * s) continue;
          // The remainder of the reorder index by the train length is the echo position that
          // measures this line.
          s_acMap[s][k % lREOETL] = REOInfo.isFreeBit1(k) ? '!' : '-';
          bMarked = true;
          break;
        }
      }
    }
    // The map is written transposed, one text line per echo position and one character per row,
    // ending with the blank column without a line break.
    for (long c = 0; c <= lREOETL; ++c) {
      std::string sLine;
      for (long s = 0; s < lRows; ++s) sLine.push_back(s_acMap[s][c]);
      if (c < lREOETL) sLine.push_back('\n');
      append(sLine);
    }
  } else {
    append("--- ToolTip Error: allocated array to small for current parameters --- \n");
  }
  pArgs[0] = reinterpret_cast<intptr_t>(s_sKSpaceText.c_str());
  return 2;
}

} // namespace marlo_ui

#endif // SEQ_REALTIME
