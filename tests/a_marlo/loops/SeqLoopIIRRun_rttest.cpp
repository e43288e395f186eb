// The interleaved inversion-recovery blocks play in the real-time build as on the host.
#include "SeqLoopIIRRun_test.cpp"
