// The callbacks behave the same in the real-time build.
#include "MarloRFCallbacks_test.cpp"
