// Apps opened from the loop on a reMarkable 2 testbed (an app in front
// watches the testbed's keys): the notices of each outcome, the environment
// an app is given, a program that will not start, and the file manager's
// request to open a book, taken, refused outside Books.
#include "power_actions_fixture.h"

#include "orvell_testbed/testbed.h"
#include "orvell_testing/env.h"

namespace {

namespace ss = velmar_launcher::slate_session;
namespace mod = velmar_launcher::modules;
namespace fs = std::filesystem;

// The testbed is up before the session is made.
struct Bed {
    Bed() : tb(std::make_unique<orvell_testbed::Testbed>("remarkable2")) {}
    // The stand-in apps' variables, in the environment before the testbed's
    // thread runs, empty (their defaults); a test replaces them in place.
    orvell_testing::ScopedEnv app_exit{"APP_EXIT", ""};
    orvell_testing::ScopedEnv ask_path{"ASK_PATH", ""};
    // And the session fixture's and the stand-in reader's, which the power
    // actions' fixture names once the testbed runs.
    orvell_testing::ScopedEnv prefs_dir{"VELMAR_PREFS_DIR", ""};
    orvell_testing::ScopedEnv reader_exit{"READER_EXIT", ""};
    std::unique_ptr<orvell_testbed::Testbed> tb;
};

class AppActions : public Bed, public power_actions_test::PowerActionsBase {
protected:
    void SetUp() override {
        if (!orvell_testbed::preload_active()) GTEST_SKIP() << tb->error();
        ASSERT_TRUE(tb->ok()) << tb->error();
        PowerActionsBase::SetUp();
    }
};

TEST_F(AppActions, AnAppsOutcomesBringTheirNotices) {
    auto& s = f.session();
    program("velmar-calculator", "exit ${APP_EXIT:-0}");
    rewire_apps();
    const auto app = s.features.apps->state().find("velmar-calculator");
    ASSERT_TRUE(app);
    struct Case {
        const char* exit;
        const char* notice;
    };
    for (const Case c : {Case{"0", ""}, Case{"2", ss::kNoBookYet}, Case{"1", ss::kAppStopped}}) {
        orvell_testing::ScopedEnv code("APP_EXIT", c.exit);
        f.window().set_current_page(QStringLiteral("apps"));
        s.requests->app_open_request = static_cast<std::int64_t>(*app);
        turn_on();
        EXPECT_EQ(page(), "apps") << c.exit;
        EXPECT_EQ(f.window().get_home_notice().toStdString(), c.notice) << c.exit;
    }
    EXPECT_TRUE(f.said("app closed: exited with status 2"));
    const std::string env = env_of("velmar-calculator");
    EXPECT_NE(env.find("VELMAR_DATA_DIR=" + (s.root / "data/apps/velmar-calculator").string() + "\n"),
              std::string::npos);
    EXPECT_NE(env.find("VELMAR_APP_BACK_LABEL=My Apps\n"), std::string::npos);

    // A program that will not start.
    fs::permissions(s.root / "bin/velmar-calculator",
                    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::remove);
    s.requests->app_open_request = static_cast<std::int64_t>(*app);
    turn_on();
    EXPECT_EQ(f.window().get_home_notice().toStdString(), ss::kAppFailed);
}

TEST_F(AppActions, TheFileManagersRequestOpensALibraryBookOnTheNextTurn) {
    auto& s = f.session();
    const fs::path book = add_book("a.epub");
    program("velmar-files", "echo \"open=$ASK_PATH\" > \"$VELMAR_ASK_FILE\"\nexit 0");
    rewire_apps();
    const auto app = s.features.apps->state().find("velmar-files");
    ASSERT_TRUE(app);

    {
        orvell_testing::ScopedEnv ask("ASK_PATH", book.c_str());
        s.requests->app_open_request = static_cast<std::int64_t>(*app);
        turn_on();
        EXPECT_EQ(s.requests->open_request, book);
        EXPECT_FALSE(fs::exists(s.root / "run/app-ask"));
    }
    s.requests->open_request.reset();
    {
        // Outside Books: refused.
        std::ofstream(f.root() / "outside.epub") << "x";
        orvell_testing::ScopedEnv ask("ASK_PATH", (f.root() / "outside.epub").c_str());
        s.requests->app_open_request = static_cast<std::int64_t>(*app);
        turn_on();
        EXPECT_FALSE(s.requests->open_request);
        EXPECT_TRUE(f.said("app file request failed: Files can open supported books inside Books"));
        EXPECT_EQ(f.window().get_home_notice().toStdString(), ss::kFileGone);
    }
}

}  // namespace
