/*
 * Describes a 32-byte record by one field table, whose rows give interface type, stored type, byte
 * offset and name. The class expands the table, and its constructor sets the defaults through the
 * resulting members.
 */
#pragma once
// Parallel-imaging section: acceleration factors, reference lines, mode and reference-scan mode
// (the two codes read at bytes 20 and 21).
#include "common/SEQEnums.h"
#include "protocol/mrfw/RawField.h"

#include <cstdint>

// Offsets are explicit, so reordering rows moves no data; bytes 16 to 19 belong to no row.
#define MRFW_PAT_FIELDS(F)                                                                        \
  F(long, int32_t, 0, AccelFactPE)                                                                \
  F(long, int32_t, 4, AccelFact3D)                                                                \
  F(long, int32_t, 8, RefLinesPE)                                                                 \
  F(long, int32_t, 12, RefLines3D)                                                                \
  F(SEQ::PATSelMode, uint8_t, 20, PATMode)                                                        \
  F(SEQ::PATRefScanMode, uint8_t, 21, RefScanMode)

class CPat : public RawBlock<32> {
public:
  CPat() {
    AccelFactPE(1);
    AccelFact3D(1);
    RefLinesPE(24);
    RefLines3D(24);
    PATMode(SEQ::PAT_MODE_NONE);
    RefScanMode(SEQ::PAT_REF_SCAN_INPLACE);
  }
  MRFW_PAT_FIELDS(MRFW_RAW_FIELD)
};
// Checks the total size only; a wrong offset in the table would still compile.
static_assert(sizeof(CPat) == 32, "parallel-imaging record is 32 bytes");
