// The rotating-strip loop's reconstruction set-up and projection switch in the real-time build.
#include "SeqLoopSORVELRecon_test.cpp"
