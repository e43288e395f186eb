#pragma once
#ifdef SEQ_REALTIME
#error "protocol-card links exist only in the host build"
#endif
// The standard card parameters: per tag the link type, the protocol field behind it, the limit
// that bounds it and its text id. Standard links are made from this table on first search and
// start with the default handlers below, so every handler a sequence registers has a predecessor.
//
// Card units: times (te, tr, ti) in ms where the protocol keeps us; everything else as the
// protocol keeps it. Values of unsigned selections are text ids; the table maps the protocol code
// of each option to its text id (e.g. "dim": 1 -> 66, 2 -> 67, 4 -> 68).
// Default handlers:
//   value        reads the protocol field (unsigned selections: the text id of its code)
//   set value    numeric: clamps into the declared limit and onto its increment grid (from the
//                minimum), then stores; "bw" then sets the element's dwell from the bandwidth and
//                the base resolution, "matrix" every element's dwell, so the bandwidth stays what
//                it was (protocol/mrfw/Bandwidth.h); selections: stores the code of the text id when the
//                declared option list allows it (unknown ids change nothing); returns the value read
//   limits       one record from the declared limit: min, inc, count, class 1; false undeclared;
//                te, tr, ti: the interval of the declared grid around the current value for which
//                the sequence prepares the protocol in the binary-search context (LimitSearch.h),
//                the declared limit when no value prepares or there is no sequence
//   options      the text ids of the declared options in their order (all when undeclared); bool:
//                0 and 1
//   available true; label: the table's id, else 2 with the tag as its text; unit 1; tool tip 0;
//   format 1; precision: decimals of the increment; solve 0; try: the standard try handler
//   array size   the number of contrasts for per-contrast arrays, the number of flow encodings
//                (1 to 16) for the flow arrays, else 1
//   text links ("time") have no value handlers: they read "" until a sequence registers one
#include "limits/ParLimOption.h"
#include "uilink/mrfw/LinkRegistry.h"

#include <string_view>
#include <vector>

namespace mrfw::ui {

struct Range {
  double min = 0.0;
  double max = 0.0;
  double inc = 0.0;
};

struct LabelCode {
  long code;
  unsigned label;
};

struct StandardParam {
  const char* tag;
  const char* element;  // element name of a structured parameter, else null
  LinkKind kind;
  const char* path;     // the protocol field, as protocol files name it
  const char* limit;    // the SeqLim getter of its limit, "" without one
  unsigned label;       // text id of the parameter, 0: id 2 with the tag as text
  double (*get)(const MrProt&, long index);  // card units; selections: the protocol code
  void (*set)(MrProt&, long index, double value);
  bool (*range)(SeqLim&, long index, Range&);                   // numeric: declared range
  bool (*options)(SeqLim&, long index, std::vector<long>& codes); // selections: declared codes
  std::vector<LabelCode> labels;  // selections: code <-> text id
  bool perContrast;               // array whose size is the number of contrasts
  bool array;                     // "tag.i" elements; the array link exists as a whole too
};

const std::vector<StandardParam>& standardParams();
// The row of a tag (element: the element name, or null), null when the tag is not standard.
const StandardParam* findStandardParam(std::string_view tag, const char* element);
// Installs the default handlers of the row on a link of the row's kind.
void installDefaultHandlers(MrUILinkBase& rLink, const StandardParam& rRow);
void installDefaultArrayHandlers(MrUILinkArray& rLink, const StandardParam& rRow);

} // namespace mrfw::ui
