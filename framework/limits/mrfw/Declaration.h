#pragma once
// The record of one declaration call on SeqLim: the setter's name and its arguments in order.
// Tests compare a sequence's initialisation with its table through text(), e.g.
// "setTE(0, 500, 60000, 10, 10000)" or "setSliceThickness(1.0, 250.0, 0.5, 5.0)".
#include <string>
#include <variant>
#include <vector>

namespace mrfw {

using DeclValue = std::variant<long, double, std::string>;

struct Declaration {
  std::string name;
  std::vector<DeclValue> args;

  std::string text() const;
};

// One argument as text: longs in decimal, doubles in shortest round-trip form with a decimal point
// ("5.0", "0.01"), texts in double quotes.
std::string declValueText(const DeclValue& v);

} // namespace mrfw
