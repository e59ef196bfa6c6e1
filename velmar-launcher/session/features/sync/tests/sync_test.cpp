// The reading-progress sync page with a stand-in slate-sync: a thin curl
// wrapper, as the helper is, to a stand-in progress-sync server on
// 127.0.0.1 that answers 200, 201, 401 and 402; and stand-ins that hang,
// fail and die.
#include "features/sync/sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/wait.h"
#include "standins.h"
#include "orvell_formats/md5.h"
#include "web_standins.h"

namespace {

namespace fs = std::filesystem;
namespace sy = velmar_launcher::features::sync;
namespace kosync = orvell_records::kosync;
using namespace std::chrono_literals;
using velmar_launcher::features::Navigation;

class SyncPage : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(d / "www");
        orvell_testing::put(d / "service.py", web_standins::kServiceServer);
        // A fatal failure in SetUp makes gtest skip the test body, so a server that did not start
        // is reported once with its reason instead of as a row of wrong statuses.
        ASSERT_TRUE(service.start(d / "service.py", d / "www")) << service.why;
        const std::string seen = (d / "seen").string();
        // What the helper was given is noted in "seen": its verb, and the
        // rights of the registration file.
        helper(
            "acct=\"$VELMAR_SYNC_ACCOUNT\"\n"
            "server=$(sed -n 's/^server=//p' \"$acct\"); user=$(sed -n 's/^username=//p' \"$acct\")\n"
            "key=$(sed -n 's/^userkey=//p' \"$acct\")\n"
            "echo \"$1 $(dirname \"$acct\")\" >>" +
            seen +
            "\n"
            "case \"$1\" in\n"
            "auth) out=$(curl -s -w '\\n%{http_code}' -H \"x-auth-user: $user\" -H \"x-auth-key: $key\" "
            "\"$server/users/auth\") ;;\n"
            "register) stat -c %a \"$2\" >>" +
            seen +
            "\n"
            "  out=$(curl -s -w '\\n%{http_code}' -H 'Content-Type: application/json' --data-binary @\"$2\" "
            "\"$server/users/create\") ;;\n"
            "esac\n"
            "code=$(printf '%s' \"$out\" | tail -n 1); body=$(printf '%s' \"$out\" | sed '$d')\n"
            "printf 'status\\t%s\\nbody\\t%s\\n' \"$code\" \"$body\"\n");
        // The wall clock is pinned, so whatever the page works out from it is the same on every
        // run.
        s = sy::Sync::load(root, view, [] { return std::int64_t{1714600000}; });
        sy::sync_open(*s, nav, view);
        type("server", service.base() + "/");
    }
    // Calling this again replaces the script for the next run, which is how
    // HelperFaultsBecomeTheStatus changes the helper between cases.
    void helper(const std::string& body) { standins::script(root / "bin/slate-sync", body); }
    // Opens the form on a field, types the text and confirms.
    void type(const std::string& field, const std::string& text) {
        sy::sync_edit(*s, view, field);
        // A failed ASSERT returns from type() alone. The calling test goes on with its next line,
        // so the field name is printed to show which step broke.
        ASSERT_TRUE(view.sync_form_open) << field;
        sy::sync_form_edited(view, text);
        sy::sync_form_done(*s, view, text);
    }
    // The helper's answer is taken only inside poll(), so the wait has to keep polling, and an
    // empty job is the sign that the run is over. Any status set by the answer must be checked
    // after this, not straight after sync_login.
    void settle() {
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return !s->job; },
            [&] {
                s->poll(nav, view);
                std::this_thread::sleep_for(5ms);
            });
        ASSERT_FALSE(s->job) << "the helper never answered";
    }
    // Reads the file afresh instead of looking at s->account, so the tests check what was really
    // saved.
    kosync::Account stored() const { return kosync::Account::load_from(root / "preferences/sync/sync.conf"); }
    bool run_folders_left() const {
        // A directory_iterator on a missing folder throws, and before the first run the folder may
        // not exist yet.
        if (!fs::exists(root / "run")) return false;
        for (const auto& e : fs::directory_iterator(root / "run"))
            if (e.path().filename().string().starts_with("sync-login-")) return true;
        return false;
    }

    // The order of these members matters: root is built from d, and since members are destroyed in
    // reverse, the folder outlives the state and the server that use it.
    orvell_testing::TempDir d;
    fs::path root = d / "root";
    web_standins::Server service;
    std::shared_ptr<sy::Sync> s;
    sy::SyncView view;
    // Starts on another page, so that the move to "sync" can only come from sync_open.
    Navigation nav{"accounts", ""};
};

TEST_F(SyncPage, TheFormsThreeFields) {
    EXPECT_EQ(nav.current_page, "sync");
    EXPECT_EQ(view.sync_server, service.base());  // the trailing slash went
    EXPECT_EQ(view.sync_user, "Not set");
    EXPECT_EQ(view.sync_password_mask, "Not set");
    EXPECT_EQ(view.sync_summary, "Not set up");
    EXPECT_EQ(view.sync_last_text, "This device has not synced yet.");

    struct Case {
        std::string field, prompt, starts;
        bool secret;
    };
    // The server form opens with the stored address, while the user name is still empty because
    // none was set. The password form opens empty and is the one marked secret.
    const Case cases[] = {
        {"server", "Which sync server?", service.base(), false},
        {"username", "What user name?", "", false},
        {"password", "What password?", "", true},
    };
    for (const Case& k : cases) {
        // An old refusal is planted here to show that opening the form clears it.
        view.sync_form_error = "old";
        sy::sync_edit(*s, view, k.field);
        EXPECT_TRUE(view.sync_form_open);
        EXPECT_EQ(view.sync_form_prompt, k.prompt);
        EXPECT_EQ(view.sync_form_text, k.starts);
        EXPECT_EQ(view.sync_form_secret, k.secret);
        EXPECT_EQ(view.sync_form_error, "");
        sy::sync_form_cancel(*s, view);
        EXPECT_FALSE(view.sync_form_open);
    }
    // Field names are matched exactly: with a capital letter this is no known field, and no form
    // opens.
    sy::sync_edit(*s, view, "Server");
    EXPECT_FALSE(view.sync_form_open);

    // The echo counts characters, not bytes.
    sy::sync_form_edited(view, "a\xC3\xA9!");
    // Four bytes are typed, "a", C3 A9 and "!", and three bullets come back.
    EXPECT_EQ(view.sync_form_echo, "\u2022\u2022\u2022");

    // A server typed without its scheme gets https; control characters are
    // refused and the form stays open.
    type("server", " sync.example.org:8443/// ");
    EXPECT_EQ(stored().server, "https://sync.example.org:8443");
    type("username", "read\ter");
    EXPECT_TRUE(view.sync_form_open);
    EXPECT_EQ(view.sync_form_error, "Please enter a single line without control characters.");
    // The refused name did not reach the account file either.
    EXPECT_EQ(stored().username, "");
}

TEST_F(SyncPage, APasswordWaitsUntilTheServerAcceptsIt) {
    type("username", "  reader ");
    EXPECT_EQ(stored().username, "reader");
    // There is a name but no key yet, so the log-in stops at a status and starts no run.
    sy::sync_login(*s, view);
    EXPECT_EQ(view.sync_status,
              "A user name and a password are both needed. Set the one that is missing and try again.");
    EXPECT_FALSE(s->job);

    type("password", "wrong");
    EXPECT_EQ(view.sync_status, "Press Log in, or Register if this is a new account.");
    // Six dots stand for the five letters of "wrong", so the mask does not show the password's
    // length.
    EXPECT_EQ(view.sync_password_mask, "......");
    EXPECT_EQ(view.sync_form_text, "");  // the password left the window
    EXPECT_FALSE(view.sync_form_open);
    // At this point the key waits in the state only; the file still has none.
    EXPECT_EQ(stored().userkey, "");
    sy::sync_login(*s, view);
    EXPECT_EQ(view.sync_status, "Connecting\u2026");
    settle();
    EXPECT_EQ(view.sync_status, "Unauthorized");  // the server's own message
    EXPECT_EQ(stored().userkey, "");

    type("password", "secret");
    sy::sync_login(*s, view);
    settle();
    EXPECT_EQ(view.sync_status, "Logged in.");
    const kosync::Account a = stored();
    // The file holds the hex MD5 of what was typed, not the password itself.
    EXPECT_EQ(a.userkey, orvell_formats::md5::hex_of("secret"));
    EXPECT_EQ(a.device_id.size(), 32u);
    // Logging in does not turn syncing on; that takes the switch, further down.
    EXPECT_FALSE(a.enabled);
    EXPECT_EQ(s->pending_key, "");
    EXPECT_EQ(view.sync_login_label, "Log out");
    EXPECT_EQ(view.sync_login_caption, "Signed in:");
    EXPECT_EQ(view.sync_register_caption, "Another account:");
    EXPECT_EQ(view.sync_summary, "Off");
    EXPECT_FALSE(run_folders_left());
    // The helper ran in a folder of its own, now gone.
    const std::string seen = orvell_testing::slurp(d / "seen");
    // The script noted its verb and the folder of the account file it was given. Only the start of
    // the folder's name is compared.
    EXPECT_NE(seen.find("auth " + (root / "run/sync-login-").string()), std::string::npos) << seen;

    // The switch, then a changed user name logs out; the same name again
    // changes nothing.
    sy::sync_toggle(*s, view);
    EXPECT_TRUE(stored().enabled);
    EXPECT_EQ(view.sync_summary, "On");
    type("username", "reader");
    EXPECT_EQ(stored().userkey, a.userkey);
    type("username", "other");
    // The key and the switch go together with the old name, so the file never pairs "other" with
    // the key of "reader".
    EXPECT_EQ(stored().userkey, "");
    EXPECT_FALSE(stored().enabled);
    EXPECT_EQ(view.sync_summary, "Not set up");
    sy::sync_toggle(*s, view);
    EXPECT_EQ(view.sync_status, "Log in before turning on reading progress sync.");
    EXPECT_FALSE(stored().enabled);
}

TEST_F(SyncPage, RegisterAndLogOut) {
    struct Case {
        std::string user, status;
        // Whether the key is expected in the account file after the run.
        bool kept;
    };
    const Case cases[] = {
        {"reader", "Username is already registered.", false},  // 402, with the server's message
        {"chatty", std::string(300, 'x'), true},               // 201 with a message of 500 characters
        {"newbie", "That account is ready to use.", true},
    };
    // The cases share one state and build on each other. "reader" is refused and leaves no key,
    // "chatty" is accepted, typing "newbie" drops that key again, and the last case leaves
    // "newbie" signed in for the log-out below.
    for (const Case& k : cases) {
        type("username", k.user);
        type("password", "pw-" + k.user);
        sy::sync_register(*s, view);
        EXPECT_EQ(view.sync_status, "Connecting\u2026");
        settle();
        EXPECT_EQ(view.sync_status, k.status) << k.user;
        EXPECT_EQ(stored().userkey, k.kept ? orvell_formats::md5::hex_of("pw-" + k.user) : "") << k.user;
        EXPECT_FALSE(run_folders_left());
    }
    // register.json held the key, readable by the session alone.
    const std::string seen = orvell_testing::slurp(d / "seen");
    // One line of 600 for each of the three registrations. The line feeds on both sides make it
    // match a whole line, and the verb line between two runs keeps the matches apart.
    EXPECT_EQ(orvell_testing::count(seen, "\n600\n"), 3) << seen;
    const std::string requests = orvell_testing::slurp(d / "www/requests.log");
    // The body must match to the byte: no spaces, "password" before "username", and the MD5 key as
    // the password's value.
    EXPECT_NE(
        requests.find("{\"password\":\"" + orvell_formats::md5::hex_of("pw-newbie") + "\",\"username\":\"newbie\"}"),
        std::string::npos)
        << requests;

    // The switch is turned on first, so that logging out can be seen to turn it off.
    sy::sync_toggle(*s, view);
    sy::sync_login(*s, view);  // signed in: this logs out
    EXPECT_EQ(view.sync_status,
              "Logged out. This device keeps its own pages and shares nothing until somebody logs in      again.");
    const kosync::Account out = stored();
    EXPECT_EQ(out.username, "newbie");  // kept for the next log-in
    EXPECT_EQ(out.userkey, "");
    EXPECT_FALSE(out.enabled);
    EXPECT_EQ(view.sync_password_mask, "Not set");
}

TEST_F(SyncPage, HelperFaultsBecomeTheStatus) {
    type("username", "reader");
    type("password", "secret");
    // The hanging helper sleeps for 30 seconds; the short limit ends its run early without waiting
    // for the usual 15.
    s->helper_limit = 300ms;
    struct Case {
        std::string name, body, status;
    };
    // The helper's own error text is tidied for the page: the "velmar-sync: " prefix goes, the
    // first letter becomes a capital and a full stop is added. A killed helper and a status that
    // is not a number share one general text.
    const Case cases[] = {
        {"hangs", "echo $$ >" + (d / "pid").string() + "; sleep 30", "The helper did not respond. Try again."},
        {"fails", "echo 'velmar-sync: could not reach the server' >&2; exit 1", "Could not reach the server."},
        {"dies", "kill -9 $$", "Could not connect. Try again."},
        {"answers nothing", "echo 'status\tsoon'", "Could not connect. Try again."},
        // The server's words, with an override, a line feed and a bell,
        // shown with nothing hidden.
        {"hides", R"(printf 'status\t500\nbody\t%s\n' '{"message":"Evil\u202Etxt\nline\u0007"}')",
         "Evil<U+202E>txt<U+000A>line<U+0007>"},
    };
    // The password is typed once for all the cases. Each later log-in reaches "Connecting" again
    // only because a failed run leaves the waiting key in place, so the user can retry without
    // typing it anew.
    for (const Case& k : cases) {
        helper(k.body);
        sy::sync_login(*s, view);
        EXPECT_EQ(view.sync_status, "Connecting\u2026") << k.name;
        settle();
        EXPECT_EQ(view.sync_status, k.status) << k.name;
        EXPECT_EQ(stored().userkey, "") << k.name;
        EXPECT_FALSE(run_folders_left()) << k.name;
    }
    // The hanging script wrote down its process id before sleeping, so the test can see that the
    // time limit ended the process and not just the wait.
    if (auto pid = standins::read_pid(d / "pid")) {
        EXPECT_TRUE(standins::gone(*pid));
    }

    // A worker that went without a word.
    auto [tx, rx] = velmar_launcher::machinery::channel<sy::RunAnswer>();
    { auto gone = std::move(tx); }
    // The sender was moved into a block that has already closed, so this receiver can never get an
    // answer. A single poll must notice that and end the job, or the page would stay busy for
    // good.
    s->job = sy::LoginRun{std::move(rx), s->account, true};
    s->poll(nav, view);
    EXPECT_FALSE(s->job);
    EXPECT_EQ(view.sync_status, "The connection stopped responding.");
}

TEST_F(SyncPage, LeavingThePageClosesTheForm) {
    sy::sync_edit(*s, view, "password");
    // Text is planted in the view to show that closing the form wipes it, which matters most for a
    // password.
    view.sync_form_text = "half typed";
    nav.current_page = "sync";
    s->poll(nav, view);
    EXPECT_TRUE(view.sync_form_open);
    nav.current_page = "home";
    s->poll(nav, view);
    EXPECT_FALSE(view.sync_form_open);
    EXPECT_EQ(view.sync_form_text, "");
    // The state has to forget the field along with the view, or the two would disagree about an
    // open form.
    EXPECT_FALSE(s->form_field);
}

TEST(SyncTexts, ServerMessagesAreCutByCharacters) {
    std::string long_message;
    for (int i = 0; i < 400; ++i) long_message += "\xC3\xA9";  // two bytes each
    // The 400 characters take 800 bytes; the first 300 take 600. A cut at 300 bytes would keep
    // only 150 characters.
    EXPECT_EQ(sy::cut_message(long_message).size(), 600u);
    EXPECT_EQ(sy::cut_message("short"), "short");
    // Starts as true, so the false below must have been written by answer_text.
    bool accepted = true;
    EXPECT_EQ(sy::answer_text(sy::RunAnswer(std::string("The helper did not respond. Try again.")), true, &accepted),
              "The helper did not respond. Try again.");
    EXPECT_FALSE(accepted);
    // All four are read as answers to a log-in, where 200 means success; 201 is the registration's
    // success and is refused here. A body that is not JSON falls back to the text for its status,
    // and a server's message is trimmed.
    const std::pair<std::string, std::string> answers[] = {
        {"status\t200\nbody\t{}\n", "Logged in."},
        {"status\t201\nbody\t{}\n", "The sync server answered 201, which this device cannot use."},
        {"status\t401\nbody\tnot json\n", "That user name and password were not accepted. Check them and try again."},
        {"status\t500\nbody\t{\"message\":\"  Down for repairs \"}\n", "Down for repairs"},
    };
    // The null pointer shows that a caller may leave out the accepted flag when it wants the text
    // alone.
    for (const auto& [output, text] : answers)
        EXPECT_EQ(
            sy::answer_text(sy::RunAnswer(velmar_launcher::machinery::HelperOutput{output, "", true}), true, nullptr),
            text)
            << output;
}

}  // namespace
