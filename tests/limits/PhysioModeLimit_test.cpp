/*
 * Checks which physiological modes a limit accepts once a sequence has declared its quadruples of
 * two signal and method pairs. A helper builds a limit from a list of quadruples, and small
 * accessor functions keep one such limit per declaration set. A table test asks them for concrete
 * modes, where the declared signal is a bit mask and the method must match exactly. A second test
 * reads the stored quadruples back to pin their order and uniqueness.
 */
#include "limits/PhysioModeLimit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Mode = PhysioModeLimit::Mode;

PhysioModeLimit declared(const std::vector<Mode>& modes) {
  PhysioModeLimit l;
  for (const Mode& m : modes)
    l.add(m[0], m[1], m[2], m[3]);
  return l;
}

// The declarations of the sequences: none, triggering on the ECG, pulse or external signal,
// respiratory triggering and gating, and retrospective gating on the three cardiac signals.
const PhysioModeLimit& kesp() {
  // The first number is a mask of signal bits: 14 is 2 + 4 + 8, so one quadruple covers three
  // signals, while signal 16 needs a quadruple of its own.
  static const PhysioModeLimit l = declared({{1, 1, 1, 1}, {14, 2, 1, 1}, {16, 2, 1, 1}});
  return l;
}
const PhysioModeLimit& quendo() {
  static const PhysioModeLimit l = declared({{1, 1, 1, 1}, {14, 2, 1, 1}});
  return l;
}
const PhysioModeLimit& marlo() {
  static const PhysioModeLimit l = declared({{14, 2, 1, 1}, {16, 2, 1, 1}});
  return l;
}
const PhysioModeLimit& drumel() {
  static const PhysioModeLimit l = declared({{14, 8, 1, 1}});
  return l;
}
const PhysioModeLimit& ulmrikGated() {
  // Method 4 is declared with signal 16 alone. A mode has to match within one quadruple, so {2, 4,
  // 1, 1} stays refused although signal 2 and method 4 both occur in the list.
  static const PhysioModeLimit l = declared({{1, 1, 1, 1}, {14, 2, 1, 1}, {16, 2, 1, 1}, {16, 4, 1, 1}});
  return l;
}

TEST(PhysioModeLimit, AConcreteModeIsAllowedByTheSignalBitsOfADeclaredQuadruple) {
  struct Case {
    const char* name;
    // A reference, not a copy. The accessors return statics that outlive the table, and the
    // PhysioModeLimit{} temporaries of the last two rows live as long as the array, because brace
    // initialisation binds them directly to this member.
    const PhysioModeLimit& limit;
    Mode mode;
    bool allowed;
  } cases[] = {
      {"none", kesp(), {1, 1, 1, 1}, true},
      {"ECG triggering", kesp(), {2, 2, 1, 1}, true},
      {"pulse triggering", kesp(), {4, 2, 1, 1}, true},
      {"external triggering", kesp(), {8, 2, 1, 1}, true},
      {"respiratory triggering", kesp(), {16, 2, 1, 1}, true},
      {"ECG gating: another method", kesp(), {2, 4, 1, 1}, false},
      {"ECG retrospective gating: another method", kesp(), {2, 8, 1, 1}, false},
      {"respiratory gating undeclared", kesp(), {16, 4, 1, 1}, false},
      {"a second slot the declaration leaves at none", kesp(), {2, 2, 16, 2}, false},
      {"a second slot with its signal alone", kesp(), {2, 2, 2, 1}, false},
      {"triggering with no signal", kesp(), {1, 2, 1, 1}, false},
      {"the mask itself is not a concrete mode", kesp(), {14, 2, 1, 1}, false},
      {"two signals at once", kesp(), {6, 2, 1, 1}, false},
      {"signal code 0", kesp(), {0, 2, 1, 1}, false},
      {"a negative signal code", kesp(), {-2, 2, 1, 1}, false},
      {"a single bit outside the mask", kesp(), {32, 2, 1, 1}, false},
      {"quendo: ECG triggering", quendo(), {2, 2, 1, 1}, true},
      {"quendo: respiratory triggering", quendo(), {16, 2, 1, 1}, false},
      {"marlo: none, though not declared", marlo(), {1, 1, 1, 1}, true},
      {"marlo: external triggering", marlo(), {8, 2, 1, 1}, true},
      {"drumel: ECG retrospective gating", drumel(), {2, 8, 1, 1}, true},
      {"drumel: pulse retrospective gating", drumel(), {4, 8, 1, 1}, true},
      {"drumel: external retrospective gating", drumel(), {8, 8, 1, 1}, true},
      {"drumel: respiratory retrospective gating", drumel(), {16, 8, 1, 1}, false},
      {"drumel: ECG triggering", drumel(), {2, 2, 1, 1}, false},
      {"drumel: none, though not declared", drumel(), {1, 1, 1, 1}, true},
      {"drumel: no method with a signal is not none", drumel(), {2, 1, 1, 1}, false},
      {"ulmrik: respiratory gating", ulmrikGated(), {16, 4, 1, 1}, true},
      {"ulmrik: ECG gating", ulmrikGated(), {2, 4, 1, 1}, false},
      {"nothing declared: none", PhysioModeLimit{}, {1, 1, 1, 1}, true},
      {"nothing declared: ECG triggering", PhysioModeLimit{}, {2, 2, 1, 1}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.limit.isAllowed(c.mode[0], c.mode[1], c.mode[2], c.mode[3]), c.allowed) << c.name;
  }
}

// The third add repeats the first and is dropped, so the earlier position counts; 14 standing
// before 1 shows that the list is not sorted.
TEST(PhysioModeLimit, KeepsTheDeclaredQuadruplesOnceInTheirOrder) {
  PhysioModeLimit l;
  l.add(14, 2, 1, 1);
  l.add(1, 1, 1, 1);
  l.add(14, 2, 1, 1);
  // Overlapping but not equal: kept, it is a declaration of its own.
  l.add(2, 2, 1, 1);
  EXPECT_EQ(l.getModes(), (std::vector<Mode>{{14, 2, 1, 1}, {1, 1, 1, 1}, {2, 2, 1, 1}}));
}

} // namespace
