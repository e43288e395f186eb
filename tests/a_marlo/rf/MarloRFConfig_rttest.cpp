// The RF pulse configuration is the same in the real-time build, without the host-only
// charge-balance adaption.
#include "MarloRFConfig_test.cpp"
