/*
 * Turns wait requests into blocks on the shared run recorder. Bad arguments are turned away before
 * anything is recorded, and a zero wait succeeds without adding a block.
 */
#include "sbb/FillRuns.h"

#include "common/Raster.h"
#include "protocol/MrProt.h"
#include "rt/mrfw/Codes.h"
#include "rt/mrfw/Recorder.h"

NLS_STATUS fSBBFillTimeRun(long lFill_us) {
  if (lFill_us < 0) return mrfw::rt::kGradTime;
  if (!mrfw::onRaster(lFill_us)) return mrfw::rt::kGradRaster;
  if (lFill_us > 0) mrfw::rt::recorder().recordWait(mrfw::rt::BlockKind::Fill, lFill_us);
  return mrfw::rt::kOk;
}

NLS_STATUS fSBBECGFillTimeRun(SeqBuildBlock*, long lFill1_us, long lFill2_us) {
  // Both times are checked before either is recorded, so a negative second wait cannot leave the
  // first fill behind on its own.
  if (lFill1_us < 0 || lFill2_us < 0) return mrfw::rt::kGradTime;
  if (lFill1_us > 0) mrfw::rt::recorder().recordWait(mrfw::rt::BlockKind::Fill, lFill1_us);
  if (lFill2_us > 0) mrfw::rt::recorder().recordWait(mrfw::rt::BlockKind::TriggerWait, lFill2_us);
  return mrfw::rt::kOk;
}

long fSBBMeasRepetDelaysRun(MrProt* pMrProt, SeqLim*, SeqExpo*, long lRepetition) {
  if (pMrProt == nullptr || lRepetition < 0 || lRepetition >= pMrProt->repetitionDelayTime().size()) return 0;
  const long delay_ms = pMrProt->repetitionDelayTime()[lRepetition];
  if (delay_ms < 0) return 0;
  // The protocol holds milliseconds, the recorder takes microseconds: 25 becomes 25000.
  if (delay_ms > 0) mrfw::rt::recorder().recordWait(mrfw::rt::BlockKind::Fill, delay_ms * 1000);
  return 1;
}
