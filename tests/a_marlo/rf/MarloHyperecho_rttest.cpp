// The hyperecho trains are the same in the real-time build.
#include "MarloHyperecho_test.cpp"
