// The module objects and protocol accessors are the same in the real-time build.
#include "MarloModule_test.cpp"
