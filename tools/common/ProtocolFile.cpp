/*
 * Reads, writes and lists protocol fields through one table that maps path patterns such as
 * "sliceSeries[].thickness" to typed getters and setters. The table is built on first use and not
 * changed afterwards. A path is split into pattern, index and offset, resolved against the table
 * and the protocol at hand, and a new value is checked before the entry's setter converts it.
 * Applying a JSON object flattens it into such paths and works on a copy, so the protocol changes
 * completely or not at all. Export and the key listing walk the same table, so a field added there
 * reaches them as well.
 */
#include "common/ProtocolFile.h"

#include "common/JsonFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <type_traits>
#include <vector>

namespace mrfw::tools {
namespace {

using json = nlohmann::json;

// ---------------------------------------------------------------------------------------------
// Values: the JSON kind a field takes, its conversions and checks.

enum class Kind { Bool, Int, Double, String, Slot };

// These words appear both in error messages and in the key listing. The return after the switch
// serves a value that is no enumerator.
const char* kindName(Kind k) {
  switch (k) {
  case Kind::Bool: return "boolean";
  case Kind::Int: return "integer";
  case Kind::Double: return "number";
  case Kind::String: return "string";
  case Kind::Slot: return "object {\"signal\", \"method\"}";
  }
  return "?";
}

template <typename V> constexpr Kind kindOf() {
  // bool has to be tested first, because it is an integral type too and would otherwise become
  // Int.
  if constexpr (std::is_same_v<V, bool>) return Kind::Bool;
  else if constexpr (std::is_floating_point_v<V>) return Kind::Double;
  else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) return Kind::Int;
  else return Kind::String;
}

// Enumerations leave as their integer code, and C text is copied into a string that the JSON value
// owns.
template <typename V> json toJson(const V& v) {
  if constexpr (std::is_enum_v<V>) return static_cast<long>(v);
  else if constexpr (std::is_same_v<V, const char*>) return std::string(v);
  else return v;
}

// The value type a setter takes for a field read as V (text fields read as const char*).
template <typename V> using SetValue = std::conditional_t<std::is_same_v<V, const char*>, std::string, V>;

// The named values of a coded field (empty: any integer of the stored range).
struct EnumName {
  // Points at the string literal made by MRFW_ENUM, so it needs no owner.
  const char* name;
  long value;
};
using EnumNames = std::vector<EnumName>;

// Name and code come from the same token, so the text shown to the user cannot drift from the
// enumerator.
#define MRFW_ENUM(x) EnumName{#x, SEQ::x}
// The list serves two purposes: checkValue refuses codes that are not in it, and listNames prints
// it in the message. Types that are not enumerations get an empty list, which switches that test
// off.
template <typename V> EnumNames enumNames() {
  if constexpr (std::is_same_v<V, SEQ::ReadOutMode>) return {MRFW_ENUM(READOUT_MONOPOLAR), MRFW_ENUM(READOUT_BIPOLAR)};
  else if constexpr (std::is_same_v<V, SEQ::Dimension>) return {MRFW_ENUM(DIM_1), MRFW_ENUM(DIM_2), MRFW_ENUM(DIM_3)};
  else if constexpr (std::is_same_v<V, SEQ::ReorderingScheme>) return {MRFW_ENUM(RS_LINEAR), MRFW_ENUM(RS_CENTRIC)};
  else if constexpr (std::is_same_v<V, SEQ::Trajectory>)
    return {MRFW_ENUM(TRAJECTORY_CARTESIAN), MRFW_ENUM(TRAJECTORY_ROTATING_STRIPS)};
  else if constexpr (std::is_same_v<V, SEQ::PartialFourierFactor>)
    return {MRFW_ENUM(PF_HALF), MRFW_ENUM(PF_5_8), MRFW_ENUM(PF_6_8), MRFW_ENUM(PF_7_8), MRFW_ENUM(PF_OFF), MRFW_ENUM(PF_AUTO)};
  else if constexpr (std::is_same_v<V, SEQ::MultiSliceMode>)
    return {MRFW_ENUM(MSM_SEQUENTIAL), MRFW_ENUM(MSM_INTERLEAVED), MRFW_ENUM(MSM_SINGLESHOT)};
  else if constexpr (std::is_same_v<V, SEQ::AveragingMode>) return {MRFW_ENUM(SHORT_TERM), MRFW_ENUM(LONG_TERM)};
  else if constexpr (std::is_same_v<V, SEQ::Excitation>)
    return {MRFW_ENUM(EXCITATION_SLICE_SELECTIVE), MRFW_ENUM(EXCITATION_VOLUME_SELECTIVE)};
  else if constexpr (std::is_same_v<V, SEQ::FatSuppression>)
    return {MRFW_ENUM(FAT_SATURATION),       MRFW_ENUM(WATER_EXCITATION),      MRFW_ENUM(FAT_SUPPRESSION_OFF),
            MRFW_ENUM(FAT_SATURATION_QUICK), MRFW_ENUM(WATER_EXCITATION_FAST), MRFW_ENUM(FAT_SUPPRESSION_SPAIR)};
  else if constexpr (std::is_same_v<V, SEQ::WaterSuppression>)
    return {MRFW_ENUM(WATER_SATURATION), MRFW_ENUM(WATER_SUPPRESSION_OFF), MRFW_ENUM(WATER_SATURATION_QUICK)};
  else if constexpr (std::is_same_v<V, SEQ::Inversion>)
    return {MRFW_ENUM(SLICE_SELECTIVE), MRFW_ENUM(VOLUME_SELECTIVE), MRFW_ENUM(INVERSION_OFF)};
  else if constexpr (std::is_same_v<V, SEQ::SatRecovery>)
    return {MRFW_ENUM(SATREC_NONE), MRFW_ENUM(SATREC_SLICE_SELECTIVE), MRFW_ENUM(SATREC_VOLUME_SELECTIVE)};
  else if constexpr (std::is_same_v<V, SEQ::PATSelMode>)
    return {MRFW_ENUM(PAT_MODE_NONE), MRFW_ENUM(PAT_MODE_KSPACE), MRFW_ENUM(PAT_MODE_IMAGE_SPACE)};
  else if constexpr (std::is_same_v<V, SEQ::PATRefScanMode>)
    return {MRFW_ENUM(PAT_REF_SCAN_UNDEFINED),     MRFW_ENUM(PAT_REF_SCAN_INPLACE),
            MRFW_ENUM(PAT_REF_SCAN_EXTRA),         MRFW_ENUM(PAT_REF_SCAN_PRESCAN),
            MRFW_ENUM(PAT_REF_SCAN_INTRINSIC_AVE), MRFW_ENUM(PAT_REF_SCAN_INTRINSIC_REP),
            MRFW_ENUM(PAT_REF_SCAN_INTRINSIC_PHS), MRFW_ENUM(PAT_REF_SCAN_INPLACE_LET)};
  else if constexpr (std::is_same_v<V, SEQ::Gradients>)
    return {MRFW_ENUM(GRAD_FAST),
            MRFW_ENUM(GRAD_NORMAL),
            MRFW_ENUM(GRAD_WHISPER),
            MRFW_ENUM(GRAD_FAST_GSWD_RISETIME),
            MRFW_ENUM(GRAD_NORMAL_GSWD_RISETIME),
            MRFW_ENUM(GRAD_WHISPER_GSWD_RISETIME)};
  else if constexpr (std::is_same_v<V, SEQ::SliceOrderMode>)
    return {MRFW_ENUM(SO_MODE_ASCENDING), MRFW_ENUM(SO_MODE_DESCENDING), MRFW_ENUM(SO_MODE_INTERLEAVED)};
  else if constexpr (std::is_same_v<V, SEQ::ShimMode>)
    return {MRFW_ENUM(SHIM_TUNE_UP), MRFW_ENUM(SHIM_STANDARD), MRFW_ENUM(SHIM_ADVANCED)};
  else if constexpr (std::is_same_v<V, SEQ::AdjustWithTolerance>)
    return {MRFW_ENUM(ADJ_TOLERANCE_OFF), MRFW_ENUM(ADJ_TOLERANCE_MINIMUM), MRFW_ENUM(ADJ_TOLERANCE_MAXIMUM)};
  else if constexpr (std::is_same_v<V, SEQ::PhysioSignal>)
    return {MRFW_ENUM(SIGNAL_NONE), MRFW_ENUM(SIGNAL_EKG), MRFW_ENUM(SIGNAL_PULSE), MRFW_ENUM(SIGNAL_EXT),
            MRFW_ENUM(SIGNAL_RESPIRATION)};
  else if constexpr (std::is_same_v<V, SEQ::PhysioMethod>)
    return {MRFW_ENUM(METHOD_NONE), MRFW_ENUM(METHOD_TRIGGERING), MRFW_ENUM(METHOD_GATING),
            MRFW_ENUM(METHOD_RETROGATING)};
  else {
    // The condition depends on V, so it fires just for an enumeration without a branch above.
    // Adding a field of a new enumeration type therefore fails to compile until its names are
    // listed.
    static_assert(!std::is_enum_v<V>, "a coded protocol field needs its named values here");
    return {};
  }
}
#undef MRFW_ENUM

// The exact integer of a JSON number, or the reason it is none: not a whole number (`wrongType`)
// or beyond the 64-bit range.
std::string toInteger(const json& j, long long& v) {
  // The unsigned case comes first because is_number_integer is true for unsigned values as well.
  // 9223372036854775808 would wrap to a negative number in the branch below; here it gives
  // "range".
  if (j.is_number_unsigned()) {
    const auto u = j.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<long long>::max())) return "range";
    v = static_cast<long long>(u);
    return "";
  }
  if (j.is_number_integer()) {
    v = j.get<long long>();
    return "";
  }
  // The value must be a number by now. 3.0 is accepted as 3, while 2.5 and non-finite values give
  // "type".
  const double d = j.get<double>();
  if (!std::isfinite(d) || std::floor(d) != d) return "type";
  // -2^63 is the lowest 64-bit integer; 2^63 is one past the highest.
  if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return "range";
  // This has to follow the range test, since casting a double that does not fit the integer type
  // is undefined behaviour.
  v = static_cast<long long>(d);
  return "";
}

// Converts a value already checked by checkValue.
template <typename V> V fromJson(const json& j) {
  // A boolean field accepts true and false as well as the integers 0 and 1, so both forms are
  // converted here.
  if constexpr (std::is_same_v<V, bool>) return j.is_boolean() ? j.get<bool>() : j.get<double>() != 0.0;
  else if constexpr (std::is_floating_point_v<V>) return static_cast<V>(j.get<double>());
  else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
    long long v = 0;
    // The reason returned is ignored because checkValue has already called toInteger on the same
    // value.
    toInteger(j, v);
    return static_cast<V>(v);
  } else return j.get<std::string>();
}

// Integer range of a stored type (bool: 0..1).
template <typename StoreT> std::pair<long long, long long> rangeOf() {
  // The range follows the stored type, not the type of the accessor: uint8_t gives 0..255.
  // Enumerations get the 32-bit range, and their named values narrow it later. Types without an
  // integer range give 0..0, which checkValue does not look at for numbers and text.
  if constexpr (std::is_same_v<StoreT, bool>) return {0, 1};
  else if constexpr (std::is_integral_v<StoreT>) {
    constexpr auto top = std::numeric_limits<long long>::max();
    // The largest value of a 64-bit unsigned type does not fit long long, so the upper bound is
    // cut to what long long can hold.
    const auto hi = std::numeric_limits<StoreT>::max();
    return {static_cast<long long>(std::numeric_limits<StoreT>::min()),
            static_cast<unsigned long long>(hi) > static_cast<unsigned long long>(top) ? top
                                                                                         : static_cast<long long>(hi)};
  } else if constexpr (std::is_enum_v<StoreT>) return {-2147483648LL, 2147483647LL};
  else return {0, 0};
}

// "READOUT_MONOPOLAR (1), READOUT_BIPOLAR (2)".
std::string listNames(const EnumNames& names) {
  // The separator is added before each name but the first, so an empty list gives an empty text.
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + std::string(n.name) + " (" + std::to_string(n.value) + ")";
  return out;
}

// Empty when `j` fits a field of kind `k`, integer range [lo, hi] and (when given) one of the
// named values, else the reason.
std::string checkValue(const json& j, Kind k, long long lo, long long hi, const EnumNames& names = {}) {
  // The lambda builds its text on demand, so a value that fits costs no message.
  const auto wrong = [&] { return std::string("wrong type (expected ") + kindName(k) + ")"; };
  // Tested ahead of the kinds, so a NaN or infinity gets this message even where the field takes
  // no number at all.
  if (j.is_number_float() && !std::isfinite(j.get<double>())) return "non-finite number";
  switch (k) {
  case Kind::String:
    return j.is_string() ? "" : wrong();
  case Kind::Double:
    return j.is_number() ? "" : wrong();
  case Kind::Bool:
    if (j.is_boolean()) return "";
    // 1 passes but 1.0 does not, since a floating-point JSON number is not an integer here. Int
    // fields are more lenient and take whole floating-point numbers.
    if (j.is_number_integer() && (j.get<long long>() == 0 || j.get<long long>() == 1)) return "";
    return wrong();
  case Kind::Int: {
    if (!j.is_number()) return wrong();
    long long v = 0;
    // toInteger tells a fraction from an overflow: 2.5 is reported as a wrong type, 1e30 as out of
    // range.
    const std::string why = toInteger(j, v);
    if (why == "type") return wrong();
    if (why == "range" || v < lo || v > hi)
      return "value " + echoText(j.dump()) + " out of range " + std::to_string(lo) + ".." + std::to_string(hi);
    // Comes after the range test, so a code far outside the stored range gets the range message
    // and a code in a gap between enumerators gets the list of names.
    if (!names.empty() &&
        std::none_of(names.begin(), names.end(), [v](const EnumName& n) { return n.value == v; }))
      return "value " + std::to_string(v) + " is not one of " + listNames(names);
    return "";
  }
  case Kind::Slot: {
    // Both members are optional, so an empty object passes and later changes nothing. The members
    // are checked by a recursive call as coded integers in 0..255, and the member name is put
    // before the reason.
    if (!j.is_object()) return wrong();
    for (const auto& [key, v] : j.items()) {
      if (key != "signal" && key != "method") return "unknown member '" + echoText(key) + "'";
      const EnumNames allowed = key == "signal" ? enumNames<SEQ::PhysioSignal>() : enumNames<SEQ::PhysioMethod>();
      if (const std::string why = checkValue(v, Kind::Int, 0, 255, allowed); !why.empty()) return key + ": " + why;
    }
    return "";
  }
  }
  return wrong();
}

// ---------------------------------------------------------------------------------------------
// The path table. A path is parsed into a pattern ("sliceSeries[].thickness", "MDS.long@"), at
// most one index and, for raw paths, a byte offset.

struct ParsedPath {
  // The path with its numbers taken out; this is the key looked up in the table.
  std::string pattern;
  bool hasIndex = false;
  long index = 0;
  bool hasOffset = false;
  long offset = 0;
};

// One row of the table. The getter and setter always receive both index and offset and ignore what
// the row does not use. A rawSize of 0 marks a named field, and storedAt stays -1 where no place
// in a raw section is known. A row whose pattern contains "[]" must have indices set, because
// resolve calls it without a test.
struct Entry {
  Kind kind = Kind::Int;
  long long lo = 0, hi = 0;                                  // Int: allowed range
  EnumNames names;                                           // Int: the named values, if coded
  std::function<std::vector<long>(const MrProt&)> indices;  // valid indices; empty: no index
  long rawSize = 0;                                          // raw@: bytes of the value
  long sectionSize = 0;                                      // raw@: bytes of the section
  std::function<json(const MrProt&, long index, long offset)> get;
  std::function<void(MrProt&, long index, long offset, const json&)> set;
  // A field of a raw section: where its value is stored (element k at offset + k x stride).
  long storedAt = -1, storedStride = 0;
  int storedBytes = 0;
};

using Table = std::map<std::string, Entry>;

// range(3) gives 0, 1, 2; zero or a negative count gives an empty list.
std::vector<long> range(long n) {
  std::vector<long> v(static_cast<size_t>(std::max(n, 0L)));
  for (long i = 0; i < n; ++i) v[static_cast<size_t>(i)] = i;
  return v;
}

// A field of a section type S: getter and setter on the section, optionally indexed.
template <typename S> struct Field {
  // A Field knows just its section type S. addSection and addList turn it into an Entry by joining
  // it with an accessor that leads from the protocol to that section.
  std::string name;
  Kind kind;
  long long lo, hi;
  long count; // 0: scalar; else the field is an array of `count` values
  std::function<json(const S&, long)> get;
  std::function<void(S&, long, const json&)> set;
  EnumNames names;
  long storedAt = -1, storedStride = 0; // raw sections: offset and element stride of the value
  int storedBytes = 0;
};

// A field of a raw section with the place of its stored value.
template <typename S> Field<S> stored(Field<S> f, long offset, long stride, int bytes) {
  // Without this place the check after raw writes in setProtocolPath cannot see the field, so
  // coded fields of raw sections need it.
  f.storedAt = offset;
  f.storedStride = stride;
  f.storedBytes = bytes;
  return f;
}

template <typename S, typename ValueT, typename StoreT, typename G, typename P>
Field<S> scalar(std::string name, G g, P p) {
  // ValueT decides the JSON kind and the names, StoreT the range. A field read as long but kept in
  // uint16_t accepts 0..65535 and refuses 70000, which would not survive the store.
  const auto [lo, hi] = rangeOf<StoreT>();
  return {std::move(name), kindOf<ValueT>(), lo, hi, 0, [g](const S& s, long) { return toJson(g(s)); },
          [p](S& s, long, const json& j) { p(s, fromJson<SetValue<ValueT>>(j)); }, enumNames<ValueT>()};
}

template <typename S, typename ValueT, typename StoreT, typename G, typename P>
Field<S> array(std::string name, long count, G g, P p) {
  // Differs from scalar in passing the element number k on; a count above 0 is what later adds
  // "[]" to the pattern.
  const auto [lo, hi] = rangeOf<StoreT>();
  return {std::move(name), kindOf<ValueT>(), lo, hi, count, [g](const S& s, long k) { return toJson(g(s, k)); },
          [p](S& s, long k, const json& j) { p(s, k, fromJson<SetValue<ValueT>>(j)); }, enumNames<ValueT>()};
}

// Rows of the sections' field lists.
#define MRFW_ROW_RAW(ValueT, StoreT, Off, name)                                                    \
  stored(scalar<S, ValueT, StoreT>(#name, [](const S& s) { return s.name(); },                     \
                                   [](S& s, ValueT v) { s.name(v); }),                             \
         Off, 0, int(sizeof(StoreT))),
// The stride is the distance in bytes between neighbouring elements. As in the other row macros,
// the trailing comma belongs to the row, so field lists can be placed one after another in an
// initializer.
#define MRFW_ROW_RAW_ARRAY(ValueT, StoreT, Off, Stride, Count, name)                               \
  stored(array<S, ValueT, StoreT>(#name, Count, [](const S& s, long k) { return s.name(k); },      \
                                  [](S& s, long k, ValueT v) { s.name(k, v); }),                   \
         Off, Stride, int(sizeof(StoreT))),
// Here the accessor type also sets the range, and no stored place is recorded. The parameter def
// is accepted so that the lists can pass their default, but it is not used.
#define MRFW_ROW_VALUE(ValueT, name, def)                                                          \
  scalar<S, ValueT, ValueT>(#name, [](const S& s) { return s.name(); },                            \
                            [](S& s, ValueT v) { s.name(v); }),
// Builds the accessor names by token pasting: ConvFromVersion leads to getConvFromVersion and
// setConvFromVersion. lowerFirst may be defined further down because the macro is expanded later.
#define MRFW_ROW_GETSET(ValueT, name, def)                                                         \
  scalar<S, ValueT, ValueT>(lowerFirst(#name), [](const S& s) { return s.get##name(); },      \
                            [](S& s, ValueT v) { s.set##name(v); }),

// "ConvFromVersion" -> "convFromVersion": the path of a get/set pair.
std::string lowerFirst(std::string name) {
  // The cast to unsigned char is needed since tolower has undefined behaviour for negative char
  // values.
  name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  return name;
}

// Top-level fields have an empty prefix and must not start with a dot.
std::string join(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + "." + name;
}

// Adds the fields of one section reached by `acc(prot)`.
template <typename S, typename Acc>
void addSection(Table& t, const std::string& prefix, Acc acc, const std::vector<Field<S>>& fields) {
  // The accessor is called with a const protocol for reading and a mutable one for writing, hence
  // the generic lambdas passed in. A pattern that is added twice keeps the later entry.
  for (const auto& f : fields) {
    Entry e;
    e.kind = f.kind;
    e.lo = f.lo;
    e.hi = f.hi;
    e.names = f.names;
    e.storedAt = f.storedAt;
    e.storedStride = f.storedStride;
    e.storedBytes = f.storedBytes;
    std::string pattern = join(prefix, f.name);
    if (f.count > 0) {
      pattern += "[]";
      // Copied into a local so that the lambda holds the number itself and not a reference to the
      // field, which is gone once the table is built.
      const long n = f.count;
      e.indices = [n](const MrProt&) { return range(n); };
    }
    // Accessor and getter are captured by value for the same reason: the entry outlives the field
    // list.
    e.get = [acc, g = f.get](const MrProt& p, long i, long) { return g(acc(p), i); };
    e.set = [acc, s = f.set](MrProt& p, long i, long, const json& j) { s(acc(p), i, j); };
    t[pattern] = std::move(e);
  }
}

// Adds the fields of each record of a list: "<prefix>[].<field>".
template <typename S, typename Acc, typename Count>
void addList(Table& t, const std::string& prefix, Acc acc, Count count, const std::vector<Field<S>>& fields) {
  // The path index selects the record, not an element within a field, so the field's own element
  // number is always 0 and its count is not looked at. Array fields inside list records are
  // therefore not supported here.
  for (const auto& f : fields) {
    Entry e;
    e.kind = f.kind;
    e.lo = f.lo;
    e.hi = f.hi;
    e.names = f.names;
    // The length is read from the protocol at each lookup. After a list has been resized, the
    // valid indices follow without touching the table.
    e.indices = [count](const MrProt& p) { return range(count(p)); };
    e.get = [acc, g = f.get](const MrProt& p, long i, long) { return g(acc(p, i), 0); };
    e.set = [acc, s = f.set](MrProt& p, long i, long, const json& j) { s(acc(p, i), 0, j); };
    t[prefix + "[]." + f.name] = std::move(e);
  }
}

// Adds byte@N, word@N, long@N and double@N of a raw section.
template <typename Acc> void addRawAccess(Table& t, const std::string& prefix, Acc acc, long sectionSize) {
  // The tag carries nothing but its type; its value is never read.
  const auto add = [&](const char* type, long size, Kind kind, auto tag) {
    using StoreT = decltype(tag);
    Entry e;
    e.kind = kind;
    // For double this yields 0..0, which has no effect because the Double kind is not
    // range-checked.
    std::tie(e.lo, e.hi) = rangeOf<StoreT>();
    e.rawSize = size;
    e.sectionSize = sectionSize;
    // The template keyword is required because the type of acc(p) depends on a template parameter.
    e.get = [acc](const MrProt& p, long, long off) { return json(acc(p).template get<StoreT>(off)); };
    e.set = [acc](MrProt& p, long, long off, const json& j) {
      acc(p).template set<StoreT>(off, fromJson<StoreT>(j));
    };
    t[prefix + "." + type + "@"] = std::move(e);
  };
  // Bytes and words are unsigned and longs are signed: word@ accepts 0..65535 and refuses -1,
  // while long@ accepts -1.
  add("byte", 1, Kind::Int, uint8_t{});
  add("word", 2, Kind::Int, uint16_t{});
  add("long", 4, Kind::Int, int32_t{});
  add("double", 8, Kind::Double, double{});
}

// A protocol array (MrProtStaticArray) as "<name>[]".
template <typename ValueT, typename Acc> void addStaticArray(Table& t, const std::string& name, Acc acc) {
  Entry e;
  e.kind = kindOf<ValueT>();
  // Used for double arrays too, where the range is ignored.
  std::tie(e.lo, e.hi) = rangeOf<long>();
  // The call stands inside decltype and is not executed; the size is a static property of the
  // array type, so the valid indices are the same for every protocol.
  const long n = std::remove_reference_t<decltype(acc(std::declval<MrProt&>()))>::size();
  e.indices = [n](const MrProt&) { return range(n); };
  e.get = [acc](const MrProt& p, long i, long) { return toJson(acc(p)[i]); };
  e.set = [acc](MrProt& p, long i, long, const json& j) { acc(p)[i] = fromJson<ValueT>(j); };
  t[name + "[]"] = std::move(e);
}

// The fields of a vector in patient coordinates: "<prefix>.sag", ".cor", ".tra".
template <typename S, typename G, typename P> std::vector<Field<S>> vectorFields(const std::string& name, G g, P p) {
  // Each component becomes a field of its own, although the section reads and writes the vector as
  // a whole.
  std::vector<Field<S>> v;
  const auto component = [&](const char* c, double VectorPat::*m) {
    v.push_back({name + "." + c, Kind::Double, 0, 0, 0,
                 [g, m](const S& s, long) { return json(g(s).*m); },
                 [g, p, m](S& s, long, const json& j) {
                   // Read, change one component, write back: setting "position.sag" leaves cor and
                   // tra as they were.
                   VectorPat x = g(s);
                   x.*m = j.get<double>();
                   p(s, x);
                 },
                 {}});
  };
  component("sag", &VectorPat::dSag);
  component("cor", &VectorPat::dCor);
  component("tra", &VectorPat::dTra);
  return v;
}

// Lets a field list be put together from scalar fields and vector fields in one expression. The
// first operand is taken by value and serves as the result.
template <typename S> std::vector<Field<S>> operator+(std::vector<Field<S>> a, const std::vector<Field<S>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// These codes are the valid indices of the per-signal values, so indexError lists them one by one
// when a path uses another number.
const std::vector<long> kSignals = {SEQ::SIGNAL_NONE, SEQ::SIGNAL_EKG, SEQ::SIGNAL_PULSE, SEQ::SIGNAL_EXT,
                                    SEQ::SIGNAL_RESPIRATION};

Table buildTable() {
  Table t;
  // The top-level fields sit on the protocol itself, so their accessor hands it back unchanged.
  const auto self = [](auto& p) -> auto& { return p; };

  // Top level.
  {
    using S = MrProt;
    addSection<S>(t, "", self, {MRFW_PROT_VALUES(MRFW_ROW_VALUE) MRFW_PROT_GETSET_VALUES(MRFW_ROW_GETSET)});
    // An alias added to the table must also be named in the skip list of protocolToJson, or an
    // export carries the same value under two keys.
    addSection<S>(t, "", self,
                  {scalar<S, double, double>("flipAngle", // alias of flipAngleArray[0], not listed by protocolToJson
                                             [](const S& s) { return s.flipAngle(); },
                                             [](S& s, double v) { s.flipAngle(v); })});
    addSection<S>(t, "", self,
                  vectorFields<S>("scanRegionPos", [](const S& s) { return s.scanRegionPos(); },
                                  [](S& s, const VectorPat& v) { s.scanRegionPos(v); }));
  }
  addStaticArray<long>(t, "te", [](auto& p) -> auto& { return p.te(); });
  addStaticArray<long>(t, "tr", [](auto& p) -> auto& { return p.tr(); });
  addStaticArray<long>(t, "ti", [](auto& p) -> auto& { return p.ti(); });
  addStaticArray<long>(t, "td", [](auto& p) -> auto& { return p.td(); });
  addStaticArray<double>(t, "flipAngleArray", [](auto& p) -> auto& { return p.flipAngleArray(); });
  addStaticArray<long>(t, "flowComp", [](auto& p) -> auto& { return p.flowComp(); });
  addStaticArray<long>(t, "repetitionDelayTime", [](auto& p) -> auto& { return p.repetitionDelayTime(); });
  addStaticArray<double>(t, "userInfo", [](auto& p) -> auto& { return p.userInfo(); });

  // Raw sections: named fields, named arrays, raw bytes.
#define MRFW_RAW_SECTION(Type, path, accessor, FIELDS, ARRAYS)                                     \
  {                                                                                                \
    using S = Type;                                                                                \
    const auto acc = [](auto& p) -> auto& { return p.accessor(); };                                \
    addSection<S>(t, path, acc, {FIELDS ARRAYS});                                                  \
    addRawAccess(t, path, acc, static_cast<long>(S::size()));                                      \
  }
  // A section without arrays leaves the last macro argument empty, and one without named fields
  // the argument before it. Each section also receives its byte@, word@, long@ and double@ rows,
  // limited by its own size.
  MRFW_RAW_SECTION(MrKSpace, "kSpace", kSpace, MRFW_KSPACE_FIELDS(MRFW_ROW_RAW), )
  MRFW_RAW_SECTION(MrFastImaging, "fastImaging", fastImaging, MRFW_FASTIMAGING_FIELDS(MRFW_ROW_RAW), )
  MRFW_RAW_SECTION(MrPreparationPulses, "preparationPulses", preparationPulses,
                   MRFW_PREPARATIONPULSES_FIELDS(MRFW_ROW_RAW), )
  MRFW_RAW_SECTION(CPat, "PAT", PAT, MRFW_PAT_FIELDS(MRFW_ROW_RAW), )
  MRFW_RAW_SECTION(MrGradSpec, "gradSpec", gradSpec, MRFW_GRADSPEC_FIELDS(MRFW_ROW_RAW), )
  MRFW_RAW_SECTION(MrMDS, "MDS", MDS, MRFW_MDS_FIELDS(MRFW_ROW_RAW), MRFW_MDS_ARRAYS(MRFW_ROW_RAW_ARRAY))
  MRFW_RAW_SECTION(MrSorvel, "sorvel", sorvel, MRFW_SORVEL_FIELDS(MRFW_ROW_RAW), )
  MRFW_RAW_SECTION(MrNavigatorParam, "NavigatorParam", NavigatorParam, MRFW_NAVIGATOR_FIELDS(MRFW_ROW_RAW),
                   MRFW_NAVIGATOR_ARRAYS(MRFW_ROW_RAW_ARRAY))
  MRFW_RAW_SECTION(MrAngio, "angio", angio, MRFW_ANGIO_FIELDS(MRFW_ROW_RAW), MRFW_ANGIO_ARRAYS(MRFW_ROW_RAW_ARRAY))
  MRFW_RAW_SECTION(MrWipMemBlock, "wipMemBlock", wipMemBlock, , MRFW_WIPMEMBLOCK_ARRAYS(MRFW_ROW_RAW_ARRAY))
  addRawAccess(t, "data", [](auto& p) -> auto& { return p.data(); }, 32768);
#undef MRFW_RAW_SECTION

  // Transmit and receive.
  {
    using S = MrTXSpec;
    const auto acc = [](auto& p) -> auto& { return p.txSpec(); };
    // The name is read and written through the array element, so the element accessor has to
    // return a reference for the write to reach the protocol.
    addSection<S>(t, "txSpec", acc,
                  {MRFW_TXSPEC_VALUES(MRFW_ROW_VALUE) array<S, const char*, char>(
                      "nucleusInfoArray", 4, [](const S& s, long k) { return s.nucleusInfoArray()[k].nucleus(); },
                      [](S& s, long k, const std::string& v) { s.nucleusInfoArray()[k].nucleus(v); })});
    // Short form of the first transmit nucleus.
    addSection<S>(t, "txSpec", acc,
                  {scalar<S, const char*, char>( // alias of nucleusInfoArray[0], not listed by protocolToJson
                      "nucleus", [](const S& s) { return s.nucleusInfoArray()[0].nucleus(); },
                      [](S& s, const std::string& v) { s.nucleusInfoArray()[0].nucleus(v); })});
  }
  {
    using S = MrRXSpec;
    // The row macros and field helpers refer to S, so each block defines it anew for the section
    // it describes.
    addSection<S>(t, "rxSpec", [](auto& p) -> auto& { return p.rxSpec(); },
                  {scalar<S, long, long>("gain", [](const S& s) { return s.gain(); }, // alias of gainData[0]
                                            [](S& s, long v) { s.gain(v); })});
    addStaticArray<long>(t, "rxSpec.gainData", [](auto& p) -> auto& { return p.rxSpec().gainData(); });
    addStaticArray<long>(t, "rxSpec.effDwellTime", [](auto& p) -> auto& { return p.rxSpec().effDwellTime(); });
    addStaticArray<long>(t, "rxSpec.realDwellTime", [](auto& p) -> auto& { return p.rxSpec().realDwellTime(); });
    addStaticArray<double>(t, "rxSpec.bandWidthPerPixel",
                           [](auto& p) -> auto& { return p.rxSpec().bandWidthPerPixel(); });
  }

  // Physiology: slots by position (slot[0] is the first signal), per-signal values by signal code.
  {
    Entry slot;
    slot.kind = Kind::Slot;
    // There are two slots, addressed from 0 in the path but from 1 in the physiology section:
    // slot[0] is read with signal(1) and method(1).
    slot.indices = [](const MrProt&) { return range(2); };
    slot.get = [](const MrProt& p, long i, long) {
      return json{{"signal", static_cast<long>(p.physiology().signal(i + 1))},
                  {"method", static_cast<long>(p.physiology().method(i + 1))}};
    };
    slot.set = [](MrProt& p, long i, long, const json& j) {
      // Just the members given are written, so an object with "signal" alone keeps the slot's
      // method. checkValue has already ensured that each is a whole number with a named value.
      if (j.contains("signal")) p.physiology().signal(i + 1, j["signal"].get<long>());
      if (j.contains("method")) p.physiology().method(i + 1, j["method"].get<long>());
    };
    t["physiology.slot[]"] = std::move(slot);

    using S = MrPhysiology;
    const auto acc = [](auto& p) -> auto& { return p.physiology(); };
    // The count of 1 for the arrays below is a placeholder that gives their patterns the "[]"; the
    // loop that follows puts in the real indices.
    addSection<S>(t, "physiology", acc,
                  {scalar<S, long, long>("phases", [](const S& s) { return s.phases(); },
                                         [](S& s, long v) { s.phases(v); }),
                   array<S, long, long>("scanWindow", 1, [](const S& s, long k) { return s.scanWindow(k); },
                                        [](S& s, long k, long v) { s.scanWindow(k, v); }),
                   array<S, long, long>("triggerDelay", 1, [](const S& s, long k) { return s.triggerDelay(k); },
                                        [](S& s, long k, long v) { s.triggerDelay(k, v); }),
                   array<S, long, long>("triggerWindow", 1, [](const S& s, long k) { return s.triggerWindow(k); },
                                        [](S& s, long k, long v) { s.triggerWindow(k, v); }),
                   array<S, long, long>("arrhythmiaDetection", 1,
                                        [](const S& s, long k) { return s.arrhythmiaDetection(k); },
                                        [](S& s, long k, long v) { s.arrhythmiaDetection(k, v); }),
                   array<S, long, long>("triggerPulses", 1, [](const S& s, long k) { return s.triggerPulses(k); },
                                        [](S& s, long k, long v) { s.triggerPulses(k, v); })});
    // Must come after addSection, because it changes the entries made there. The names have to
    // match the arrays above exactly: operator[] would otherwise create a new entry that has
    // indices but no getter or setter.
    for (const char* name : {"scanWindow", "triggerDelay", "triggerWindow", "arrhythmiaDetection", "triggerPulses"})
      t[std::string("physiology.") + name + "[]"].indices = [](const MrProt&) { return kSignals; };
  }

  // Slice series and slice groups.
  {
    using S = SliceSeries;
    const auto acc = [](auto& p) -> auto& { return p.sliceSeries(); };
    addSection<S>(t, "sliceSeries", acc,
                  {scalar<S, SEQ::SliceOrderMode, SEQ::SliceOrderMode>(
                      "mode", [](const S& s) { return s.mode(); }, [](S& s, SEQ::SliceOrderMode v) { s.mode(v); })});
    // Resizing keeps a single slice group spanning the whole series.
    Entry size;
    // Built by hand instead of with scalar, since setting the size has a second effect on the
    // slice groups.
    size.kind = Kind::Int;
    size.lo = 0;
    size.hi = 1024;
    size.get = [](const MrProt& p, long, long) { return json(p.sliceSeries().size()); };
    size.set = [](MrProt& p, long, long, const json& j) {
      p.sliceSeries().size(j.get<long>());
      // Uses the size the series has after the call. Resizing to 5 with one group sets its count
      // to 5; with no group or several groups the group list is left alone.
      if (p.sliceGroupList().size() == 1) p.sliceGroupList()[0].count(p.sliceSeries().size());
    };
    t["sliceSeries.size"] = std::move(size);
  }
  {
    using S = Slice;
    // Slices are reached through aAt, and the index has been checked against the current series
    // size in resolve before this accessor runs.
    addList<S>(
        t, "sliceSeries", [](auto& p, long i) -> auto& { return p.sliceSeries().aAt(i); },
        [](const MrProt& p) { return p.sliceSeries().size(); },
        std::vector<Field<S>>{
            scalar<S, double, double>("thickness", [](const S& s) { return s.thickness(); },
                                      [](S& s, double v) { s.thickness(v); }),
            scalar<S, double, double>("readoutFOV", [](const S& s) { return s.readoutFOV(); },
                                      [](S& s, double v) { s.readoutFOV(v); }),
            scalar<S, double, double>("phaseFOV", [](const S& s) { return s.phaseFOV(); },
                                      [](S& s, double v) { s.phaseFOV(v); }),
            scalar<S, double, double>("inPlaneRotation", [](const S& s) { return s.inPlaneRotation(); },
                                      [](S& s, double v) { s.inPlaneRotation(v); })} +
            vectorFields<S>("position", [](const S& s) { return s.position(); },
                            [](S& s, const VectorPat& v) { s.position(v); }) +
            vectorFields<S>("normal", [](const S& s) { return s.normal(); },
                            [](S& s, const VectorPat& v) { s.normal(v); }));
  }
  {
    using S = MrProtSliceGroupList;
    addSection<S>(t, "sliceGroupList", [](auto& p) -> auto& { return p.sliceGroupList(); },
                  {scalar<S, long, long>("size", [](const S& s) { return s.size(); }, [](S& s, long v) { s.size(v); })});
    // scalar gave this entry the full range of long. The bounds are narrowed afterwards, so a huge
    // size is refused by checkValue before the list is asked to grow.
    t["sliceGroupList.size"].lo = 0;
    t["sliceGroupList.size"].hi = 1024;
  }
  {
    using S = MrProtSliceGroup;
    // The number of groups comes from the protocol, so "sliceGroupList.size" has to be applied
    // before the keys of new groups resolve.
    addList<S>(t, "sliceGroupList", [](auto& p, long i) -> auto& { return p.sliceGroupList()[i]; },
               [](const MrProt& p) { return p.sliceGroupList().size(); },
               {MRFW_SLICEGROUP_VALUES(MRFW_ROW_VALUE)});
  }

  // Coils, saturation bands, tagging, adjustment, filters.
  {
    using S = MrCoilElement;
    // The element count is a constant of the coil selection, so these indices do not depend on the
    // protocol. rxChannel is read as long but checked against the 16-bit range it is stored in.
    addList<S>(t, "coilInfo", [](auto& p, long i) -> auto& { return p.coilInfo()[i]; },
               [](const MrProt&) { return MrCoilSelect::kElements; },
               {scalar<S, const char*, char>("CoilElementID", [](const S& s) { return s.CoilElementID(); },
                                             [](S& s, const std::string& v) { s.CoilElementID(v); }),
                scalar<S, bool, bool>("selected", [](const S& s) { return s.selected(); },
                                      [](S& s, bool v) { s.selected(v); }),
                scalar<S, long, uint16_t>("rxChannel", [](const S& s) { return s.rxChannel(); },
                                          [](S& s, long v) { s.rxChannel(v); })});
  }
  {
    using S = MrSatList;
    addSection<S>(t, "satList", [](auto& p) -> auto& { return p.satList(); },
                  {scalar<S, long, long>("size", [](const S& s) { return s.size(); }, [](S& s, long v) { s.size(v); })});
    // Narrowed in the same way as the slice groups; the upper bound is the capacity of the list
    // type.
    t["satList.size"].lo = 0;
    t["satList.size"].hi = MrSatList::kMaxRegions;
  }
  {
    using S = MrSatRegion;
    addList<S>(t, "satList", [](auto& p, long i) -> auto& { return p.satList()[i]; },
               [](const MrProt& p) { return p.satList().size(); },
               std::vector<Field<S>>{scalar<S, double, double>("thickness", [](const S& s) { return s.thickness(); },
                                                              [](S& s, double v) { s.thickness(v); }),
                                     scalar<S, bool, bool>("quick", [](const S& s) { return s.quick(); },
                                                          [](S& s, bool v) { s.quick(v); })} +
                   vectorFields<S>("position", [](const S& s) { return s.position(); },
                                   [](S& s, const VectorPat& v) { s.position(v); }) +
                   vectorFields<S>("normal", [](const S& s) { return s.normal(); },
                                   [](S& s, const VectorPat& v) { s.normal(v); }));
  }
  {
    using S = MrTSat;
    addSection<S>(t, "tSat", [](auto& p) -> auto& { return p.tSat(); }, {MRFW_TSAT_VALUES(MRFW_ROW_VALUE)});
  }
  {
    using S = MrTag;
    // Both tags have the same type and field list and differ in prefix and accessor alone.
    addSection<S>(t, "lineTag", [](auto& p) -> auto& { return p.lineTag(); }, {MRFW_TAG_VALUES(MRFW_ROW_VALUE)});
    addSection<S>(t, "gridTag", [](auto& p) -> auto& { return p.gridTag(); }, {MRFW_TAG_VALUES(MRFW_ROW_VALUE)});
  }
  {
    using S = MrAdjustment;
    addSection<S>(t, "adjustment", [](auto& p) -> auto& { return p.adjustment(); },
                  {MRFW_ADJUSTMENT_VALUES(MRFW_ROW_VALUE)});
  }
  {
    using S = MrFilter;
    // The filters of this type share one field list. The normalize filter below has a type and
    // block of its own because of its additional switch.
    addSection<S>(t, "preScanNormalizeFilter", [](auto& p) -> auto& { return p.preScanNormalizeFilter(); },
                  {MRFW_FILTER_VALUES(MRFW_ROW_VALUE)});
    addSection<S>(t, "BiFiCFilter", [](auto& p) -> auto& { return p.BiFiCFilter(); }, {MRFW_FILTER_VALUES(MRFW_ROW_VALUE)});
    addSection<S>(t, "distortionCorrFilter", [](auto& p) -> auto& { return p.distortionCorrFilter(); },
                  {MRFW_FILTER_VALUES(MRFW_ROW_VALUE)});
    addSection<S>(t, "ellipticalFilter", [](auto& p) -> auto& { return p.ellipticalFilter(); },
                  {MRFW_FILTER_VALUES(MRFW_ROW_VALUE)});
    addSection<S>(t, "rawFilter", [](auto& p) -> auto& { return p.rawFilter(); }, {MRFW_FILTER_VALUES(MRFW_ROW_VALUE)});
    addSection<S>(t, "imageFilter", [](auto& p) -> auto& { return p.imageFilter(); }, {MRFW_FILTER_VALUES(MRFW_ROW_VALUE)});
  }
  {
    using S = MrNormalizeFilter;
    addSection<S>(t, "normalizeFilter", [](auto& p) -> auto& { return p.normalizeFilter(); },
                  {MRFW_FILTER_VALUES(MRFW_ROW_VALUE) scalar<S, bool, bool>(
                      "saveUnfiltered", [](const S& s) { return s.saveUnfiltered(); },
                      [](S& s, bool v) { s.saveUnfiltered(v); })});
  }
  return t;
}

const Table& table() {
  // A function-local static is initialized on the first call, and the language makes that
  // initialization thread-safe. Callers get a const reference and can keep pointers to entries for
  // the life of the program.
  static const Table t = buildTable();
  return t;
}

// Parses "a.b[3].c" or "MDS.long@360"; false for a malformed path.
bool parsePath(const std::string& path, ParsedPath& out) {
  // Clears the result first, so a ParsedPath can be used again without carrying over an old index
  // or offset.
  out = {};
  size_t i = 0;
  // Reads a number at i and moves i past it on success; on failure i stays where it was.
  const auto number = [&](long& v) {
    size_t j = i;
    // A minus sign is let through so that "te[-1]" is answered with the valid index range and not
    // with "unknown key".
    if (j < path.size() && path[j] == '-') ++j;
    const size_t digits = j;
    while (j < path.size() && std::isdigit(static_cast<unsigned char>(path[j]))) ++j;
    // Refuses a missing number, as in "te[]", and texts of more than twelve characters with the
    // sign, which bounds what std::stol is given.
    if (j == digits || j - i > 12) return false;
    v = std::stol(path.substr(i, j - i));
    i = j;
    return true;
  };
  while (i < path.size()) {
    const char c = path[i];
    if (c == '[') {
      // A path holds one index at most, and it cannot come after an offset.
      if (out.hasIndex || out.hasOffset) return false;
      ++i;
      if (!number(out.index) || i >= path.size() || path[i] != ']') return false;
      ++i;
      out.hasIndex = true;
      out.pattern += "[]";
    } else if (c == '@') {
      if (out.hasOffset) return false;
      ++i;
      // The offset has to end the path, so "MDS.long@360x" is malformed.
      if (!number(out.offset) || i != path.size()) return false;
      out.hasOffset = true;
      out.pattern += '@';
    } else {
      // Other characters are copied without a check; a stray one simply makes a pattern that the
      // table does not contain.
      out.pattern += c;
      ++i;
    }
  }
  return !out.pattern.empty();
}

std::string keyError(const std::string& path, const std::string& why) { return "key '" + echoText(path) + "': " + why; }

// Why `index` is not one of `valid`.
std::string indexError(long index, const std::vector<long>& valid) {
  // Three forms of answer: an empty list, a gapless range from 0 and a set of codes. With two
  // elements, index 2 gives "index 2 out of range 0..1".
  const std::string head = "index " + std::to_string(index) + " ";
  if (valid.empty()) return head + "out of range (no elements)";
  if (valid == range(static_cast<long>(valid.size()))) return head + "out of range 0.." + std::to_string(valid.size() - 1);
  std::string list;
  for (long x : valid) list += (list.empty() ? "" : ", ") + std::to_string(x);
  return head + "not one of " + list;
}

// True when some table pattern starts with `prefix` (a group of keys, for nested objects).
bool isGroup(const std::string& pattern) {
  // The map is sorted, so if any key starts with the prefix, the first key not less than the
  // prefix does. One comparison is enough.
  const auto it = table().lower_bound(pattern);
  return it != table().end() && it->first.compare(0, pattern.size(), pattern) == 0;
}

// Finds the entry of a path and checks its index and offset.
const Entry* resolve(const MrProt& prot, const std::string& path, ParsedPath& pp, std::string& err) {
  if (!parsePath(path, pp)) {
    err = keyError(path, "unknown key");
    return nullptr;
  }
  const auto it = table().find(pp.pattern);
  if (it == table().end()) {
    // Looks for near misses to give a more useful reason: "te" exists as "te[]" and needs an
    // index, and "kSpace" has a byte@ row below it and needs an offset.
    if (table().count(pp.pattern + "[]")) err = keyError(path, "index required");
    else if (isGroup(pp.pattern + ".byte@")) err = keyError(path, "offset required");
    else err = keyError(path, "unknown key");
    return nullptr;
  }
  const Entry& e = it->second;
  if (pp.hasIndex) {
    // Validity is judged against the protocol passed in, so the same path may resolve for one
    // protocol and fail for another with a shorter list.
    const std::vector<long> valid = e.indices(prot);
    if (std::find(valid.begin(), valid.end(), pp.index) == valid.end()) {
      err = keyError(path, indexError(pp.index, valid));
      return nullptr;
    }
  }
  // The whole value must lie inside the section. For long@ in the 32768 bytes of "data" the
  // highest offset is 32764.
  if (pp.hasOffset && !mrfw::rawFits(pp.offset, static_cast<size_t>(e.rawSize), static_cast<size_t>(e.sectionSize))) {
    err = keyError(path, "offset " + std::to_string(pp.offset) + " out of range 0.." +
                             std::to_string(e.sectionSize - e.rawSize));
    return nullptr;
  }
  return &e;
}

// A malformed path is returned as it is. It then matches no table row, stays a leaf in flatten and
// is reported when it is set.
std::string patternOf(const std::string& path) {
  ParsedPath pp;
  return parsePath(path, pp) ? pp.pattern : path;
}

// Flattens nested objects and arrays into (path, value) leaves; false (with the path in `err`)
// when the nesting is deeper than any protocol path.
bool flatten(const std::string& path, const json& v, std::vector<std::pair<std::string, json>>& out,
             std::string& err, int depth = 0) {
  // Bounds the recursion, so deeply nested input ends in an error message and not in an exhausted
  // stack.
  if (depth > kMaxJsonDepth) {
    err = keyError(path, "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    return false;
  }
  const std::string pattern = patternOf(path);
  const bool leaf = table().count(pattern) != 0;
  // A slot is the one leaf whose value is itself an object, so it is kept whole. Other objects are
  // descended into: {"kSpace": {"phaseResolution": 1}} gives the path "kSpace.phaseResolution".
  if (v.is_object() && !(leaf && table().at(pattern).kind == Kind::Slot)) {
    for (const auto& [k, sub] : v.items())
      if (!flatten(path.empty() ? k : path + "." + k, sub, out, err, depth + 1)) return false;
  } else if (v.is_array() && !leaf && isGroup(pattern + "[]")) {
    // Elements get their position as index, so {"te": [100, 200]} gives te[0] = 100 and te[1] =
    // 200. Shorter arrays leave the remaining elements untouched.
    for (size_t i = 0; i < v.size(); ++i)
      if (!flatten(path + "[" + std::to_string(i) + "]", v[i], out, err, depth + 1)) return false;
  } else {
    // Anything else is passed on unjudged, including arrays where no list is known;
    // setProtocolPath then gives the reason for refusing it.
    out.emplace_back(path, v);
  }
  return true;
}

// The length test has to come first, because the subtraction would wrap around for a tail longer
// than the text.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

namespace {

// The coded fields of the raw section a raw path writes into, each with its stored value (read as
// the stored integer, never as the enumeration).
std::vector<std::pair<std::string, json>> codedFieldsOf(const MrProt& prot, const std::string& rawPattern) {
  // Keeps the dot: "kSpace.long@" gives "kSpace.", so another section whose name merely begins the
  // same way is not taken in.
  const std::string section = rawPattern.substr(0, rawPattern.rfind('.') + 1);
  std::vector<std::pair<std::string, json>> out;
  for (auto it = table().lower_bound(section); it != table().end() && it->first.compare(0, section.size(), section) == 0;
       ++it) {
    const Entry& f = it->second;
    // Skips fields without named values and fields whose place in the section is unknown; neither
    // can be judged after a raw write.
    if (f.names.empty() || f.storedAt < 0) continue;
    const char* raw = f.storedBytes == 1 ? "byte@" : f.storedBytes == 2 ? "word@" : f.storedBytes == 4 ? "long@" : nullptr;
    if (raw == nullptr) continue;
    // Reads through the section's own raw row of matching width, so a code without an enumerator
    // arrives here as a plain integer.
    const Entry& reader = table().at(section + raw);
    if (!f.indices) {
      out.emplace_back(it->first, reader.get(prot, 0, f.storedAt));
      continue;
    }
    const std::string head = it->first.substr(0, it->first.find("[]"));
    // For a field stored at offset 40 with a stride of 4, element 2 would be read at 40 + 2 x 4 =
    // 48.
    for (long i : f.indices(prot))
      out.emplace_back(head + "[" + std::to_string(i) + "]", reader.get(prot, 0, f.storedAt + i * f.storedStride));
  }
  return out;
}

} // namespace

bool setProtocolPath(MrProt& prot, const std::string& path, const json& value, std::string& err) {
  ParsedPath pp;
  // Path, index and offset are settled before the value is looked at, so the messages name an
  // unknown key first. On failure the protocol has not been touched.
  const Entry* e = resolve(prot, path, pp, err);
  if (!e) return false;
  if (const std::string why = checkValue(value, e->kind, e->lo, e->hi, e->names); !why.empty()) {
    err = keyError(path, why);
    return false;
  }
  // Named fields have passed their own check and need nothing further; the rest of the function
  // deals with raw writes.
  if (e->rawSize == 0) {
    e->set(prot, pp.index, pp.offset, value);
    return true;
  }
  // Raw bytes may overlay a coded field: a write that leaves one of them without a named value is
  // undone and refused, so that no reader of the field meets a value outside its enumeration.
  const auto before = codedFieldsOf(prot, pp.pattern);
  const json old = e->get(prot, pp.index, pp.offset);
  e->set(prot, pp.index, pp.offset, value);
  const auto after = codedFieldsOf(prot, pp.pattern);
  for (size_t k = 0; k < after.size() && k < before.size(); ++k) {
    // Fields the write did not change are not judged. A protocol that already holds an unnamed
    // code can thus still be edited elsewhere.
    if (after[k].second == before[k].second) continue;
    ParsedPath fp;
    // The snapshot names carry an element index, so they are parsed again to find the table row
    // with the names.
    parsePath(after[k].first, fp);
    const Entry& f = table().at(fp.pattern);
    if (!checkValue(after[k].second, f.kind, f.lo, f.hi, f.names).empty()) {
      // Writing the old value back through the same raw row restores all the bytes this write
      // covered.
      e->set(prot, pp.index, pp.offset, old);
      err = keyError(path, "would make " + after[k].first + " " + echoText(after[k].second.dump()) +
                               ", which is not one of " + listNames(f.names));
      return false;
    }
  }
  return true;
}

std::vector<ProtocolKey> protocolFileKeys() {
  std::vector<ProtocolKey> keys;
  // A default protocol supplies the list lengths, since the listing describes the keys and not a
  // particular protocol.
  const MrProt neutral;
  for (const auto& [pattern, e] : table()) {
    ProtocolKey k;
    k.path = pattern;
    // Raw rows are finished here: "kSpace.long@" becomes "kSpace.long@N", and the type text gives
    // the width and the section size.
    if (!k.path.empty() && k.path.back() == '@') {
      k.path += "N";
      k.type = std::string(kindName(e.kind)) + ", " + std::to_string(e.rawSize) + " raw bytes at offset N of " +
               std::to_string(e.sectionSize);
      keys.push_back(std::move(k));
      continue;
    }
    // Searching on from the same position is enough, because the inserted "[i]" does not contain
    // "[]".
    for (std::size_t at = k.path.find("[]"); at != std::string::npos; at = k.path.find("[]", at)) {
      k.path.replace(at, 2, "[i]");
    }
    k.type = kindName(e.kind);
    if (e.kind == Kind::Int) {
      if (e.lo == std::numeric_limits<long long>::min() && e.hi == std::numeric_limits<long long>::max()) {
        // a 64-bit value: no range worth listing
      } else if (e.lo == std::numeric_limits<int32_t>::min() && e.hi == std::numeric_limits<int32_t>::max()) {
        // Coded fields also land here, as rangeOf gives enumerations the 32-bit range.
        k.type += " (32 bits)";
      } else {
        char range[64];
        std::snprintf(range, sizeof range, " %lld..%lld", e.lo, e.hi);
        k.type += range;
      }
    }
    if (e.indices) {
      const std::vector<long> idx = e.indices(neutral);
      // An empty list counts as consecutive, so a list without elements in the default protocol is
      // described in words and not as a set of codes.
      bool consecutive = true;
      for (std::size_t i = 0; i < idx.size(); ++i) consecutive = consecutive && idx[i] == static_cast<long>(i);
      if (consecutive) {
        k.indices = idx.empty() ? "per element of the list" : "i < " + std::to_string(idx.size());
      } else {
        for (long i : idx) k.indices += (k.indices.empty() ? "i in " : ", ") + std::to_string(i);
      }
      // For records of a list the length of the default protocol would mislead, so the text
      // replaces any count set above.
      if (pattern.find("[].") != std::string::npos && consecutive) k.indices = "one per element of the list";
    }
    keys.push_back(std::move(k));
  }
  return keys;
}

// The output is assigned on success alone; after a failure it keeps its former value and err holds
// the reason.
bool getProtocolPath(const MrProt& prot, const std::string& path, json& out, std::string& err) {
  ParsedPath pp;
  const Entry* e = resolve(prot, path, pp, err);
  if (!e) return false;
  out = e->get(prot, pp.index, pp.offset);
  return true;
}

bool applyProtocolJson(MrProt& prot, const json& obj, const std::string& source, std::string& err) {
  if (!obj.is_object()) {
    err = source + ": not a JSON object";
    return false;
  }
  std::vector<std::pair<std::string, json>> leaves;
  // Starts with an empty path, which makes the top-level member names the beginning of each path.
  if (std::string why; !flatten("", obj, leaves, why)) {
    err = source + ": " + why;
    return false;
  }
  // One value per field: the same path in dotted and nested form is given twice.
  {
    // Compares the flattened paths, so "te[0]" next to a "te" array is found as well as a dotted
    // key next to its nested form.
    std::set<std::string> seen;
    for (const auto& leaf : leaves) {
      if (!seen.insert(leaf.first).second) {
        err = source + ": " + keyError(leaf.first, "given twice");
        return false;
      }
    }
  }
  // Sizes first, so that element keys of a resized list apply whatever their order.
  std::stable_partition(leaves.begin(), leaves.end(), [](const auto& l) { return endsWith(l.first, ".size"); });
  // All values go to a copy, which also carries the new sizes: with "satList.size" 2 applied
  // first, "satList[1].thickness" resolves. The first refused value ends the call with the
  // caller's protocol unchanged.
  MrProt copy = prot;
  for (const auto& [path, value] : leaves) {
    std::string why;
    if (!setProtocolPath(copy, path, value, why)) {
      err = source + ": " + why;
      return false;
    }
  }
  prot = std::move(copy);
  return true;
}

bool applyProtocolFile(MrProt& prot, const std::string& file, std::string& err) {
  json obj;
  // The second step runs just when the file could be read. The file name is passed as source, so
  // messages about single keys name the file too.
  return readJsonFile(file, obj, err) && applyProtocolJson(prot, obj, file, err);
}

// Produces a flat object with dotted keys in a form that applyProtocolJson can take back.
json protocolToJson(const MrProt& prot) {
  json out = json::object();
  for (const auto& [pattern, e] : table()) {
    if (e.rawSize > 0 || pattern == "txSpec.nucleus" || pattern == "rxSpec.gain" || pattern == "flipAngle")
      continue; // raw bytes and aliases
    if (!e.indices) {
      out[pattern] = e.get(prot, 0, 0);
      continue;
    }
    const std::vector<long> valid = e.indices(prot);
    const size_t open = pattern.find("[]");
    const std::string head = pattern.substr(0, open), tail = pattern.substr(open + 2);
    // A JSON array carries positions and nothing else, so it suits indices that run from 0 without
    // gaps. Values indexed by signal code and fields of list records are written as separate keys.
    const bool plainArray = tail.empty() && valid == range(static_cast<long>(valid.size()));
    if (plainArray) {
      json a = json::array();
      for (long i : valid) a.push_back(e.get(prot, i, 0));
      out[head] = std::move(a);
    } else {
      // Puts the index back where the pattern had "[]": "sliceSeries[].thickness" becomes
      // "sliceSeries[0].thickness" for the first slice.
      for (long i : valid) out[head + "[" + std::to_string(i) + "]" + tail] = e.get(prot, i, 0);
    }
  }
  return out;
}

} // namespace mrfw::tools

namespace mrfw::tools {

void writeProtocolFile(std::ostream& os, const MrProt& prot) {
  const json all = protocolToJson(prot);
  // The marker key is written ahead of the fields, and its comma depends on whether any field
  // follows, so the text stays valid JSON in both cases.
  os << "{\n  " << json(kSavedProtocolKey).dump() << ": true" << (all.empty() ? "\n" : ",\n");
  std::size_t n = 0;
  // Written by hand so that each key takes one line with its whole value, arrays included; an
  // indented dump would spread arrays over many lines. The counter leaves out the comma after the
  // last key.
  for (const auto& [key, value] : all.items()) {
    os << "  " << json(key).dump() << ": " << value.dump() << (++n < all.size() ? ",\n" : "\n");
  }
  os << "}\n";
}

} // namespace mrfw::tools
