// The same cases in the real-time flavour.
#include "SeqBuildBlockKESPKernel_test.cpp"
