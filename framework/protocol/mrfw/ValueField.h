#pragma once
// Plain (not raw) protocol fields: a private member with a getter `name()` and a setter
// `name(value)`. Sections list their fields once as an X-macro `MRFW_<SECTION>_VALUES(F)` with rows
//   F(ValueT, name, default)
// expanded once with MRFW_VALUE_ACCESS (public part) and once with MRFW_VALUE_MEMBER (private part);
// the protocol file reader builds its path table from the same list.
#include "protocol/mrfw/RawField.h"

#define MRFW_VALUE_ACCESS(ValueT, name, def)                                                       \
  ValueT name() const { return m_##name; }                                                         \
  void name(mrfw::SetArg<ValueT> v) { m_##name = static_cast<ValueT>(v); }

#define MRFW_VALUE_MEMBER(ValueT, name, def) ValueT m_##name = static_cast<ValueT>(def);
