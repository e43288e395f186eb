// The same cases in the real-time flavour.
#include "SeqBuildBlockKESPKernelChecks_test.cpp"
