#pragma once
#ifdef SEQ_REALTIME
#error "protocol-card links exist only in the host build"
#endif
// Forbidden TR intervals for the card's TR limits (fUICGetRestrictedTRLimits): the same tables
// and readers as the building blocks' SUForbidden (init(ids, n, type), interval bounds in ms).
#include "sbb/SUForbidden.h"

class Forbidden : public SUForbidden {
public:
  using SUForbidden::SUForbidden;
};
