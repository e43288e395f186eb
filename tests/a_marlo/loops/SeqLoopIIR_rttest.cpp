// The interleaved inversion-recovery loop chooses and times its schemes in the real-time build
// exactly as on the host.
#include "SeqLoopIIR_test.cpp"
