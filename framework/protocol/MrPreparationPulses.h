/*
 * Describes the preparation settings as one field list over a 64-byte record, which the class
 * expands into typed accessors at fixed offsets. The constructor writes its starting codes through
 * those same accessors.
 */
#pragma once
// Preparation-pulse section: fat and water suppression, inversion, saturation recovery,
// magnetization transfer, dark blood (fat suppression read at byte 0, dark blood at byte 10).
#include "common/SEQEnums.h"
#include "protocol/mrfw/RawField.h"

#include <cstdint>

// A new field needs a free position: the one-byte entries occupy 0 to 7 and 10, the doubles 16 to
// 31, and the block ends at 64. Moving an existing entry changes what direct readers of the bytes
// see.
#define MRFW_PREPARATIONPULSES_FIELDS(F)                                                          \
  F(SEQ::FatSuppression, uint8_t, 0, fatSuppression)                                              \
  F(SEQ::WaterSuppression, uint8_t, 1, waterSuppression)                                          \
  F(SEQ::Inversion, uint8_t, 2, inversion)                                                        \
  F(SEQ::SatRecovery, uint8_t, 3, satRecovery)                                                    \
  F(bool, uint8_t, 4, MTC)                                                                        \
  F(long, uint8_t, 5, fatSatMode)          /* 1 or 2: quick fat-sat interval 75 or 50 ms */       \
  F(bool, uint8_t, 6, minimizeInflow)                                                             \
  F(bool, uint8_t, 7, freezeSuppressedTissue)                                                     \
  F(bool, uint8_t, 10, darkBlood)                                                                 \
  F(double, double, 16, IRPulseThicknessFactor)                                                   \
  F(double, double, 24, WEOffsetFrequency) /* Hz */

class MrPreparationPulses : public RawBlock<64> {
public:
  // These settings start from named codes, not from whatever the block begins with. Switches such
  // as MTC and darkBlood are not written here and keep the block's initial content.
  MrPreparationPulses() {
    fatSuppression(SEQ::FAT_SUPPRESSION_OFF);
    waterSuppression(SEQ::WATER_SUPPRESSION_OFF);
    inversion(SEQ::INVERSION_OFF);
    satRecovery(SEQ::SATREC_NONE);
    fatSatMode(1);
    IRPulseThicknessFactor(1.0);
  }
  MRFW_PREPARATIONPULSES_FIELDS(MRFW_RAW_FIELD)
};
static_assert(sizeof(MrPreparationPulses) == 64, "preparation-pulse record is 64 bytes");
