/*
 * Names single bits of the 64-bit evaluation mask that MdhProxy keeps in the header as two 32-bit
 * words at offsets 8 and 12. The bit numbers are therefore part of the stored layout, and changing
 * one alters the meaning of written headers. The numbering has gaps, such as 2, 17 and 25. To
 * combine flags, start from a mutable copy, since addFlags changes the object it is called on.
 */
#pragma once
// The evaluation-flag constants of the measurement data header, one flag set with one bit each.
// They have internal linkage: every module that includes this header holds its own constants.
#include "rt/MrBitField.h"

constexpr MrBitField<64> MDH_RTFEEDBACK = mrfw::mdhFlag(1);
constexpr MrBitField<64> MDH_ONLINE = mrfw::mdhFlag(3);
constexpr MrBitField<64> MDH_LASTSCANINCONCAT = mrfw::mdhFlag(8);
constexpr MrBitField<64> MDH_LASTSCANINMEAS = mrfw::mdhFlag(11);
constexpr MrBitField<64> MDH_2NDHADAMARPULSE = mrfw::mdhFlag(13);
constexpr MrBitField<64> MDH_REFPHASESTABSCAN = mrfw::mdhFlag(14);
constexpr MrBitField<64> MDH_PHASESTABSCAN = mrfw::mdhFlag(15);
constexpr MrBitField<64> MDH_D3FFT = mrfw::mdhFlag(16);
constexpr MrBitField<64> MDH_PHASEFFT = mrfw::mdhFlag(18);
constexpr MrBitField<64> MDH_SWAPPED = mrfw::mdhFlag(19);
constexpr MrBitField<64> MDH_POSTSHAREDLINE = mrfw::mdhFlag(20);
constexpr MrBitField<64> MDH_PHASCOR = mrfw::mdhFlag(21);
constexpr MrBitField<64> MDH_PATREFSCAN = mrfw::mdhFlag(22);
constexpr MrBitField<64> MDH_PATREFANDIMASCAN = mrfw::mdhFlag(23);
constexpr MrBitField<64> MDH_REFLECT = mrfw::mdhFlag(24);
constexpr MrBitField<64> MDH_SHARENOW = mrfw::mdhFlag(26);
constexpr MrBitField<64> MDH_LASTMEASUREDLINE = mrfw::mdhFlag(27);
constexpr MrBitField<64> MDH_FIRSTSCANINSLICE = mrfw::mdhFlag(28);
constexpr MrBitField<64> MDH_LASTSCANINSLICE = mrfw::mdhFlag(29);
constexpr MrBitField<64> MDH_TREFFECTIVEBEGIN = mrfw::mdhFlag(30);
constexpr MrBitField<64> MDH_TREFFECTIVEEND = mrfw::mdhFlag(31);
constexpr MrBitField<64> MDH_MDS_REF_POSITION = mrfw::mdhFlag(32);
// Bits from 32 up fall in the second word: 40 / 32 = 1 and 40 mod 32 = 8, so this is 0x100 at
// offset 12.
constexpr MrBitField<64> MDH_FIRST_SCAN_IN_SORVEL = mrfw::mdhFlag(40);
constexpr MrBitField<64> MDH_LAST_SCAN_IN_SORVEL = mrfw::mdhFlag(41);
constexpr MrBitField<64> MDH_LAST_SORVEL_IN_TR = mrfw::mdhFlag(42);
