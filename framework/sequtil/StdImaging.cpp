/*
 * Counts post-initialisation calls in one static counter, ignoring the arguments; a registered
 * reset sets the counter back to 0.
 */
#include "sequtil/StdImaging.h"

#include "common/Context.h"

namespace {
long s_lCalls = 0;
const bool s_registered = mrfw::registerReset("StdImaging", [] { s_lCalls = 0; });
} // namespace

NLS_STATUS fStdImagingInitPost(SeqLim*, StdImagingCheckFn, StdImagingCheckFn, StdImagingCheckFn) {
  ++s_lCalls;
  return mrfw::kInternalSuccess;
}

long mrfw::stdImagingInitPostCount() { return s_lCalls; }
