// The rotating-strip loop turns the strips and labels their headers in the real-time build as on
// the host.
#include "SeqLoopSORVEL_test.cpp"
