#include "CardStep.h"

#include "common/DriverSession.h"
#include "common/LimitCheck.h"
#include "common/NLSStatus.h"
#include "protocol/MrProt.h"
#include "trace/mrfw/TraceCapture.h"
#include "uilink/MrUILink.h"
#include "uilink/UICHelpers.h"
#include "uilink/UILinkSearch.h"
#include "uilink/mrfw/CardNames.h"
#include "uilink/mrfw/LinkRegistry.h"
#include "uilink/mrfw/StandardParams.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <ostream>
#include <type_traits>

namespace mrfw::tools {

namespace {

using LinkLong = MrUILinkLimited<long>;
using LinkDouble = MrUILinkLimited<double>;
using LinkBool = MrUILinkSelection<bool>;
using LinkSel = MrUILinkSelection<unsigned>;

template <class L> using ValueOf = typename L::value_type;
template <class L> constexpr bool kLimited = std::is_same_v<L, LinkLong> || std::is_same_v<L, LinkDouble>;
template <class L> constexpr bool kSelection = std::is_same_v<L, LinkBool> || std::is_same_v<L, LinkSel>;

// Elements of an array parameter listed at most (the protocol keeps at most 128 contrasts).
constexpr long kMaxElements = 128;
// Longest text taken from a confirmation word.
constexpr std::size_t kMaxText = 80;

std::string word(intptr_t w) { return std::to_string(static_cast<long long>(w)); }

// The first line of a trace text.
std::string firstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  line.erase(0, line.find_first_not_of(' '));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
    line.pop_back();
  }
  return line;
}

// A text a handler handed over as a word (a pointer to it).
std::string textAt(intptr_t w) {
  if (w == 0) {
    return "";
  }
  const char* p = reinterpret_cast<const char*>(w);
  return std::string(p, strnlen(p, kMaxText));
}

std::string fixed(double v, unsigned decimals) {
  char buf[64];
  if (std::fabs(v) >= 1e15) {
    std::snprintf(buf, sizeof buf, "%g", v); // fixed digits would not fit
  } else {
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(std::min(decimals, 6u)), v);
  }
  return buf;
}

// The unit of a link's values ("ms"), "" for counts, selections and the sequence's own parameters.
std::string unitOf(MrUILinkBase& link) {
  const mrfw::ui::StandardParam* row = link.mrfw_standard();
  return row != nullptr ? mrfw::ui::cardUnit(*row) : "";
}

// " ms", or "" without a unit.
std::string unitSuffix(MrUILinkBase& link) {
  const std::string u = unitOf(link);
  return u.empty() ? "" : " " + u;
}

// The protocol field a standard link edits, with the element ("te[1]"); "" for created links.
std::string protocolPathOf(MrUILinkBase& link, long i) {
  const mrfw::ui::StandardParam* row = link.mrfw_standard();
  if (row == nullptr || row->path == nullptr) {
    return "";
  }
  std::string path = row->path;
  for (std::size_t at = path.find("[i]"); at != std::string::npos; at = path.find("[i]", at + 1)) {
    path.replace(at, 3, "[" + std::to_string(i) + "]");
  }
  return path;
}

// The name of the option behind a text id of a selection link ("2D"), empty when there is none.
std::string optionNameOf(MrUILinkBase& link, unsigned labelValue) {
  const mrfw::ui::StandardParam* row = link.mrfw_standard();
  if (row == nullptr) {
    return "";
  }
  for (const auto& lc : row->labels) {
    if (lc.label == labelValue) {
      const char* name = mrfw::ui::optionName(*row, lc.code);
      return name != nullptr ? name : "";
    }
  }
  return "";
}

// Calls f with the link as its own type. The registry makes links of these six types only.
template <class F> decltype(auto) visitLink(MrUILinkBase& link, F&& f) {
  if (auto* p = dynamic_cast<LinkLong*>(&link)) {
    return f(*p);
  }
  if (auto* p = dynamic_cast<LinkDouble*>(&link)) {
    return f(*p);
  }
  if (auto* p = dynamic_cast<LinkBool*>(&link)) {
    return f(*p);
  }
  if (auto* p = dynamic_cast<LinkSel*>(&link)) {
    return f(*p);
  }
  if (auto* p = dynamic_cast<MrUILinkArray*>(&link)) {
    return f(*p);
  }
  return f(static_cast<MrUILinkString&>(link));
}

template <class L> const char* kindName() {
  if constexpr (std::is_same_v<L, LinkLong>) {
    return "long";
  } else if constexpr (std::is_same_v<L, LinkDouble>) {
    return "double";
  } else if constexpr (std::is_same_v<L, LinkBool>) {
    return "switch";
  } else if constexpr (std::is_same_v<L, LinkSel>) {
    return "selection";
  } else if constexpr (std::is_same_v<L, MrUILinkArray>) {
    return "array";
  } else {
    return "text";
  }
}

// What a value of the link type looks like on the command line.
template <class L> const char* formOf() {
  if constexpr (std::is_same_v<L, LinkDouble>) {
    return "a number";
  } else if constexpr (std::is_same_v<L, LinkBool>) {
    return "on or off";
  } else if constexpr (std::is_same_v<L, LinkSel>) {
    return "the text id of an option";
  } else if constexpr (std::is_same_v<L, MrUILinkString>) {
    return "a text";
  } else {
    return "a whole number";
  }
}

// A value as the card shows it: doubles with the link's decimals, switches as on/off, options as
// text ids.
template <class L> std::string show(L& link, const ValueOf<L>& v, long i) {
  if constexpr (std::is_same_v<L, LinkDouble>) {
    return fixed(v, link.precision(i));
  } else if constexpr (std::is_same_v<L, LinkBool>) {
    return v ? "on" : "off";
  } else if constexpr (std::is_same_v<L, MrUILinkString>) {
    return "\"" + v + "\"";
  } else if constexpr (std::is_same_v<L, LinkSel>) {
    const std::string name = optionNameOf(link, v);
    return std::to_string(v) + (name.empty() ? "" : " (" + name + ")");
  } else {
    (void)link;
    return std::to_string(v);
  }
}

// A value with the link's unit ("5.20 ms").
template <class L> std::string showWithUnit(L& link, const ValueOf<L>& v, long i) {
  return show(link, v, i) + unitSuffix(link);
}

template <class L> std::optional<ValueOf<L>> parseValue(const std::string& t) {
  if constexpr (std::is_same_v<L, LinkBool>) {
    if (t == "on" || t == "true" || t == "1") {
      return true;
    }
    if (t == "off" || t == "false" || t == "0") {
      return false;
    }
    return std::nullopt;
  } else if constexpr (std::is_same_v<L, MrUILinkString>) {
    return t;
  } else {
    if (t.empty() || std::isspace(static_cast<unsigned char>(t[0]))) {
      return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    if constexpr (std::is_same_v<L, LinkDouble>) {
      const double v = std::strtod(t.c_str(), &end);
      if (errno != 0 || *end != '\0' || !std::isfinite(v)) {
        return std::nullopt;
      }
      return v;
    } else if constexpr (std::is_same_v<L, LinkSel>) {
      const unsigned long v = t[0] == '-' || t[0] == '+' ? ULONG_MAX : std::strtoul(t.c_str(), &end, 10);
      if (errno != 0 || end == nullptr || *end != '\0' || v > UINT_MAX) {
        return std::nullopt;
      }
      return static_cast<unsigned>(v);
    } else {
      const long v = std::strtol(t.c_str(), &end, 10);
      if (errno != 0 || *end != '\0') {
        return std::nullopt;
      }
      return v;
    }
  }
}

// The values the handlers allow at element i, as text ("1.00..1000.00 step 0.01 (class 1)", "66 67
// 68"), empty when they give none; with a value, whether it is among them (true when they give none).
template <class L> std::string allowed(L& link, long i, const ValueOf<L>* v, bool& inside) {
  inside = true;
  if constexpr (kLimited<L>) {
    using T = ValueOf<L>;
    std::vector<MrLimit<T>> limits;
    unsigned long verify = 0;
    if (!link.getLimits(limits, verify, i) || limits.empty()) {
      return "";
    }
    auto num = [&](T x) { return show(link, x, i); };
    std::string text;
    inside = v == nullptr;
    for (std::size_t k = 0; k < limits.size(); ++k) {
      const MrLimit<T>& r = limits[k];
      text += k == 0 ? "" : ", ";
      const std::string unit = unitSuffix(link);
      if (r.kind() == MrLimit<T>::EQUIDISTANT) {
        text += num(r.first) + ".." + num(r.last()) + unit + " step " + num(r.inc);
      } else if (r.kind() == MrLimit<T>::SINGLE) {
        text += num(r.first) + unit;
      } else {
        text += num(r.first) + ".." + num(r.last()) + unit + " doubling";
      }
      text += " (class " + std::to_string(r.classBits()) + ")";
      if (v != nullptr) {
        const double x = static_cast<double>(*v);
        const double tol = std::is_integral_v<T> ? 0.0 : 1e-9 * std::max(1.0, std::fabs(x));
        if (r.kind() == MrLimit<T>::EQUIDISTANT) {
          inside = inside || (x >= static_cast<double>(r.first) - tol && x <= static_cast<double>(r.last()) + tol);
        } else {
          for (int32_t j = 0; j < std::min<int32_t>(r.size(), 64); ++j) {
            inside = inside || std::fabs(x - static_cast<double>(r.at(j))) <= tol;
          }
        }
      }
    }
    return text;
  } else if constexpr (kSelection<L>) {
    std::vector<unsigned> options;
    unsigned long verify = 0;
    if (!link.getOptions(options, verify, i) || options.empty()) {
      return "";
    }
    std::string text;
    for (unsigned o : options) {
      text += (text.empty() ? "" : " ") + show(link, static_cast<ValueOf<L>>(o), i);
    }
    if (v != nullptr) {
      inside = std::find(options.begin(), options.end(), static_cast<unsigned>(*v)) != options.end();
    }
    return text;
  } else {
    (void)link;
    (void)i;
    (void)v;
    return "";
  }
}

// "double 10.00 ms, limits 1.00..100.00 ms step 0.01 (class 1), available"
template <class L> std::string describe(L& link, long i) {
  bool inside = true;
  std::string text = std::string(kindName<L>()) + " " + showWithUnit(link, link.value(i), i);
  const std::string a = allowed(link, i, nullptr, inside);
  if constexpr (kLimited<L>) {
    text += a.empty() ? ", no limits" : ", limits " + a;
  } else if constexpr (kSelection<L>) {
    text += a.empty() ? ", no options" : ", options " + a;
  }
  return text + (link.isAvailable(i) ? ", available" : ", not available");
}

// The link of a card tag and the element it names.
struct Target {
  MrUILinkBase* link = nullptr;
  long index = 0;
  std::string name; // "te.0", "segments", "sg/size"
};

// "te.1" is element 1 of "te", "sg/size" the element "size" of "sg". Empty, or why the tag names
// nothing on the card.
std::string resolve(SeqLim& lim, const std::string& tag, Target& t) {
  std::string base = tag;
  std::string element;
  long index = 0;
  bool indexed = false;
  if (const auto slash = tag.find('/'); slash != std::string::npos) {
    base = tag.substr(0, slash);
    element = tag.substr(slash + 1);
  } else if (const auto dot = tag.rfind('.'); dot != std::string::npos && dot > 0 && dot + 1 < tag.size() &&
                                               std::all_of(tag.begin() + static_cast<long>(dot) + 1, tag.end(),
                                                           [](unsigned char c) { return std::isdigit(c) != 0; })) {
    if (tag.size() - dot - 1 > 6) {
      return "card parameter '" + tag + "' is not on the card (no element has that index)";
    }
    base = tag.substr(0, dot);
    index = std::atol(tag.c_str() + dot + 1);
    indexed = true;
  }
  auto& reg = mrfw::ui::links(lim);
  t.link = base.empty() ? nullptr : reg.find(base, element.empty() ? nullptr : element.c_str());
  if (t.link == nullptr) {
    return "unknown card parameter '" + tag + "'";
  }
  const mrfw::ui::StandardParam* row = t.link->mrfw_standard();
  t.index = index;
  t.name = base + (element.empty() ? "" : "/" + element);
  if (row != nullptr && row->array) {
    auto* whole = dynamic_cast<MrUILinkArray*>(reg.find(base, nullptr, true));
    const long n = whole != nullptr ? whole->size(0) : 1;
    if (index >= n) {
      return "card parameter '" + tag + "' is not on the card ('" + base + "' has " + std::to_string(n) +
             (n == 1 ? " element)" : " elements)");
    }
    t.name += "." + std::to_string(index);
  } else if (indexed && index != 0 && row != nullptr) {
    return "card parameter '" + base + "' has no element " + std::to_string(index);
  } else if (indexed && row == nullptr) {
    t.name += "." + std::to_string(index); // a sequence's own parameter: its handlers take the index
  }
  return {};
}

// Why a protocol with the value at the link's field could not be measured (the ranges a protocol
// file's values are held to), or empty; links without a field of their own are not checked here.
std::string unmeasurable(const MrProt& prot, MrUILinkBase& link, long i, double v) {
  const mrfw::ui::StandardParam* row = link.mrfw_standard();
  if (row == nullptr || row->set == nullptr || row->path == nullptr) {
    return "";
  }
  MrProt copy = prot;
  row->set(copy, i, v);
  const std::vector<std::string> before = valuesOutsidePhysicalRange(prot);
  for (const std::string& line : valuesOutsidePhysicalRange(copy)) {
    if (std::find(before.begin(), before.end(), line) == before.end()) {
      return "protocol value outside the range a measurement can take: " + line;
    }
  }
  return "";
}

// Why the card would not take the value, or empty.
template <class L> std::string refusal(L& link, const Target& t, const std::string& text, const MrProt& prot) {
  const auto v = parseValue<L>(text);
  if (!v) {
    return "'" + t.name + "' takes " + formOf<L>() + ", not '" + text + "'";
  }
  if constexpr (kLimited<L>) {
    if (const std::string why = unmeasurable(prot, link, t.index, static_cast<double>(*v)); !why.empty()) {
      return why;
    }
  }
  if (!link.isAvailable(t.index)) {
    return "'" + t.name + "' is not available on the card for this protocol";
  }
  bool inside = true;
  const std::string a = allowed(link, t.index, &*v, inside);
  if (!inside) {
    return kSelection<L> ? show(link, *v, t.index) + " is not an option of '" + t.name + "': " + a
                         : showWithUnit(link, *v, t.index) + " is outside the limits of '" + t.name + "': " + a;
  }
  return {};
}

template <class T> bool same(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
  } else {
    return a == b;
  }
}

// Sets the value as the card does, tries the protocol and, when it does not prepare, solves.
template <class L>
NLS_STATUS applyEdit(DriverSession& s, L& link, const Target& t, const std::string& text, StepOutcome& o) {
  std::ostream& out = s.out();
  const std::string name = "card " + t.name;
  const ValueOf<L> wanted = *parseValue<L>(text);
  const MrProt previous = s.protocol();
  const std::string before = showWithUnit(link, link.value(t.index), t.index);
  link.value(wanted, t.index);
  const ValueOf<L> now = link.value(t.index);
  out << name << " edit: " << before << " -> " << showWithUnit(link, now, t.index);
  if (!same(now, wanted)) {
    out << " (asked " << text << unitSuffix(link) << ")"; // the handler stored another value
  }
  if (const std::string path = protocolPathOf(link, t.index); !path.empty()) {
    out << " [" << path << "]";
  }
  out << "\n";
  // The try's traces stay the step's messages; the last one is the cause a kept value names.
  std::vector<mrfw::trace::Entry> tried;
  std::vector<std::string> untraced;
  bool prepares = false;
  {
    const mrfw::trace::Capture capture;
    prepares = link.tryProt(nullptr, &previous, t.index);
    tried = capture.entries();
    untraced = capture.quiet();
  }
  for (const auto& q : untraced) {
    mrfw::trace::recordQuiet(q);
  }
  std::string cause;
  std::string consoleCause; // a console line without its time stamp, when nothing else is traced
  for (auto& e : tried) {
    const bool console = e.sink == mrfw::trace::Sink::Console;
    const std::string text = console ? e.text.substr(std::min(e.text.find(' '), e.text.size())) : e.text;
    if (const std::string line = firstLine(text); !line.empty()) {
      (console ? consoleCause : cause) = line;
    }
    mrfw::trace::record(std::move(e));
  }
  if (cause.empty()) {
    cause = !consoleCause.empty() ? consoleCause : (untraced.empty() ? "" : untraced.back());
  }
  if (prepares) {
    o.note = "prepares";
    return mrfw::kInternalSuccess;
  }
  intptr_t list[mrfw::ui::kListWords] = {};
  const unsigned answer = link.solve(list, nullptr, &previous, t.index);
  out << name << " solve: " << answer
      << (answer == mrfw::ui::kSolved ? " (solved)" : answer == 0 ? " (not solved)" : " (unknown answer)") << "\n";
  const auto entries = decodeConfirmationList(list);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    out << name << " confirmation " << k << ": " << formatConfirmationEntry(entries[k]) << "\n";
  }
  if (answer == mrfw::ui::kSolved) {
    const ValueOf<L> kept = link.value(t.index);
    out << name << " value: " << showWithUnit(link, kept, t.index) << "\n";
    if (!same(kept, wanted)) {
      // The solver made the protocol valid by keeping another value than the one asked: the steps
      // go on with the solved protocol, but the edit was not made as asked (the run fails).
      out << name << " kept: " << showWithUnit(link, kept, t.index) << ", not the " << text << unitSuffix(link)
          << " asked" << (cause.empty() ? "" : " (" + cause + ")") << "\n";
      o.note = "did not prepare; solved by keeping " + show(link, kept, t.index) + unitSuffix(link) + ", not " +
               text + unitSuffix(link);
      s.markNotKept(name);
    } else {
      o.note = "did not prepare; solved";
    }
  } else {
    // The value the user chose, with the cause the try gave.
    out << name << " does not prepare: " << showWithUnit(link, wanted, t.index)
        << (cause.empty() ? "" : " (" + cause + ")") << "\n";
    o.note = "did not prepare; not solved, Prep takes the edited protocol";
  }
  return mrfw::kInternalSuccess;
}

std::string exceptionText() {
  try {
    throw;
  } catch (const std::exception& ex) {
    return std::string("exception: ") + ex.what();
  } catch (...) {
    return "unknown exception";
  }
}

bool editCard(DriverSession& s, const std::string& tag, const std::string& text) {
  Target t;
  std::string refused;
  std::string failure;
  try {
    const mrfw::trace::Capture quiet; // traces of the handlers asked here are not the edit's
    refused = resolve(s.limits(), tag, t);
    if (refused.empty()) {
      refused = visitLink(*t.link, [&](auto& link) { return refusal(link, t, text, s.protocol()); });
    }
  } catch (...) {
    failure = exceptionText();
  }
  if (!failure.empty()) {
    return s.runStep("card " + tag, [&](StepOutcome& o) -> NLS_STATUS {
      o.note = failure;
      return mrfw::kSeqError;
    });
  }
  if (!refused.empty()) {
    s.badInput("--card " + tag + "=" + text + ": " + refused);
    return false;
  }
  return s.runStep("card " + t.name, [&](StepOutcome& o) -> NLS_STATUS {
    return visitLink(*t.link, [&](auto& link) { return applyEdit(s, link, t, text, o); });
  });
}

// Which standard links the sequence reached: those that exist before the driver first searches
// them (searching makes a standard link).
std::vector<bool> noteReached(SeqLim& lim) {
  auto& reg = mrfw::ui::links(lim);
  std::vector<bool> rows; // per row of the standard table
  for (const auto& row : mrfw::ui::standardParams()) {
    const std::size_t n = reg.size();
    rows.push_back(reg.find(row.tag, row.element) != nullptr && reg.size() == n);
  }
  return rows;
}

bool listCards(DriverSession& s, const std::vector<bool>& reached) {
  return s.runStep("card list", [&](StepOutcome&) -> NLS_STATUS {
    auto& reg = mrfw::ui::links(s.limits());
    const auto& rows = mrfw::ui::standardParams();
    std::size_t listed = 0;
    std::size_t reachedRows = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const auto& row = rows[k];
      MrUILinkBase* link = reg.find(row.tag, row.element);
      if (link == nullptr) {
        continue;
      }
      const std::string base = std::string(row.tag) + (row.element ? std::string("/") + row.element : "");
      long n = 1;
      if (row.array) {
        auto* whole = dynamic_cast<MrUILinkArray*>(reg.find(row.tag, nullptr, true));
        n = whole != nullptr ? std::clamp(whole->size(0), 0L, kMaxElements) : 1;
      }
      for (long i = 0; i < n; ++i) {
        const std::string path = protocolPathOf(*link, i);
        s.out() << "card parameter " << (row.array ? base + "." + std::to_string(i) : base)
                << (path.empty() ? "" : " [" + path + "]") << ": "
                << visitLink(*link, [&](auto& l) { return describe(l, i); })
                << (reached[k] ? ", reached by the sequence" : "") << "\n";
        ++listed;
      }
      reachedRows += reached[k] ? 1 : 0;
    }
    s.out() << "card parameters: " << listed << " listed, " << reachedRows << " reached by the sequence\n";
    // The sequence's own parameters, in the order it created them; their handlers take the element
    // index, so element 0 stands for them.
    std::size_t created = 0;
    reg.forEach([&](const std::string& key, mrfw::ui::LinkKind, MrUILinkBase& link) {
      if (link.mrfw_standard() != nullptr) {
        return;
      }
      s.out() << "card parameter " << key << ": " << visitLink(link, [&](auto& l) { return describe(l, 0L); })
              << ", created by the sequence\n";
      ++created;
    });
    if (created > 0) {
      s.out() << "card parameters created by the sequence: " << created << " listed\n";
    }
    // Tags searched (by the sequence, or by its handlers while listing) that the card lacks.
    s.out() << "card parameters searched but unknown:";
    const std::vector<std::string> unknown = reg.unknownTags();
    if (unknown.empty()) {
      s.out() << " none";
    }
    for (const std::string& tag : unknown) {
      s.out() << " " << tag;
    }
    s.out() << "\n";
    return mrfw::kInternalSuccess;
  });
}

} // namespace

std::string decodeValueWords(const intptr_t* w) {
  switch (w[0]) {
  case 0: return "-";
  case 121: return word(w[1]);
  case 127:
  case 399: {
    std::string s = (w[0] == 399 ? "-" : "") + word(w[1]);
    if (w[2] == '.' && w[3] > 0 && w[3] <= 9) {
      std::string d = word(w[4] < 0 ? -w[4] : w[4]);
      if (d.size() < static_cast<std::size_t>(w[3])) {
        d.insert(0, static_cast<std::size_t>(w[3]) - d.size(), '0');
      }
      s += "." + d;
    }
    return s;
  }
  case 2: return "\"" + textAt(w[1]) + "\""; // the text handed over in the next word
  case 392: return "on";
  case 391: return "off";
  default: return "text " + word(w[0]);
  }
}

std::vector<ConfirmationEntry> decodeConfirmationList(const intptr_t* list) {
  std::vector<ConfirmationEntry> entries;
  if (list == nullptr || std::all_of(list, list + mrfw::ui::kEntryWords, [](intptr_t w) { return w == 0; })) {
    return entries;
  }
  for (int e = 0; e < mrfw::ui::kMaxEntries; ++e) {
    const intptr_t* w = list + e * mrfw::ui::kEntryWords;
    ConfirmationEntry c;
    c.label = w[0];
    std::copy(w + 1, w + 4, c.labelArgs);
    if (c.label == 2) {
      c.labelText = textAt(w[1]);
    }
    c.oldValue = decodeValueWords(w + 4);
    c.newValue = decodeValueWords(w + 10);
    c.unit = w[16];
    std::copy(w + 17, w + 19, c.unitArgs);
    const mrfw::ui::StandardParam* row =
        c.label == 2 ? mrfw::ui::findStandardParam(c.labelText, nullptr)
                     : mrfw::ui::standardParamWithLabel(static_cast<unsigned>(c.label));
    if (row != nullptr) {
      c.tag = row->tag;
      c.unitText = mrfw::ui::cardUnit(*row);
      // Text ids of a selection's options get the option's name.
      for (std::string* v : {&c.oldValue, &c.newValue}) {
        if (v->rfind("text ", 0) != 0) {
          continue;
        }
        for (const auto& lc : row->labels) {
          const char* n = mrfw::ui::optionName(*row, lc.code);
          if (n != nullptr && *v == "text " + std::to_string(lc.label)) {
            *v += std::string(" (") + n + ")";
          }
        }
      }
    }
    entries.push_back(std::move(c));
    if (w[19] != 10) {
      break;
    }
  }
  return entries;
}

std::string formatConfirmationEntry(const ConfirmationEntry& e) {
  // Numbers carry the unit; "-", switches and text ids do not.
  const auto value = [&e](const std::string& v) {
    const bool number = !v.empty() && (std::isdigit(static_cast<unsigned char>(v[0])) != 0 || v[0] == '-') && v != "-";
    return number && !e.unitText.empty() ? v + " " + e.unitText : v;
  };
  std::string s = e.tag.empty() ? "" : e.tag + ": ";
  s += "label " + word(e.label);
  if (e.label == 2) {
    s += " \"" + e.labelText + "\"";
  } else if (e.labelArgs[0] != 0 || e.labelArgs[1] != 0 || e.labelArgs[2] != 0) {
    s += " (" + word(e.labelArgs[0]) + ", " + word(e.labelArgs[1]) + ", " + word(e.labelArgs[2]) + ")";
  }
  s += ", old " + value(e.oldValue) + ", new " + value(e.newValue) + ", unit " + word(e.unit);
  if (e.unitArgs[0] != 0 || e.unitArgs[1] != 0) {
    s += " (" + word(e.unitArgs[0]) + ", " + word(e.unitArgs[1]) + ")";
  }
  return s;
}

// The card's limits of a time parameter (te, tr, ti) at element i against its value in the
// protocol; a line when the value lies outside them.
void reportTimeLimit(DriverSession& s, const char* tag, const char* name, long i) {
  auto* link = _search<LinkDouble>(&s.limits(), tag);
  if (link == nullptr) {
    return;
  }
  std::vector<MrLimit<double>> limits;
  unsigned long verify = 0;
  if (!link->getLimits(limits, verify, i) || limits.empty()) {
    return;
  }
  const double v = link->value(i);
  const double first = limits.front().first;
  const double last = limits.back().last();
  const double tol = 1e-9 * std::max(1.0, std::fabs(v));
  const std::string unit = unitSuffix(*link);
  const std::string what = std::string(name) + "[" + std::to_string(i) + "] " + show(*link, v, i) + unit;
  if (v < first - tol) {
    s.out() << "prep limit: " << what << " is below the shortest " << show(*link, first, i) << unit
            << " this protocol allows\n";
  } else if (v > last + tol) {
    s.out() << "prep limit: " << what << " is above the longest " << show(*link, last, i) << unit
            << " this protocol allows\n";
  } else if (bool inside = true; limits.size() > 1 || limits.front().kind() != MrLimit<double>::EQUIDISTANT) {
    // Between the values of a list (the echoes of a train): the allowed ones are named.
    const std::string a = allowed(*link, i, &v, inside);
    if (!inside) {
      s.out() << "prep limit: " << what << " is not one of the values this protocol allows: " << a << "\n";
    }
  }
}

// The smallest value the card's limits of a time parameter give at element i, in us; none when
// the card gives no limits.
std::optional<long> shortestOf(DriverSession& s, const char* tag, long i) {
  auto* link = _search<LinkDouble>(&s.limits(), tag);
  std::vector<MrLimit<double>> limits;
  unsigned long verify = 0;
  if (link == nullptr || !link->getLimits(limits, verify, i) || limits.empty()) {
    return std::nullopt;
  }
  double first = limits.front().first;
  for (const auto& r : limits) {
    first = std::min(first, r.first);
  }
  return std::lround(first * 1e3);
}

void reportShortestTimes(DriverSession& s) {
  std::vector<std::string> lines;
  try {
    const mrfw::trace::Capture quiet; // the searches' preparations are not a step's
    const long contrasts = std::clamp(s.protocol().contrasts(), 1L, kMaxElements);
    for (long i = 0; i < contrasts; ++i) {
      if (const auto te = shortestOf(s, "te", i)) {
        lines.push_back("shortest TE[" + std::to_string(i) + "]: " + formatMicroseconds(static_cast<double>(*te)));
      }
    }
    if (const auto tr = shortestOf(s, "tr", 0)) {
      lines.push_back("shortest TR: " + formatMicroseconds(static_cast<double>(*tr)));
    }
  } catch (...) {
    lines.push_back("shortest TE and TR: not searched (" + exceptionText() + ")");
  }
  for (const auto& line : lines) {
    s.out() << line << "\n";
  }
}

std::vector<bool> cardsReached(DriverSession& s) { return noteReached(s.limits()); }

bool cardEdits(DriverSession& s) {
  for (const auto& [tag, text] : s.options().cards) {
    if (!editCard(s, tag, text)) {
      return false;
    }
  }
  return true;
}

bool cardList(DriverSession& s, const std::vector<bool>& reached) { return listCards(s, reached); }

bool prepStep(DriverSession& s) {
  if (s.prep()) {
    return true;
  }
  try {
    const mrfw::trace::Capture quiet; // the searches' preparations are not the step's
    const MrProt& prot = s.protocol();
    const long contrasts = std::clamp(prot.contrasts(), 1L, kMaxElements);
    for (long i = 0; i < contrasts; ++i) {
      reportTimeLimit(s, "te", "TE", i);
    }
    reportTimeLimit(s, "tr", "TR", 0);
    if (inversionPlays(prot)) {
      reportTimeLimit(s, "ti", "TI", 0);
    }
  } catch (...) {
    s.out() << "prep limit: not searched (" << exceptionText() << ")\n";
  }
  s.out().flush();
  return false;
}

} // namespace mrfw::tools
