/*
 * Checks the session kind text against small trees of empty files. The fixture points the system
 * root at a temporary folder, and the test rebuilds that folder for each row before asking for the
 * text.
 */
#include "features/device/session_kind.h"

#include <gtest/gtest.h>

#include "machinery/system_root.h"
#include "orvell_testing/files.h"

namespace {

namespace fs = std::filesystem;
namespace dv = velmar_launcher::features::device;
using orvell_testing::put;

// The system's files under a folder of the test's own.
class SystemTree : public testing::Test {
protected:
    // Declared before `system`, whose initializer uses it; members are destroyed in reverse order,
    // so the scope ends before the folder goes.
    orvell_testing::TempDir d;
    velmar_launcher::machinery::testing::SystemRootScope system{d / "sys"};
};

TEST_F(SystemTree, TheSessionKind) {
    struct Case {
        std::vector<const char*> present;
        std::optional<std::uint64_t> build;
        std::string kind;
    };
    for (const Case& c : {
             Case{{}, std::nullopt, "Temporary session"},
             Case{{}, 412, "Temporary session \u00B7 Build 412"},
             Case{{"etc/systemd/system/orvell.service", "run/orvell-package-trial"},
                  7,
                  "Temporary trial \u00B7 Build 7"},
             Case{{"run/systemd/system/orvell.service"}, std::nullopt, "Temporary trial"},
             Case{{"run/systemd/system/orvell.service", "usr/lib/systemd/system/orvell.service"},
                  std::nullopt,
                  "Installed"},
             Case{{"etc/systemd/system/orvell.service"}, std::nullopt, "Installed"},
         }) {
        // Clears the previous row's files, which could otherwise decide this row's kind.
        fs::remove_all(d / "sys");
        // The paths have no leading slash, since joining an absolute path would replace the folder
        // before it.
        for (const char* p : c.present) put(d / "sys" / p, "");
        EXPECT_EQ(dv::session_kind_text(c.build), c.kind);
    }
}

}  // namespace
