#pragma once
// The limits a sequence declared in Init, applied to a loaded protocol: each protocol field a
// declared limit fills (mrfw::LimitTable) must lie within the declared minimum and maximum, or be
// one of the declared options. The host driver refuses a protocol that does not (a user may pass
// it on to see what the sequence makes of it).
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"

#include <string>
#include <vector>

namespace mrfw::tools {

// One line per value outside its limit: "<path> = <value> is outside <min>..<max> (<setter>)" or
// "<path> = <value> is not one of <options> (<setter>)". Empty when every value fits. The latest
// declaration of a limit holds; array limits apply to the elements they were declared for (those
// that follow the contrasts only up to the protocol's contrasts), a slice limit to every slice.
std::vector<std::string> valuesOutsideLimits(const SeqLim& lim, const MrProt& prot);

// Protocol values no sequence limit covers that lie outside the range a measurement can take
// (saturation band thickness, dwell times, trigger delays and windows, the inversion time, the
// time to the k-space centre, the contrasts, the phase and slice resolution, the dynamic
// angiography's central region and sampling density): "<path> = <value> is outside <min>..<max> <unit>", one line each. The drivers refuse
// them whatever the limit check is set to, since sequences compute with them unchecked.
std::vector<std::string> valuesOutsidePhysicalRange(const MrProt& prot);

} // namespace mrfw::tools
