// Each suite of the network tests is one CTest test (netns-run runs the
// program once per suite). A suite in which a test skipped, and none
// failed, ends with 77 so that CTest lists it as skipped rather than
// passed; the program's output says which tests ran and why the others
// did not.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class SkipStatus : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& unit) override {
        if (unit.skipped_test_count() > 0 && unit.failed_test_count() == 0 && unit.Passed()) {
            std::fflush(nullptr);
            std::_Exit(77);
        }
    }
};

const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new SkipStatus);
    return true;
}();

}  // namespace
