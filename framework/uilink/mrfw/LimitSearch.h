#pragma once
#ifdef SEQ_REALTIME
#error "protocol-card links exist only in the host build"
#endif
// The host's search for the allowed values of a time parameter (TE, TR, TI): a copy of the
// protocol is prepared in the binary-search context with candidate values of the parameter, on its
// declared grid lo + k x inc (lo <= value <= hi), and the interval of values that prepare is found
// by bisection at both ends.
//
// The interval is the one that holds the protocol's current value when that value prepares;
// otherwise the first value that prepares stands for it: outward from the current value in
// doubling steps (1, 2, 4, ... grid steps above and below in turn), then a coarse-to-fine sweep of
// the grid (the midpoint, then the quarter points, ..., 15 candidates), then the two ends. Values beyond the first
// failing value on either side are not tried: a parameter whose allowed values are not one
// interval gets the interval around its anchor. The search costs 1 + 2 x log2(grid size)
// preparations, and up to 2 x log2(grid size) + 17 more when the current value does not prepare. The sequence's export record is kept as it
// was, and the protocol itself is prepared again at the end, so the sequence holds the state of the
// protocol on the card, not of the last candidate.
//
// The last eight searches are kept: the same parameter (key) of the same sequence, in the same
// call context, on a protocol that differs at most in the parameter itself, gives the kept interval
// without preparing (a solver that moves TR step by step asks for TR's limits at every step).
#include <functional>
#include <string>

class MrProt;
class Sequence;

namespace mrfw::ui {

struct SearchedInterval {
  bool found = false; // some value prepares
  long first = 0;     // the smallest and the largest value that prepare (protocol units)
  long last = 0;
  long preparations = 0;
};

struct SearchGrid {
  long lo = 0;
  long hi = 0;
  long inc = 1;
};

// Writes a candidate value (protocol units) into the copy of the protocol.
using CandidateSetter = std::function<void(MrProt&, long value)>;

// `current` is the parameter's value in rProt; `key` names the parameter and element ("te.0"). No
// grid (inc < 1 or hi < lo): nothing found, no preparation.
SearchedInterval searchPreparedInterval(Sequence& rSequence, const MrProt& rProt, const SearchGrid& grid,
                                        long current, const CandidateSetter& set, const std::string& key);
// Forgets the kept searches (the stand-in's reset does it before each test).
void clearLimitSearchCache();

// Runs each preparation of a search: the host driver's guard keeps the lines a sequence writes to
// standard output there off its report, as it keeps their traces. Without a guard (the default,
// and after the stand-in's reset) the preparations run as they are.
using SearchGuard = std::function<void(const std::function<void()>& prepare)>;
void setSearchGuard(SearchGuard guard);

} // namespace mrfw::ui
