#include "limits/ParLimArray.h"

namespace mrfw::limits {

NLS_STATUS checkIndex(const char* prefix, int line, const char* caller, long index, long size,
                      SeqLimStatus& array, SeqLimStatus* owner) {
  if (index >= 0 && index < size) return kIndexOk;
  (void)prefix;
  (void)line;
  (void)caller;
  // TRACE: wired to the trace step once trace/SeqTrace.h is available.
  array.setNLS_STATUSCode(kIndexOutOfRange);
  if (owner != nullptr) owner->setNLS_STATUSCode(kIndexOutOfRange);
  return kIndexOutOfRange;
}

} // namespace mrfw::limits
