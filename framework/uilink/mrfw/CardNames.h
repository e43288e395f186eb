#pragma once
#ifdef SEQ_REALTIME
#error "protocol-card links exist only in the host build"
#endif
// What the card shows beside a standard parameter's value: its unit and the names of the options
// of a selection (the card's texts behind the text ids are not simulated; these names say what the
// protocol code means).
#include <string_view>

namespace mrfw::ui {

struct StandardParam;

// The card unit of the row's values ("ms", "Hz/pixel", "mm", "deg", "us", "cm/s"), "" for counts, ratios
// and selections.
const char* cardUnit(const StandardParam& rRow);

// The name of a protocol code of a selection row ("2D", "interleaved", "quick fat saturation"),
// null when the row or the code has none.
const char* optionName(const StandardParam& rRow, long lCode);

// The row whose text id (label) is the given one, null when none has it.
const StandardParam* standardParamWithLabel(unsigned uLabel);

} // namespace mrfw::ui
