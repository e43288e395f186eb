#pragma once
// The real-time trace service: takes one trace record. The stand-in hands it to the trace capture
// and, while echo is on, prints "<seconds>.<ms> <text>" to the console stream.
#include "trace/TraceRecord.h"

int fTracePut(const TraceRecord* pRecord);
