#pragma once
// Continuous table movement (move-during-scan mode 4: the table travels while the sequence
// measures): the slice position for the table position at a given time, with an optional extra
// in-plane rotation (rotating strips), written into a readout's data header on request; the
// adjustment-update value of the move-during-scan block; and the protocol check for the mode.
// Compiled into kesp and into the turbo-spin-echo plug-in, both builds.
#include "common/NLSStatus.h"

class MrProt;
class SeqLim;
class SeqExpo;
class sSLICE_POS;
class sREADOUT;

// Orientation classes of a direction.
enum eCTMainOrientation : long { eCTSagittal = 0, eCTCoronal = 1, eCTTransverse = 2 };

// Main orientation of the direction (sagittal, coronal, transverse component): the component of
// largest magnitude; ties within 1e-6 go to transverse before coronal before sagittal. Writes the
// class and returns 0x28220001; 0xee220004 (nothing written) for undefined values such as NaN.
NLS_STATUS fClassifyMainOrientation(double dSag, double dCor, double dTra, long* plOrientation);

namespace CT {

// Move-during-scan mode of continuous table movement.
constexpr long kMoveDuringScan = 4;

// Prepares rPos for the table position at lTime_us (the loop's real-time clock or the kernel's
// own time), with dAngle (radians) added to the slice's in-plane rotation. In mode 4 the table
// moves (move-during-scan slice count) slice pitches per (segment count, at least 1) first TRs,
// towards the reference table position. With a readout its data header receives the position and
// the orientation quaternion, MDH_SWAPPED (rotation above 0.01 rad) and valid slice data.
// 0x28140001; the slice position's status when its preparation fails; 0xee220004 for a normal
// that cannot be classified (shorter than 1e-6 or undefined); 0xee14000d for a first TR of 0 in
// mode 4. The protocol is not changed.
NLS_STATUS prepSLICE_POS(sSLICE_POS& rPos, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                         long lTime_us, double dAngle, sREADOUT* pADC);
// The same for rotating strips: the angle is pi x strip / (the protocol's strip count, at least 1).
NLS_STATUS prepSLICE_POS(sSLICE_POS& rPos, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                         long lTime_us, unsigned short usStrip, sREADOUT* pADC);

// Adjustment-update bits of the move-during-scan block (8 gradient offsets, 1 frequency), stored
// XOR 15 so that a block of zeros reads 15. The setter returns the value as the getter now reads.
long ADJ_UPDATE(const MrProt* pMrProt);
long ADJ_UPDATE(MrProt* pMrProt, long lValue);

// 0x28140001 for a protocol that continuous table movement can measure (every protocol outside
// mode 4); otherwise 0xee14000d at the first unmet requirement, traced when bTrace is true.
NLS_STATUS fCTTryProt(const MrProt* pMrProt, bool bTrace);

} // namespace CT
