// Test main: every test starts from the stand-in's defaults (mrfw::resetForTest before each test).
#include "common/Context.h"

#include <gtest/gtest.h>

namespace {
class ResetListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { mrfw::resetForTest(); }
};
} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetListener);
  return RUN_ALL_TESTS();
}
