#pragma once
// Which protocol field each declared limit's default fills. Paths are in the syntax of the
// protocol file (accessor names, "[i]" for elements): setTE(i, ...) fills "te[i]",
// setBaseResolution "kSpace.baseResolution", setSlices "sliceSeries.size". Setters without a
// protocol field have no entry. The drivers build the default protocol from these
// (tools/common/DefaultProtocol.h).
#include "limits/mrfw/Declaration.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mrfw {

class LimitTable {
public:
  // Where a setter keeps its default among its arguments.
  enum class Shape {
    Numeric,     // (min, max, inc, def)
    Array,       // (index, min, max, inc, def); the path holds "[i]"
    Option,      // (v1, ...): the first value
    OptionArray, // (index, v1, ...): the first value; the path holds "[i]"
  };
  // How the default is written to the field.
  enum class Value {
    Number,       // as declared
    Switch,       // option code 2 (on) -> true, any other -> false
    SwitchNumber, // option code 2 (on) -> 1, any other -> 0 (a numeric on/off field)
    Bool,         // non-zero -> true
  };
  struct Entry {
    const char* setter;
    const char* path;
    Shape shape;
    Value value;
  };
  struct Default {
    std::string path;
    std::variant<long, double, bool> value;
  };

  // The entry of a setter, or null when its limit fills no protocol field.
  static const Entry* find(std::string_view setter);
  // The protocol field and value a declaration's default fills; none when the setter has no
  // field or the declaration lacks its default argument.
  static std::optional<Default> defaultOf(const Declaration& declaration);
  static const std::vector<Entry>& entries();
};

} // namespace mrfw
