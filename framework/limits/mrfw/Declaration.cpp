#include "limits/mrfw/Declaration.h"

#include <charconv>
#include <cmath>

namespace mrfw {

std::string declValueText(const DeclValue& v) {
  if (const long* l = std::get_if<long>(&v)) return std::to_string(*l);
  if (const double* d = std::get_if<double>(&v)) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof(buf), *d);
    std::string s(buf, res.ptr);
    if (std::isfinite(*d) && s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
  }
  return "\"" + std::get<std::string>(v) + "\"";
}

std::string Declaration::text() const {
  std::string s = name + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) s += ", ";
    s += declValueText(args[i]);
  }
  return s + ")";
}

} // namespace mrfw
