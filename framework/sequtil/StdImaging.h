#pragma once
// Standard imaging post-initialisation: records the call and its callbacks (null allowed).
#include "common/NLSStatus.h"

class MrProt;
class SeqLim;
class SeqExpo;

using StdImagingCheckFn = bool (*)(MrProt*, SeqLim*, SeqExpo*);

NLS_STATUS fStdImagingInitPost(SeqLim* pSeqLim, StdImagingCheckFn pfCheck1, StdImagingCheckFn pfCheck2,
                               StdImagingCheckFn pfCheck3);

namespace mrfw {
// Calls of fStdImagingInitPost since the last reset.
long stdImagingInitPostCount();
}
