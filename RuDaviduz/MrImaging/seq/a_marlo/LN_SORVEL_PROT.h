#pragma once
// Accessors of the rotating-strip reconstruction parameters in the protocol's rotating-strip
// section. Each getter applies the default that a stored 0 (or an out-of-range value) stands for;
// some fields are stored with an offset so that a zero-filled section reads as the defaults.
//
//   byte  field                                   stored as     default
//   20    gridding matrix size          long      value         from the base resolution
//   24    gridding algorithm            long      value         1 outside rotating strips
//   28    gridding window               long      value         5 (a value of 2 or less)
//   32    GRAPPA block size, lines      long      value         2 / 1 / 3 by acceleration
//   36    GRAPPA block size, columns    long      value         3
//   40    GRAPPA largest block size     long      value         192
//   44    GRAPPA largest channel count  long      value - 12    12 (4 with the knee coil only)
//   48    GRAPPA regularisation method  long      value         0
//   52    switches: bit 0 verbose, bit 1 inter-slice correction, bit 3 projection image
//   72    channels after decomposition  long      value - 12    12 (4 with the knee coil only)
//   80    distortion correction         byte      value         0
//   81    fine resolution exponent      byte      value - 8     8
//   82    coarse resolution exponent    byte      value - 6     6
//   88    GRAPPA regularisation factor  double    value         0.01
//   96    GRAPPA overdetermination      double    value         8.0 (a value below 1)
//   104   distortion scale, low         double    value - 0.9   0.9
//   112   distortion scale, high        double    value - 1.05  1.05
//
// The interleaved-inversion-recovery scheme has a long of its own (MrSorvel::IIRScheme), so the
// distortion-correction bytes and the scheme never change each other.
//
// Every setter returns its value argument, except that a byte setter given a value its byte cannot
// hold (distortion correction outside 0..255, fine exponent outside 8..255, coarse exponent outside
// 6..255) stores nothing and returns the value the field reads. A null protocol reads 0 (false)
// and stores nothing.
class MrProt;

namespace SORVEL {

long rMatrix(const MrProt* pProt);
long rMatrix(MrProt* pProt, long lValue);
long griddingAlgo(const MrProt* pProt);
long griddingAlgo(MrProt* pProt, long lValue);
long griddingWnd(const MrProt* pProt);
long griddingWnd(MrProt* pProt, long lValue);

long GRAPPABlockSizeLin(const MrProt* pProt);
long GRAPPABlockSizeLin(MrProt* pProt, long lValue);
long GRAPPABlockSizeCol(const MrProt* pProt);
long GRAPPABlockSizeCol(MrProt* pProt, long lValue);
long GRAPPABlockSizeMax(const MrProt* pProt);
long GRAPPABlockSizeMax(MrProt* pProt, long lValue);
long GRAPPANChaMax(const MrProt* pProt);
long GRAPPANChaMax(MrProt* pProt, long lValue);
long GRAPPARegMethod(const MrProt* pProt);
long GRAPPARegMethod(MrProt* pProt, long lValue);
double GRAPPARegFact(const MrProt* pProt);
double GRAPPARegFact(MrProt* pProt, double dValue);
double GRAPPAOverdeterminedFact(const MrProt* pProt);
double GRAPPAOverdeterminedFact(MrProt* pProt, double dValue);

long chaDecompNChaOut_a1(const MrProt* pProt);
long chaDecompNChaOut_a1(MrProt* pProt, long lValue);

long distortionCorr(const MrProt* pProt);
unsigned char distortionCorr(MrProt* pProt, long lValue);
long distortionCorrResExp_fine(const MrProt* pProt);
unsigned char distortionCorrResExp_fine(MrProt* pProt, long lValue);
long distortionCorrResExp_coarse(const MrProt* pProt);
unsigned char distortionCorrResExp_coarse(MrProt* pProt, long lValue);
double distortionCorrScaleL(const MrProt* pProt);
double distortionCorrScaleL(MrProt* pProt, double dValue);
double distortionCorrScaleH(const MrProt* pProt);
double distortionCorrScaleH(MrProt* pProt, double dValue);

bool verbose(const MrProt* pProt);
bool verbose(MrProt* pProt, bool bValue);
bool interSliceCorr(const MrProt* pProt);
bool interSliceCorr(MrProt* pProt, bool bValue);
bool PROJECTION_IMA(const MrProt* pProt);
bool PROJECTION_IMA(MrProt* pProt, bool bValue);

} // namespace SORVEL
