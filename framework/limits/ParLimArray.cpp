/*
 * Checks an array index against the array size and reports a failure in the trace and in the
 * status objects.
 */
#include "limits/ParLimArray.h"

#include "trace/SeqTrace.h"

namespace mrfw::limits {

NLS_STATUS checkIndex(const char* prefix, int line, const char* caller, long index, long size,
                      SeqLimStatus& array, SeqLimStatus* owner) {
  if (index >= 0 && index < size) return kIndexOk;
  const char* function = caller != nullptr ? caller : "";
  SEQ_TRACE_AT(1, "RuDaviduz/MrMeasSrv/SeqIF/SeqBuffer/ParLim", line, function,
               "%s: %s: Index=%ld > Array Size[0-%ld]", prefix, function, index, size - 1);
  array.setNLS_STATUSCode(kIndexOutOfRange);
  // The owner may be null: an array without mrfw_setOwner() keeps the failure in its own status.
  if (owner != nullptr) owner->setNLS_STATUSCode(kIndexOutOfRange);
  return kIndexOutOfRange;
}

} // namespace mrfw::limits
