#include "sequtil/StdImaging.h"

NLS_STATUS fStdImagingInitPost(SeqLim*, StdImagingCheckFn, StdImagingCheckFn, StdImagingCheckFn) {
  return mrfw::kInternalSuccess;
}
long mrfw::stdImagingInitPostCount() { return 0; }
