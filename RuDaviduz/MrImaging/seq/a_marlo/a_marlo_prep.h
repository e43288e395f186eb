#pragma once
// marlo's preparation steps that stand on the protocol alone: the consistency checks, the TE grid,
// the registry switches. The conversion of older protocols is the entry point fSEQConvProt.
#include "common/NLSStatus.h"
#include "seqif/EntryPoints.h"

#include <cstdint>

class MrProt;
class SeqLim;
class SeqExpo;

#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
#include "os/Registry.h"
// A DWORD value below root\pszSubKey, or ulDefault when a name is null, the key cannot be opened,
// the value cannot be read or it is not a 4-byte DWORD. The key is opened for reading only.
uint32_t fReadDWORDFromRegistry(HKEY root, const char* pszSubKey, const char* pszValueName, uint32_t ulDefault);
#endif

// True when the protocol is a combination the sequence can measure at all (the first rule that
// fails ends the check; message rules write in the normal context only).
bool fSeqPrep_CheckProtocolParameters(MrProt* pMrProt, SeqLim* pSeqLim, long lGSRFPolarity);

// Steps of fSEQPrep, in the order it runs them.
NLS_STATUS fSeqPrep_FirstInitialisations(MrProt* pMrProt, SeqLim* pSeqLim);
void fSeqPrep_SetHardwareRestrictedGradientPerformance(MrProt* pMrProt, SeqLim* pSeqLim);
void fSeqPrep_SpecialMARLOKernelConfiguration(MrProt* pMrProt, SeqLim* pSeqLim);
// Reorders the echo train for the kernel's echo spacing and derives the needed TE per contrast.
NLS_STATUS fSeqPrep_ReorderAndHandleTE(MrProt* pMrProt, SeqLim* pSeqLim);
// Lets the loop place the TR and TI fills; true with the needed TR and TI (the protocol's when
// they fit), false when nothing can be said about them.
bool calculateTRTIFillTimes(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long* plNeededTI, long* plNeededTR);

// The loop's kernel callback: SpoilBef, the echo train, the TR fill and the closing spoiler.
NLS_STATUS fSEQRunKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode, long lSlice,
                         long lPartition, long lKernelCounter);

namespace marlo {
// The largest base resolution of the rotating-strip mode (registry MATRIX_MAX_SIZE, default 384;
// read once per load of the module). Tests forget the value read to read it again.
long sorvelMaxBaseResolution(SeqLim* pSeqLim);
void forgetSorvelMaxBaseResolution();
} // namespace marlo

// TE grid: the step grows with the echo time (us).
long getMyTEInc(long lTE, long lContrast = 0);
long getMyTE(long lTE, long lContrast = 0);
bool checkMyTE(long lWantedTE, long lNeededTE, long lContrast = 0);
