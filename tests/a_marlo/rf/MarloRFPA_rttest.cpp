// Fat-saturation timing and the RF amplifier rules are the same in the real-time build.
#include "MarloRFPA_test.cpp"
