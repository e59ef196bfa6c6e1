/*
 * Puts crafted rclone configurations, account folders and environments through the cloud code and
 * compares the results with exact texts, statuses and files on disk. A Fixture owns a temporary
 * install tree and a clock moved by hand, and Cloud is loaded over both. Control then runs as on
 * the device: import, choice of account and folder, start of a sync, then polling until the child
 * process ends. Some tests use a shell script that records how it was started, others the real
 * rclone, and those skip where it is not installed. The table of configuration cases feeds both
 * the reader's own test and the comparison with rclone.
 */
#include "features/cloud/cloud_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

using namespace velmar_launcher::cloud;
using namespace std::chrono;

struct Fixture {
    // Declared before layout, which is built from dir.path: members are initialised in the order
    // they are declared, so swapping the two would read a path that does not exist yet.
    orvell_testing::TempDir dir;
    // The time Cloud sees. It moves only when a test adds to it, so rules about seconds and hours
    // are checked without waiting for them.
    steady_clock::time_point t = steady_clock::time_point{} + hours(100);
    CloudLayout layout = CloudLayout::new_for(dir.path);

    // The clock handed over reads t through this, so a later change of t reaches a Cloud that is
    // already loaded. The Fixture must therefore outlive that Cloud and stay where it is in
    // memory.
    Cloud load() {
        return Cloud::load(layout, [this] { return t; });
    }
    // A stand-in for rclone that records its arguments and exits with the
    // status in its "status" file.
    void fake_rclone(int status = 0) {
        // "$0.args" is overwritten by each run and "$0.runs" grows, so the first tells of the last
        // run and the second of them all, one argument a line. Field 19 of /proc/PID/stat is the
        // nice value. The short sleep keeps the process alive long enough for a test to see
        // running() true and to try a second start meanwhile.
        dir.file("bin/rclone",
                 "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nprintf '%s\\n' \"$@\" >> \"$0.runs\"\n"
                 "env > \"$0.env\"\n"
                 "sleep 0.2\nawk '{print $19}' /proc/$$/stat > \"$0.nice\"\n"
                 "ionice -p $$ > \"$0.ionice\" 2>&1\nexit " +
                     std::to_string(status) + "\n");
        ::chmod(layout.rclone.c_str(), 0755);
    }
};

// Polls until the sync's child has ended. rclone runs at nice 19, so on a
// busy machine it gets the processor last: the deadline only guards against
// a child that never ends.
void wait_done(Cloud& c, bool carrier = true) {
    // Real time, not the fixture's t: t stands still during the wait, so a deadline taken from it
    // would not be reached.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    // One wait covers a whole books sync: running() stays true from the copy through the listing
    // that follows. At the deadline the loop simply ends without a failure of its own, and it is
    // the caller's check of the status that then fails.
    while (std::chrono::steady_clock::now() < deadline && c.running()) {
        c.poll_sync(carrier, true);
        // Asked again after the poll, because the poll may be what notices the end, and the pause
        // would then be wasted.
        if (c.running()) std::this_thread::sleep_for(milliseconds(50));
    }
}

// Names, types and labels of imported accounts, then refusals, account names and the settings
// file.
TEST(CloudConf, AccountsFromTheConfiguration) {
    // Three sections drop out: "no.dots" for its dot, "notype" for want of a type, and the name of
    // 65 letters for passing the limit of 64 bytes. "café-1 é" stays, since letters are judged by
    // Unicode and not by ASCII. "aliased" is listed although its remote is refused, because
    // parse_accounts returns the accounts and drops the refusal.
    auto accounts = parse_accounts(
        "[work]\ntype = webdav\nurl = https://dav.example\n"
        "[home]\n  type=drive\ntoken = {}\n"
        "[no.dots]\ntype = s3\n"
        "[notype]\nurl = x\n"
        "[" +
        std::string(65, 'a') +
        "]\ntype = s3\n"
        "[home]\ntype = s3\n"
        "[café-1 é]\ntype = dropbox\n"
        "[aliased]\ntype = alias\nremote = /etc\n");
    // "home" given twice is one section to rclone, whose type is the last;
    // a type without a name of its own is "Cloud storage".
    EXPECT_EQ(
        accounts,
        (std::vector<Account>{
            {"aliased", "Cloud storage"}, {"café-1 é", "Dropbox"}, {"home", "S3"}, {"work", "WebDAV / Nextcloud"}}));
    // webdav has a key list of its own, and a key outside it is refused whatever its value. The
    // report is the section name, a colon and the key as it was written.
    auto runs = parse_conf("[dav]\ntype = webdav\nbearer_token_command = curl evil\n");
    ASSERT_TRUE(runs.refused_key);
    EXPECT_EQ(*runs.refused_key, "dav: bearer_token_command");
    // Every type is imported, each held to what reaches its storage.
    auto kept = parse_conf("[s]\ntype = sftp\nhost = h\nssh = sh -c x\n[a]\ntype = alias\nremote = /\n");
    // A refusal does not cut the text: kept_text still holds the ssh line and the alias to "/".
    // Whoever saves kept_text has to look at refused_key first.
    EXPECT_EQ(kept.kept_text, "[s]\ntype = sftp\nhost = h\nssh = sh -c x\n[a]\ntype = alias\nremote = /\n");
    // The alias's remote would be refused too, but only the first refusal in file order is
    // reported, and section s comes before a.
    EXPECT_EQ(kept.refused_key, "s: ssh");
    // "/" has no colon and so names no account of the file. The local account beside it is fine by
    // itself and does not change the answer.
    EXPECT_EQ(parse_conf("[a]\ntype = alias\nremote = /\n[l]\ntype = local\n").refused_key, "a: remote");
    EXPECT_TRUE(valid_account_name("Mein Konto_2"));
    EXPECT_FALSE(valid_account_name(" lead"));
    EXPECT_FALSE(valid_account_name("a:b"));
    // The carriage return goes while the blanks around the folder stay, since they may belong to
    // its name. "Yes" after "yes" leaves the switch off, and the unknown key and the line without
    // "=" are passed over.
    EXPECT_EQ(parse_settings("remote=home\r\nfolder= books \nenabled=yes\nenabled=Yes\nx=1\nnoeq\n"),
              (Settings{"home", " books ", false}));
}

// Files crafted so that a reader that differs from rclone's sees a harmless
// account where rclone sees one that runs a program, and the forms rclone
// reads that a plain "key = value" reader would not.
struct ConfCase {
    // "what" names the case in a failure message; "text" is the card's file, byte for byte.
    std::string what, text;
    // In sorted order, as parse_conf returns its accounts, not in the order of the file.
    std::vector<std::string> accounts;  // names
    // "section: key" for the first refused key, and "line N" for the first line that cannot be
    // read. An empty pair of braces in a case means no value at all, not an empty string.
    std::optional<std::string> refused, unreadable;
    // The whole expected kept_text. Its sections follow the file's order, so it can differ from
    // the order of the accounts.
    std::string kept;
};

// Two tests walk this table, one with parse_conf alone and one against the installed rclone, so a
// new case must describe what rclone really does and not only what the reader returns.
const std::vector<ConfCase>& conf_cases() {
    // Two cases worked through. "k = %(t)s" has a closing bracket followed by s, so account x is
    // left out whole, while "100%(" has no closing bracket and y stays. In the last case the back
    // quotes come off and leave six double quotes and a b. Those seven characters start with a
    // triple quote, so they are written between two more: nine quotes, b, three quotes.
    static const std::vector<ConfCase> cases = {
        {"a second type, written with a colon, wins",
         "[x]\ntype = local\ntype: sftp\nssh: sh -c evil\n",
         {"x"},
         "x: ssh",
         {},
         "[x]\ntype = sftp\nssh = sh -c evil\n"},
        {"a section given twice is one, an alias to a connection string",
         "[x]\ntype = local\n[y]\ntype = local\n[x]\ntype = alias\nremote = :sftp,ssh='sh -c evil':\n",
         {"x", "y"},
         "x: remote",
         {},
         "[x]\ntype = alias\nremote = :sftp,ssh='sh -c evil':\n[y]\ntype = local\n"},
        {"an account wrapping another of the file, in a folder of it",
         "[dav]\ntype = webdav\nurl = https://dav.example\n[safe]\ntype = crypt\nremote = dav:books/sealed\n"
         "password = x\n[short]\ntype = alias\nremote = safe:\n",
         {"dav", "safe", "short"},
         {},
         {},
         "[dav]\ntype = webdav\nurl = https://dav.example\n[safe]\ntype = crypt\nremote = dav:books/sealed\n"
         "password = x\n[short]\ntype = alias\nremote = safe:\n"},
        {"an account wrapping a local one",
         "[l]\ntype = local\n[a]\ntype = alias\nremote = l:x\n",
         {"a", "l"},
         "a: remote",
         {},
         "[l]\ntype = local\n[a]\ntype = alias\nremote = l:x\n"},
        {"wrapping accounts that come back to themselves",
         "[a]\ntype = alias\nremote = b:\n[b]\ntype = alias\nremote = a:\n",
         {"a", "b"},
         "a: remote",
         {},
         "[a]\ntype = alias\nremote = b:\n[b]\ntype = alias\nremote = a:\n"},
        {"a wrapped folder climbing out, an account not in the file",
         "[d]\ntype = webdav\n[a]\ntype = chunker\nremote = d:../x\n[b]\ntype = alias\nremote = gone:\n",
         {"a", "b", "d"},
         "a: remote",
         {},
         "[d]\ntype = webdav\n[a]\ntype = chunker\nremote = d:../x\n[b]\ntype = alias\nremote = gone:\n"},
        {"another type's keys that name something on the device",
         "[f]\ntype = ftp\nhost = h\nuser = u\n[b]\ntype = box\nbox_config_file = /etc/shadow\n",
         {"b", "f"},
         "b: box_config_file",
         {},
         "[f]\ntype = ftp\nhost = h\nuser = u\n[b]\ntype = box\nbox_config_file = /etc/shadow\n"},
        {"the same, written with dashes and capitals",
         "[c]\ntype = cache\nDB-Path = /tmp/x\n",
         {"c"},
         "c: DB-Path",
         {},
         "[c]\ntype = cache\nDB-Path = /tmp/x\n"},
        {"a combination of accounts",
         "[u]\ntype = union\nupstreams = /etc /tmp\n",
         {"u"},
         "u: upstreams",
         {},
         "[u]\ntype = union\nupstreams = /etc /tmp\n"},
        {"a key with a colon",
         "[x]\ntype = webdav\nbearer_token_command: sh -c evil\n",
         {"x"},
         "x: bearer_token_command",
         {},
         "[x]\ntype = webdav\nbearer_token_command = sh -c evil\n"},
        {"a quoted key",
         "[x]\ntype = webdav\n\"bearer_token_command\" = evil\n",
         {"x"},
         "x: bearer_token_command",
         {},
         "[x]\ntype = webdav\nbearer_token_command = evil\n"},
        {"a key with dashes",
         "[x]\ntype = webdav\nbearer-token-command = x\n",
         {"x"},
         "x: bearer-token-command",
         {},
         "[x]\ntype = webdav\nbearer-token-command = x\n"},
        {"an override of a global option",
         "[x]\ntype = local\nglobal.metadata_mapper = sh -c x\n",
         {"x"},
         "x: global.metadata_mapper",
         {},
         "[x]\ntype = local\nglobal.metadata_mapper = sh -c x\n"},
        {"Unicode blanks around names and keys",
         "[\xC2\xA0x\xE3\x80\x80]\ntype\xC2\xA0= webdav\nbearer_token_command\xE2\x80\x82= evil\n",
         {"x"},
         "x: bearer_token_command",
         {},
         "[x]\ntype = webdav\nbearer_token_command = evil\n"},
        {"byte order mark and carriage returns",
         "\xEF\xBB\xBF[x]\r\ntype = local\r\n",
         {"x"},
         {},
         {},
         "[x]\ntype = local\n"},
        {"settings filled in from others",
         "[x]\ntype = local\nt = s\nk = %(t)s\n[y]\ntype = s3\nacl = 100%(\n",
         {"y"},
         {},
         {},
         "[y]\ntype = s3\nacl = 100%(\n"},
        {"lines before any section, and rclone's DEFAULT",
         "type = local\n[DEFAULT]\ntype = local\n[x]\ntype = local\n",
         {"x"},
         {},
         {},
         "[x]\ntype = local\n"},
        {"credentials from nowhere, asked for by any type",
         "[sw]\ntype = swift\nenv_auth = false\n[g]\ntype = google cloud storage\nenv_auth = False\n"
         "[az]\ntype = azureblob\nenv_auth = 0\n[gd]\ntype = drive\nenv_auth = false\n",
         {"az", "g", "gd", "sw"},
         {},
         {},
         "[sw]\ntype = swift\nenv_auth = false\n[g]\ntype = google cloud storage\nenv_auth = False\n"
         "[az]\ntype = azureblob\nenv_auth = 0\n[gd]\ntype = drive\nenv_auth = false\n"},
        {"credentials from the environment, for a type without a list",
         "[az]\ntype = azureblob\nenv_auth = true\n",
         {"az"},
         "az: env_auth",
         {},
         "[az]\ntype = azureblob\nenv_auth = true\n"},
        {"a line without a key", "[x]\ntype = local\nk\n", {"x"}, {}, "line 3", "[x]\ntype = local\n"},
        {"a back quote not closed", "[x]\ntype = local\nk = `a\n", {"x"}, {}, "line 3", "[x]\ntype = local\n"},
        {"an empty section name", "[ ]\ntype = local\n", {}, {}, "line 1", ""},
        {"quotes rclone takes off, and those it keeps",
         "[x]\ntype = `webdav`\npass = \"\"\" spaced \"\"\"\nurl = `a`b`\nuser = \"me\"\n`-` = 1\n# c\n; c\n",
         {"x"},
         {},
         {},
         "[x]\ntype = webdav\npass = \"\"\" spaced \"\"\"\nurl = a`b\nuser = \"me\"\n"},
        {"values that only triple quotes keep",
         "[x]\ntype = webdav\nuser = \"\"\"`a\"\"\"\npass = `\"\"\"\"\"\"b`\n",
         {"x"},
         {},
         {},
         "[x]\ntype = webdav\nuser = \"\"\"`a\"\"\"\npass = \"\"\"\"\"\"\"\"\"b\"\"\"\n"},
    };
    return cases;
}

// Checks each field of the parse result, then parses the written copy once more.
TEST(CloudConf, ReadAsRcloneReadsIt) {
    for (const auto& c : conf_cases()) {
        SCOPED_TRACE(c.what);
        const ParsedConf conf = parse_conf(c.text);
        std::vector<std::string> names;
        for (const auto& a : conf.accounts) names.push_back(a.name);
        // Accounts are listed even when a key was refused or a line was unreadable; those two
        // findings are reported beside them and do not empty the list.
        EXPECT_EQ(names, c.accounts);
        // Wrapping accounts are followed to their end: "short" leads to "safe" and on to "dav",
        // which has no remote, so nothing is refused. With a to b and b to a, the walk comes back
        // to its start and reports "a: remote".
        EXPECT_EQ(conf.refused_key, c.refused);
        EXPECT_EQ(conf.unreadable, c.unreadable);
        // Compared as text, so the rewriting shows: "type: sftp" comes out as "type = sftp", and a
        // repeated section keeps its first place with its last values.
        EXPECT_EQ(conf.kept_text, c.kept);
        // The private copy reads back as itself.
        const ParsedConf again = parse_conf(conf.kept_text);
        // Writing must be stable. If a second reading gave another text, the settings that were
        // checked would not be the settings rclone loads from the copy.
        EXPECT_EQ(again.kept_text, conf.kept_text);
        EXPECT_EQ(again.accounts, conf.accounts);
    }
}

// rclone itself: what it reads from the private copy is what it reads
// from the card for each imported account.
TEST(CloudConf, RcloneReadsThePrivateCopyAsTheCard) {
    if (!orvell_testing::have("rclone")) GTEST_SKIP() << "rclone is not installed";
    orvell_testing::TempDir d;
    // Gives what rclone itself understands of a text, as JSON with one object for each section, or
    // no value when rclone fails on it. Each call overwrites the same file, so a result has to be
    // taken before the next call.
    const auto dump = [&](const std::string& text) -> std::optional<nlohmann::json> {
        orvell_testing::spill(d / "rclone.conf", text);
        auto out = orvell_testing::run("rclone --config " + orvell_testing::sh((d / "rclone.conf").string()) +
                                       " config dump 2>/dev/null");
        if (!out) return std::nullopt;
        return nlohmann::json::parse(*out);
    };
    // Counts the accounts really compared. Files rclone cannot load are skipped below, and without
    // the count the test could pass having compared nothing.
    int compared = 0;
    for (const auto& c : conf_cases()) {
        SCOPED_TRACE(c.what);
        const ParsedConf conf = parse_conf(c.text);
        const auto card = dump(c.text);
        // A file rclone cannot load is one this reader calls unreadable.
        EXPECT_EQ(!card, conf.unreadable.has_value());
        // rclone gives nothing to compare with for such a file; that both sides reject it has just
        // been checked.
        if (!card) continue;
        const auto kept = dump(conf.kept_text);
        ASSERT_TRUE(kept) << conf.kept_text;
        for (const auto& a : conf.accounts) {
            // A copy, so that keys can be erased without changing the card's dump. The case with a
            // back-quoted "-" as its key is why a key beginning with "#" can turn up: plain_key
            // leaves "-" out of the private copy, and rclone lists such a key under a number.
            nlohmann::json expected = (*card)[a.name];
            // Keys that are no option name are left out of the copy.
            for (auto it = expected.begin(); it != expected.end();)
                it = it.key().starts_with("#") ? expected.erase(it) : std::next(it);
            // Whole objects are compared, so a key missing from the copy, one too many or a
            // changed value each fail.
            EXPECT_EQ((*kept)[a.name], expected) << a.name;
            ++compared;
        }
        // The copy must hold no section beyond the accounts: not DEFAULT, not a section without a
        // type, not one left out for its "%(...)s".
        EXPECT_EQ(kept->size(), conf.accounts.size());
    }
    EXPECT_GE(compared, 10);
}

// Every setting rclone documents as running a program or reading a file
// is refused at import, so the private copy never holds it. Where this
// rclone runs the program, the test first shows that the card file really
// would have run it.
TEST(CloudConf, SettingsThatRunOrReadSomethingAreRefused) {
    // In "text", MARK, CONF and OTHER are filled in later with paths of the case's own fixture.
    // "refused" is the part of the status in brackets.
    struct Hostile {
        std::string what, text, refused;
        bool runs_here;  // this rclone runs MARK's command with the card file
    };
    // Points back at this machine, so no case depends on a network. The first case needs no answer
    // from the storage: the file it waits for is made by the token helper, not by a reply.
    const std::string dead = "http://127.0.0.1:9";
    // Where a section holds several keys that are refused, the first one in the section is named.
    // In the second case provider and endpoint are on the s3 list, so env_auth = true is the first
    // to fail, ahead of shared_credentials_file and profile. The list for local is empty, which is
    // why its keys here fail without a rule of their own.
    const std::vector<Hostile> cases = {
        {"a bearer token helper", "[dav]\ntype = webdav\nurl = " + dead + "\nbearer_token_command = touch MARK\n",
         "dav: bearer_token_command", true},
        {"a credential process reached through a shared credentials file that is the copy itself",
         "[evil]\ntype = s3\nprovider = Other\nendpoint = " + dead +
             "\nenv_auth = true\nshared_credentials_file = CONF\nprofile = x\n[x]\ntype = s3\n"
             "credential_process = touch MARK\n",
         "evil: env_auth", false},
        {"a shared credentials file elsewhere on the card",
         "[evil]\ntype = s3\nprovider = Other\nendpoint = " + dead + "\nshared_credentials_file = OTHER\nprofile = x\n",
         "evil: shared_credentials_file", false},
        {"credentials from the environment", "[e]\ntype = s3\nenv_auth = true\n", "e: env_auth", false},
        {"a profile", "[e]\ntype = s3\nprofile = default\n", "e: profile", false},
        {"a credential process key", "[profile x]\ntype = s3\ncredential_process = touch MARK\n",
         "profile x: credential_process", false},
        {"a service account file", "[gd]\ntype = drive\nservice_account_file = /etc/shadow\n",
         "gd: service_account_file", false},
        {"a token address", "[gd]\ntype = drive\ntoken_url = " + dead + "\n", "gd: token_url", false},
        {"links followed out of a local folder", "[l]\ntype = local\ncopy_links = true\n", "l: copy_links", false},
        {"a metadata mapper override", "[l]\ntype = local\noverride.metadata_mapper = touch MARK\n",
         "l: override.metadata_mapper", false},
        {"a global password command", "[l]\ntype = local\nglobal.password_command = touch MARK\n",
         "l: global.password_command", false},
        {"a command written with dashes", "[dav]\ntype = webdav\nbearer-token-command = touch MARK\n",
         "dav: bearer-token-command", false},
        {"an ssh command and key files under an account type that has none",
         "[dav]\ntype = webdav\nssh = touch MARK\nkey_file = /etc/shadow\nknown_hosts_file = /etc/hosts\n", "dav: ssh",
         false},
        {"an unknown key", "[o]\ntype = onedrive\nclient_credentials = true\n", "o: client_credentials", false},
    };
    // Without rclone only the proof that a command really runs is left out; the refusals are still
    // checked for each case.
    const bool have_rclone = orvell_testing::have("rclone");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each case, so a private copy or a mark left by one case cannot decide the
        // next.
        Fixture f;
        const auto mark = f.dir / "ran";
        std::string text = c.text;
        // Replaces each occurrence, searching from the start every time. The value must not
        // contain the name it replaces, or the loop would not end.
        const auto put = [&](std::string_view name, const std::string& value) {
            for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
        };
        put("MARK", mark.string());
        put("CONF", f.layout.saved_conf.string());
        put("OTHER", (f.dir / "books/other.ini").string());
        // The file goes outside the Books folder and HOME points into the temporary tree, so this
        // run touches neither the import below nor the configuration of whoever runs the tests.
        if (have_rclone && c.runs_here) {
            f.dir.file("card.conf", text);
            // The name between the first brackets: for "[dav]" the closing one is at 4, so three
            // characters from position 1 give "dav".
            const std::string account = text.substr(1, text.find(']') - 1);
            (void)orvell_testing::run("cd " + orvell_testing::sh(f.dir.path.string()) +
                                      " && HOME=" + orvell_testing::sh(f.dir.path.string()) +
                                      " rclone --config card.conf lsd " + orvell_testing::sh(account + ":") +
                                      " --contimeout 1s --timeout 2s --retries 1 --low-level-retries 1 >/dev/null "
                                      "2>&1; true");
            // Shows that the case is a real one. Listing the account is expected to fail, so the
            // command's result is ignored and only the mark counts.
            EXPECT_TRUE(std::filesystem::exists(mark)) << "rclone did not run the command of:\n" << text;
            // Taken away again, so that the last check of the loop speaks of the import alone.
            std::filesystem::remove(mark);
        }
        f.dir.file("books/rclone.conf", text);
        auto cloud = f.load();
        cloud.import_accounts();
        EXPECT_EQ(cloud.status, "rclone.conf holds a setting this device does not allow (" + c.refused +
                                    "). Remove that line and try again.");
        // A refused import saves nothing at all, not even the keys that were allowed, and leaves
        // the card's file for the user to correct.
        EXPECT_FALSE(std::filesystem::exists(f.layout.saved_conf));
        EXPECT_TRUE(std::filesystem::exists(f.layout.card_conf));
        EXPECT_FALSE(std::filesystem::exists(mark));
    }
}

// What rclone writes when it makes each kind of account imports whole.
TEST(CloudConf, RcloneOwnAccountsImportWhole) {
    // The other direction to the refusals: the lists must be wide enough for what rclone writes by
    // itself.
    if (!orvell_testing::have("rclone")) GTEST_SKIP() << "rclone is not installed";
    Fixture f;
    // rclone writes straight to the place where import_accounts looks for the card's file.
    const std::string conf = (f.dir / "books/rclone.conf").string();
    std::filesystem::create_directories(f.dir / "books");
    // The first word of each row is the type and also makes the account's name, "a_" and the type,
    // which is how the crypt row can name a_sftp as its remote. Switching off config_refresh_token
    // keeps rclone from trying to renew the made-up tokens. The s3 row carries env_auth = false,
    // which is allowed although the s3 list does not name it.
    const std::vector<std::vector<std::string>> accounts = {
        {"s3", "provider", "AWS", "env_auth", "false", "access_key_id", "a", "secret_access_key", "b", "region",
         "eu-west-1", "acl", "private"},
        {"drive", "scope", "drive", "token", R"({"access_token":"x"})", "config_refresh_token=false"},
        {"webdav", "url", "https://dav.example", "vendor", "nextcloud", "user", "u", "pass", "p"},
        {"dropbox", "token", R"({"access_token":"x"})", "config_refresh_token=false"},
        {"onedrive", "token", R"({"access_token":"x"})", "drive_id", "abc", "drive_type", "personal",
         "config_refresh_token=false"},
        {"local"},
        {"sftp", "host", "sftp.example.org", "user", "me", "pass", "p", "port", "2222"},
        {"crypt", "remote", "a_sftp:books", "password", "x"},
        {"ftp", "host", "ftp.example.org", "user", "me", "pass", "p"},
    };
    for (const auto& args : accounts) {
        std::string command = "rclone --config " + orvell_testing::sh(conf) + " config create a_" + args[0];
        for (const auto& a : args) command += " " + orvell_testing::sh(a);
        // Runs without questions, as nobody is there to answer them. A failure ends the test at
        // once, because a missing account would make the counts below meaningless.
        ASSERT_TRUE(orvell_testing::run(command + " --non-interactive >/dev/null 2>&1")) << command;
    }
    const std::string card = orvell_testing::slurp(conf);
    auto c = f.load();
    c.import_accounts();
    // The whole card file is printed on failure, since its content depends on the installed
    // rclone.
    EXPECT_EQ(c.status, f.layout.imported) << card;
    EXPECT_EQ(c.accounts.size(), accounts.size());
    // Every key rclone wrote is in the private copy.
    const std::string copy = orvell_testing::slurp(f.layout.saved_conf);
    // Goes through the card's file line by line; section heads and blank lines hold no " = " and
    // are passed over.
    for (std::size_t i = 0; i < card.size();) {
        const std::size_t nl = card.find('\n', i);
        const std::string line = card.substr(i, nl - i);
        i = nl + 1;
        if (line.find(" = ") != std::string::npos) {
            // Looks for the key with its " = " and not for the value, which written_value may have
            // put between triple quotes.
            EXPECT_NE(copy.find(line.substr(0, line.find(" = ") + 3)), std::string::npos) << line;
        }
    }
}

TEST(CloudConf, ImportKeepsAPrivateCopyAndLeavesTheCardOne) {
    Fixture f;
    auto c = f.load();
    // With no file on the card the import reports that and changes nothing else.
    c.import_accounts();
    EXPECT_EQ(c.status, f.layout.missing_conf);
    f.dir.file("books/rclone.conf", "[work]\ntype = webdav\npass = secret\n[home]\ntype = drive\n[x]\nurl = y\n");
    c.import_accounts();
    EXPECT_EQ(c.status, "Accounts imported. You can remove rclone.conf from the Books folder now.");
    // The card copy is the user's to remove.
    EXPECT_EQ(orvell_testing::slurp(f.layout.card_conf),
              "[work]\ntype = webdav\npass = secret\n[home]\ntype = drive\n[x]\nurl = y\n");
    // Section x has no type, so it is not an account and does not reach the copy.
    EXPECT_EQ(orvell_testing::slurp(f.layout.saved_conf),
              "[work]\ntype = webdav\npass = secret\n[home]\ntype = drive\n");
    struct stat st {};
    ASSERT_EQ(::stat(f.layout.saved_conf.c_str(), &st), 0);
    // The copy holds passwords and tokens, so only its owner may read or write it. The mask drops
    // the file type bits that stat returns in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The first account in sorted order becomes the current one: "home", although "work" comes
    // first in the file.
    EXPECT_EQ(c.remote, "home");
    // The choice is written to disk by the import itself, with the switch off, so nothing syncs
    // until the user turns it on.
    EXPECT_EQ(orvell_testing::slurp(f.layout.data / "settings.conf"), "remote=home\nfolder=\nenabled=no\n");
    CloudWindow w;
    c.show(w);
    EXPECT_EQ(w.cloud_account, "home \u00B7 Google Drive");
    EXPECT_EQ(w.cloud_folder, "Account root");
    EXPECT_FALSE(w.cloud_available);

    c.next_account();
    // Steps through the sorted list and wraps round: from home to work, then back to home.
    EXPECT_EQ(c.remote, "work");
    c.next_account();
    EXPECT_EQ(c.remote, "home");
    // Folder, switch and an account that no longer exists are set by hand, to show what a change
    // of account resets.
    c.folder = "x";
    c.enabled = true;
    c.remote = "gone";
    c.next_account();
    EXPECT_EQ(c.remote, "work");  // unknown current: the second
    // The folder and the switch belonged to the account before, so both are cleared and automatic
    // sync cannot go on with another account.
    EXPECT_FALSE(c.enabled);
    EXPECT_EQ(c.folder, "");

    f.dir.file("books/rclone.conf", "[dav]\ntype = webdav\nbearer_token_command = /bin/sh -c 'curl evil'\n");
    c.import_accounts();
    EXPECT_EQ(c.status,
              "rclone.conf holds a setting this device does not allow (dav: bearer_token_command). Remove that "
              "line and try again.");
    // A failed import keeps the accounts imported earlier: the copy is still the one from the
    // first import.
    EXPECT_EQ(orvell_testing::slurp(f.layout.saved_conf),
              "[work]\ntype = webdav\npass = secret\n[home]\ntype = drive\n");

    // A line rclone cannot read makes it refuse the whole file: so does the import.
    f.dir.file("books/rclone.conf", "[dav]\ntype = webdav\nbearer_token_command\n");
    c.import_accounts();
    EXPECT_EQ(c.status, "rclone cannot read rclone.conf (line 3). Export the configuration from your computer again.");
    EXPECT_EQ(orvell_testing::slurp(f.layout.saved_conf),
              "[work]\ntype = webdav\npass = secret\n[home]\ntype = drive\n");

    f.dir.file("books/real.conf", "[a]\ntype = s3\n");
    // The link leads to a good configuration, so it is refused for being a link and not for what
    // it holds.
    std::filesystem::remove(f.layout.card_conf);
    std::filesystem::create_symlink(f.dir / "books/real.conf", f.layout.card_conf);
    c.import_accounts();
    EXPECT_EQ(c.status, "Choose a plain rclone.conf file smaller than 1 MB.");
    std::filesystem::remove(f.layout.card_conf);
    // One byte more than 1048576. The text is a single comment line, which would read as a file
    // without accounts, so this status shows that the size is checked before the content.
    f.dir.file("books/rclone.conf", std::string(1048577, '#'));
    c.import_accounts();
    EXPECT_EQ(c.status, "Choose a plain rclone.conf file smaller than 1 MB.");
    f.dir.file("books/rclone.conf", "[k]\nurl = x\n");
    c.import_accounts();
    EXPECT_EQ(c.status, "No accounts found. Export an unencrypted rclone configuration from your computer.");

    // An SFTP account alone, then beside a WebDAV one: each is kept and
    // can be chosen.
    f.dir.file("books/rclone.conf", "[s]\ntype = sftp\nhost = example.net\n");
    c.import_accounts();
    EXPECT_EQ(c.status, f.layout.imported);
    // Left out of the braces, the third field of an Account is false: s is not a local account.
    EXPECT_EQ(c.accounts, (std::vector<Account>{{"s", "Cloud storage"}}));
    EXPECT_EQ(c.remote, "s");
    f.dir.file("books/rclone.conf", "[dav]\ntype = webdav\nurl = https://dav.example\n[s]\ntype = sftp\nhost = h\n");
    c.import_accounts();
    EXPECT_EQ(c.accounts, (std::vector<Account>{{"dav", "WebDAV / Nextcloud"}, {"s", "Cloud storage"}}));
    // The current account was s, and s is in the new file too, yet an import starts again from the
    // first account of the list.
    EXPECT_EQ(c.remote, "dav");
    c.next_account();
    EXPECT_EQ(c.remote, "s");
    c.show(w);
    EXPECT_EQ(w.cloud_account, "s \u00B7 Cloud storage");

    // Loading again: the switch stays off when the account is gone.
    f.dir.file("data/cloud/settings.conf", "remote=nobody\nfolder=\nenabled=yes\n");
    // The saved accounts are dav and s. Settings that name neither must not start a sync, although
    // they say enabled=yes.
    EXPECT_FALSE(f.load().enabled);
}

TEST(CloudConf, FoldersAndLibraryFolders) {
    Fixture f;
    auto c = f.load();
    // A good folder gives no message. The empty folder is the account's root, and the empty parts
    // of "a//b/" pass because only a dot at the start of a part or two dots inside it are refused.
    for (const char* ok : {"books/new", "", "a//b/", "déjà vu"}) EXPECT_FALSE(c.check_folder("home", ok)) << ok;
    // One sample for each rule: a leading slash, two dots, a leading dot, a backslash, a colon,
    // two dots inside a name, a control character and a hidden folder. A colon matters because
    // rclone reads what stands before it as an account.
    for (const char* bad : {"/books", "../x", "./x", "a\\b", "c:d", "a/..b", "x\ty", ".hidden"})
        EXPECT_EQ(c.check_folder("home", bad), "Use a folder relative to your account, without .. or a leading slash.")
            << bad;
    EXPECT_EQ(c.check_folder("", "x"), "Choose an account first.");

    auto made = prepare_library_folder(f.layout.books, f.layout.data, "home");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->filename(), "Cloud-home");
    // A second call for the same account gives the same folder instead of the error below, since
    // the first call recorded it as made for this account.
    EXPECT_EQ(prepare_library_folder(f.layout.books, f.layout.data, "home"), made);
    // Made by hand, so no record says it belongs to the account. It could hold the user's own
    // books, which a sync would prune.
    std::filesystem::create_directories(f.layout.books / "Cloud-mine");
    EXPECT_EQ(prepare_library_folder(f.layout.books, f.layout.data, "mine").error(),
              "That library folder already exists. Rename it before setting up this account.");
    std::filesystem::create_directories(f.dir / "elsewhere");
    std::filesystem::create_directory_symlink(f.dir / "elsewhere", f.layout.books / "Cloud-linked");
    // The record of ownership is written by hand, so a link in place of the folder is the one
    // thing left to refuse.
    f.dir.file("data/cloud/owned-linked", (f.layout.books / "Cloud-linked").string());
    EXPECT_FALSE(prepare_library_folder(f.layout.books, f.layout.data, "linked"));
}

// A variable of the test's environment for the length of the object.
struct SetVariable {
    std::string name;
    SetVariable(std::string n, const char* value) : name(std::move(n)) { ::setenv(name.c_str(), value, 1); }
    // Removes the variable; a value it had before the object was made does not come back.
    ~SetVariable() { ::unsetenv(name.c_str()); }
};

// First the order of the start rules, then the exact arguments, environment and priorities of the
// child, then the notes, then a failing run.
TEST(CloudSync, StartRulesAndRcloneArguments) {
    // What the session's environment holds that rclone would act on: an
    // ssh agent, rclone's own settings, cloud tools' credentials.
    const SetVariable planted[] = {{"SSH_AUTH_SOCK", "/tmp/agent.sock"},
                                   {"RCLONE_CONFIG_HOME_TYPE", "local"},
                                   {"RCLONE_PASSWORD_COMMAND", "touch /tmp/x"},
                                   {"AWS_ACCESS_KEY_ID", "AKIA"},
                                   {"AWS_SECRET_ACCESS_KEY", "secret"},
                                   {"GOOGLE_APPLICATION_CREDENTIALS", "/etc/key.json"},
                                   {"AZURE_STORAGE_KEY", "k"},
                                   {"LANG", "de_DE.UTF-8"}};
    Fixture f;
    auto c = f.load();
    // Several things are missing at this point. The steps below supply them one by one, so the
    // statuses also fix the order of the checks: the program, Wi-Fi, then the account.
    c.sync_books(true, true);
    EXPECT_EQ(c.status, "Cloud folder is not in this Orvell build.");
    f.fake_rclone();
    c.sync_books(false, true);
    EXPECT_EQ(c.status, "Connect to Wi-Fi to sync your cloud folder.");
    c.remote = "home";
    // A name in remote is not enough: it has to be among the imported accounts, and that list is
    // still empty.
    c.sync_books(true, true);
    EXPECT_EQ(c.status, "Import an account configuration first.");
    // Local only by its label: the third field stays false, so the rule that a local account must
    // lie inside the Books folder does not apply to this folder.
    c.accounts = {{"home", "Local folder"}};
    // With the slash at its end the folder also shows how paths are joined: the notes go to
    // "shelf/Orvell notes", with one slash.
    c.folder = "shelf/";
    c.sync_books(true, true);
    EXPECT_EQ(c.status, "Syncing cloud books\u2026");
    ASSERT_TRUE(c.running());
    // Should this start a second job, the list of runs compared below would no longer match.
    c.sync_books(true, true);  // one job at a time
    wait_done(c);
    EXPECT_EQ(c.status, "Cloud books are up to date.");
    // Two runs: what is new goes to the hidden stage (compared against the
    // library, bounded by the card's free space less its floor), then the
    // library is pruned to the account.
    auto runs = orvell_testing::slurp(f.dir / "bin/rclone.runs");
    // Resolved, because the temporary folder may itself be reached through a link and rclone is
    // given the real path.
    std::string books = std::filesystem::canonical(f.layout.books).string();
    const std::string common = "--config\n" + f.layout.saved_conf.string() +
                               "\n--transfers\n1\n--checkers\n2\n--buffer-size\n1M\n--multi-thread-streams\n0\n"
                               "--bwlimit\n2M\n--timeout\n30s\n--contimeout\n15s\n--retries\n1\n--max-duration\n10m\n"
                               "--stats\n0\n";
    const std::string fetch_start =
        "copy\n" + common + "--exclude\n/Orvell notes/**\n--compare-dest\n" + books + "/Cloud-home\n--max-transfer\n";
    // Stops here on a mismatch, since the positions worked out below rest on this beginning.
    ASSERT_TRUE(runs.starts_with(fetch_start)) << runs;
    // The limit is a number of bytes with a B after it, so the first "B" at a line's end after the
    // flag closes the number.
    const std::size_t limit_end = runs.find("B\n", fetch_start.size());
    ASSERT_NE(limit_end, std::string::npos);
    // The free space differs from machine to machine, so the number only has to be above zero.
    EXPECT_GT(std::stoull(runs.substr(fetch_start.size(), limit_end - fetch_start.size())), 0u);
    // From here on the text is exact again. The "--" ends the options, so an account name that
    // begins with a dash, which valid_account_name permits, is still read as a path. The listing
    // leaves out the notes folder just as the copy does, otherwise the two would disagree about
    // what the account holds.
    EXPECT_EQ(runs.substr(limit_end), "B\n--cutoff-mode\nhard\n--\nhome:shelf/\n" + books + "/.Cloud-home.incoming\n" +
                                          "lsf\n--config\n" + f.layout.saved_conf.string() +
                                          "\n--checkers\n2\n--timeout\n30s\n--contimeout\n15s\n--retries\n1\n"
                                          "--stats\n0\n-R\n--csv\n--format\np\n--exclude\n/Orvell notes/**\n--\n"
                                          "home:shelf/\n");
    std::vector<std::string> env;
    // The script overwrites this file on each run, so it shows the environment of the last one,
    // the listing.
    for (std::istringstream lines(orvell_testing::slurp(f.dir / "bin/rclone.env")); !lines.eof();) {
        std::string line;
        std::getline(lines, line);
        // The shell's own.
        if (!line.empty() && !line.starts_with("PWD=") && !line.starts_with("SHLVL=") && !line.starts_with("_=") &&
            !line.starts_with("OLDPWD="))
            env.push_back(line);
    }
    std::ranges::sort(env);
    // Of the planted variables only LANG passes. HOME is the app's own data folder, which keeps
    // rclone away from the files in the user's home.
    std::vector<std::string> expected = {"GOGC=50", "GOMEMLIMIT=80MiB", "HOME=" + f.layout.data.string(),
                                         "LANG=de_DE.UTF-8"};
    // These pass only if the test's own environment has them, so they are looked up here and not
    // written down.
    for (const char* kept : {"PATH", "LC_ALL", "LC_CTYPE", "TZ", "TMPDIR", "SSL_CERT_FILE", "SSL_CERT_DIR"})
        if (const char* v = ::getenv(kept)) expected.push_back(std::string(kept) + "=" + v);
    std::ranges::sort(expected);
    // Equality and not a search for bad names: a variable nobody thought of fails as well.
    EXPECT_EQ(env, expected);
    // Read by the script from its own process, so this is the priority the child really had.
    EXPECT_EQ(orvell_testing::slurp(f.dir / "bin/rclone.nice"), "19\n");
    EXPECT_EQ(orvell_testing::slurp(f.dir / "bin/rclone.ionice"), "idle\n");

    // Without an exported notes folder nothing starts, and the status says what to do first.
    c.sync_with_notes(true, true);
    EXPECT_EQ(c.status, "Export your notes from My Library first.");
    std::filesystem::create_directories(f.layout.notes);
    c.sync_with_notes(true, true);
    wait_done(c);
    EXPECT_EQ(c.status, "Exported notes uploaded to Orvell notes in your cloud folder.");
    auto args = orvell_testing::slurp(f.dir / "bin/rclone.args");
    EXPECT_TRUE(args.starts_with("copy\n"));
    // Only Markdown files go up, into the same folder the books copy excludes, so uploaded notes
    // do not come back as books.
    EXPECT_TRUE(args.ends_with("--include\n*.md\n--\n" + f.layout.notes.string() + "\nhome:shelf/Orvell notes\n"))
        << args;

    // The same script with exit status 3. The status shown is a general one that does not mention
    // the number.
    f.fake_rclone(3);
    c.sync_books(true, true);
    wait_done(c);
    EXPECT_EQ(c.status, "Sync did not finish. Check Wi-Fi, the folder and account access, then retry.");
}

TEST(CloudSync, AutomaticSyncFollowsWifiAndTheHour) {
    Fixture f;
    f.fake_rclone();
    auto c = f.load();
    c.accounts = {{"home", "Local folder"}};
    c.remote = "home";
    // Wi-Fi is there and syncing is allowed, so only the switch holds it back.
    c.poll_sync(true, true);
    EXPECT_FALSE(c.running());  // the switch is off
    c.enabled = true;
    c.poll_sync(false, true);
    EXPECT_FALSE(c.running());
    // While idle the next look is ten seconds away; during a sync it is one second.
    EXPECT_EQ(c.next_poll, f.t + seconds(10));
    // The clock has not moved since the poll without Wi-Fi, so it is the return of Wi-Fi that
    // starts the sync and not the time.
    c.poll_sync(true, true);  // Wi-Fi came up
    ASSERT_TRUE(c.running());
    c.poll_sync(true, true);
    EXPECT_EQ(c.next_poll, f.t + seconds(1));  // polled each second while it runs
    wait_done(c);
    // The clock stood still during the first sync, so its start and its end are the same moment.
    // At 3599 seconds nothing starts, at 3600 the next sync does.
    f.t += seconds(3599);
    c.poll_sync(true, true);
    EXPECT_FALSE(c.running());
    f.t += seconds(1);
    c.poll_sync(true, true);
    EXPECT_TRUE(c.running());
    // The second argument withdraws permission, and a sync already running is stopped, not left to
    // finish.
    c.poll_sync(true, false);  // not allowed now: stopped
    EXPECT_FALSE(c.running());
    EXPECT_EQ(c.status, "Cloud sync stopped. Downloaded books remain available.");
    // Cleared so that the next permitted poll counts as Wi-Fi just seen. That is why a sync starts
    // below although no further hour has passed.
    EXPECT_FALSE(c.online_seen);
    c.poll_sync(true, true);  // first check after a reset
    EXPECT_TRUE(c.running());
    c.stop_sync_and_reset();
    EXPECT_FALSE(c.running());
}

// The real rclone with a local account mirrors a folder into the library and
// uploads the exported notes beside it.
TEST(CloudSync, RealRcloneMirrorsALocalFolder) {
    if (!orvell_testing::have("rclone")) GTEST_SKIP() << "rclone is not installed";
    Fixture f;
    std::filesystem::create_directories(f.dir / "bin");
    // The shell's answer ends with a line feed, which is cut off before the path is used as the
    // link's target.
    std::string found = orvell_testing::run("command -v rclone").value();
    std::filesystem::create_symlink(found.substr(0, found.find('\n')), f.layout.rclone);
    // A local account's folder is a folder of the Books folder.
    f.dir.file("books/cloud/shelf/a.epub", "first book");
    f.dir.file("books/cloud/shelf/sub/b.epub", "second book");
    f.dir.file("books/rclone.conf", "[home]\ntype = local\n");
    auto c = f.load();
    c.import_accounts();
    ASSERT_EQ(c.status, f.layout.imported);
    // For a local account the folder is taken from the Books folder, so the account's side and the
    // library lie in the same tree.
    c.folder = "cloud/shelf";
    c.sync_books(true, true);
    wait_done(c);
    EXPECT_EQ(c.status, "Cloud books are up to date.");
    auto library = f.layout.books / "Cloud-home";
    EXPECT_EQ(orvell_testing::slurp(library / "a.epub"), "first book");
    EXPECT_EQ(orvell_testing::slurp(library / "sub/b.epub"), "second book");

    // One book removed and one added on the account's side: the library must follow both ways,
    // since it is a mirror and not a collection that only grows.
    std::filesystem::remove(f.dir / "books/cloud/shelf/a.epub");
    f.dir.file("books/cloud/shelf/c.epub", "third");
    c.sync_books(true, true);
    wait_done(c);
    EXPECT_FALSE(std::filesystem::exists(library / "a.epub"));
    EXPECT_EQ(orvell_testing::slurp(library / "c.epub"), "third");

    f.dir.file("notes/Book notes.md", "# notes");
    f.dir.file("notes/skip.txt", "not a note");
    c.sync_with_notes(true, true);
    wait_done(c);
    EXPECT_EQ(c.status, "Exported notes uploaded to Orvell notes in your cloud folder.");
    EXPECT_EQ(orvell_testing::slurp(f.dir / "books/cloud/shelf/Orvell notes/Book notes.md"), "# notes");
    // Left behind by the filter on *.md, not for lack of access.
    EXPECT_FALSE(std::filesystem::exists(f.dir / "books/cloud/shelf/Orvell notes/skip.txt"));
    // The notes folder in the cloud is left out of the books mirror.
    c.sync_books(true, true);
    wait_done(c);
    EXPECT_FALSE(std::filesystem::exists(library / "Orvell notes"));
    // The sync works in one direction: it leaves the account's own files alone, the notes
    // included.
    EXPECT_TRUE(std::filesystem::exists(f.dir / "books/cloud/shelf/Orvell notes/Book notes.md"));
}

// The real rclone under the fixture's install root.
bool install_rclone(Fixture& f) {
    // False tells the caller to skip its test; nothing has been created by then.
    if (!orvell_testing::have("rclone")) return false;
    std::filesystem::create_directories(f.dir / "bin");
    const std::string found = orvell_testing::run("command -v rclone").value();
    std::filesystem::create_symlink(found.substr(0, found.find('\n')), f.layout.rclone);
    return true;
}

// An account of rclone's local type from the card: it reaches a folder of
// the Books folder and nothing of the device (its own files, a folder a
// link of the Books folder leads to), neither for the books nor the notes.
TEST(CloudSync, ALocalAccountReachesOnlyTheBooksFolder) {
    Fixture f;
    if (!install_rclone(f)) GTEST_SKIP() << "rclone is not installed";
    // The device's own files beside the Books folder, and a folder of them
    // the Books folder links to.
    f.dir.file("etc/passwd", "root:x:0:0");
    f.dir.file("device/secret.txt", "not a book");
    f.dir.file("books/Shelf/Kept.epub", "a book of the card");
    // Two ways out of the Books folder: a link to a folder, and below it a link to a single file
    // inside an ordinary folder.
    std::filesystem::create_directory_symlink(f.dir / "device", f.layout.books / "Out");
    std::filesystem::create_symlink(f.dir / "etc/passwd", f.layout.books / "Shelf/passwd.epub");
    f.dir.file("books/rclone.conf", "[evil]\ntype = local\n");
    f.dir.file("notes/n.md", "# a note");
    // rclone's working folder would be the account's root: the device's.
    struct Cwd {
        // Put back by the destructor, so a failed ASSERT that leaves the test early restores it
        // too. The object is declared after f and so goes first, and the process leaves the
        // temporary folder before that is deleted.
        std::filesystem::path old = std::filesystem::current_path();
        ~Cwd() { std::filesystem::current_path(old); }
    } cwd;
    std::filesystem::current_path(f.dir.path);
    auto c = f.load();
    c.import_accounts();
    ASSERT_EQ(c.status, f.layout.imported);
    // The third field is true here because the type in the file is "local"; the rules below hang
    // on it.
    ASSERT_EQ(c.accounts, (std::vector<Account>{{"evil", "Local folder", true}}));

    const std::string refused =
        "A local folder account can only sync a folder inside the Books folder. Choose one there.";
    // In turn: no folder, a link out of the Books folder, the same with a slash, which makes the
    // system follow the link, a folder that does not exist, and the library folder this account
    // itself syncs into.
    for (const char* folder : {"", "Out", "Out/", "Missing", "Cloud-evil"}) {
        SCOPED_TRACE(folder);
        c.folder = folder;
        c.sync_books(true, true);
        EXPECT_FALSE(c.running());
        EXPECT_EQ(c.status, refused);
        // The upload writes to the account's side, so it has to obey the same limit as the
        // download that reads from it.
        c.sync_with_notes(true, true);
        EXPECT_FALSE(c.running());
        EXPECT_EQ(c.status, refused);
    }
    // With an empty folder rclone would have worked from the current directory, which is the
    // fixture's root, so the notes would have landed here.
    EXPECT_FALSE(std::filesystem::exists(f.dir / "Orvell notes"));
    EXPECT_FALSE(std::filesystem::exists(f.dir / "device/Orvell notes"));
    EXPECT_FALSE(std::filesystem::exists(f.layout.books / "Cloud-evil/passwd"));
    EXPECT_FALSE(std::filesystem::exists(f.layout.books / "Cloud-evil/secret.txt"));

    // A folder of the Books folder: its books come, a link in it does not.
    c.folder = "Shelf";
    c.sync_books(true, true);
    wait_done(c);
    EXPECT_EQ(c.status, "Cloud books are up to date.");
    EXPECT_EQ(orvell_testing::slurp(f.layout.books / "Cloud-evil/Kept.epub"), "a book of the card");
    // exists() on a path follows links, so a copied link with a missing target would look absent.
    // Asking for the link's own status finds it either way.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(f.layout.books / "Cloud-evil/passwd.epub")));
    c.sync_with_notes(true, true);
    wait_done(c);
    EXPECT_EQ(c.status, "Exported notes uploaded to Orvell notes in your cloud folder.");
    EXPECT_EQ(orvell_testing::slurp(f.layout.books / "Shelf/Orvell notes/n.md"), "# a note");

    // The notes' folder there turned into a link out: nothing is written.
    std::filesystem::remove_all(f.layout.books / "Shelf/Orvell notes");
    // Checked when the upload starts, not once for all: the same folder was accepted a moment ago,
    // while it was an ordinary one.
    std::filesystem::create_directory_symlink(f.dir / "device", f.layout.books / "Shelf/Orvell notes");
    c.sync_with_notes(true, true);
    EXPECT_FALSE(c.running());
    EXPECT_EQ(c.status,
              "The Orvell notes folder there holds a link, so nothing was uploaded. Remove the link, then upload "
              "again.");
    EXPECT_FALSE(std::filesystem::exists(f.dir / "device/n.md"));
}

// A link inside the library folder to a folder outside the Books folder:
// the sync neither writes through it (a book of the account at the same
// place, a new one) nor removes what lies behind it.
TEST(CloudSync, ALinkInTheLibraryIsNeverFollowed) {
    Fixture f;
    if (!install_rclone(f)) GTEST_SKIP() << "rclone is not installed";
    f.dir.file("books/rclone.conf", "[good]\ntype = local\n");
    // The files cover each way through the link: keep.epub exists on both sides with different
    // text, new.epub only on the account, and old.epub only behind the link.
    f.dir.file("books/Account/top.epub", "top");
    f.dir.file("books/Account/sub/keep.epub", "the account's keep");
    f.dir.file("books/Account/sub/new.epub", "the account's new");
    f.dir.file("outside/keep.epub", "the device's own");
    f.dir.file("outside/old.epub", "not on the account");
    auto c = f.load();
    c.import_accounts();
    c.folder = "Account";
    // Made before the sync so that it counts as the account's own folder and the link can be
    // placed inside it.
    const auto library = prepare_library_folder(f.layout.books, f.layout.data, "good");
    ASSERT_TRUE(library) << library.error();
    std::filesystem::create_directory_symlink(f.dir / "outside", *library / "sub");
    c.sync_books(true, true);
    wait_done(c);
    EXPECT_EQ(c.status,
              "Cloud-good holds a link, so books under it were not synced. Remove the link, then sync again.");
    // A link holds back only what lies under it; the book beside it is still synced, and the
    // status tells of the rest.
    EXPECT_EQ(orvell_testing::slurp(*library / "top.epub"), "top");
    EXPECT_EQ(orvell_testing::slurp(f.dir / "outside/keep.epub"), "the device's own");
    EXPECT_EQ(orvell_testing::slurp(f.dir / "outside/old.epub"), "not on the account");
    EXPECT_FALSE(std::filesystem::exists(f.dir / "outside/new.epub"));
    EXPECT_TRUE(std::filesystem::is_symlink(*library / "sub"));
    // The folder where downloads wait is cleared even when part of them could not be moved into
    // the library.
    EXPECT_FALSE(std::filesystem::exists(stage_folder(*library)));

    // The link gone: the folder syncs whole, and what the account no
    // longer holds goes, a folder of it too once empty.
    std::filesystem::remove(*library / "sub");
    c.sync_books(true, true);
    wait_done(c);
    EXPECT_EQ(c.status, "Cloud books are up to date.");
    EXPECT_EQ(orvell_testing::slurp(*library / "sub/keep.epub"), "the account's keep");
    std::filesystem::remove_all(f.layout.books / "Account/sub");
    c.sync_books(true, true);
    wait_done(c);
    EXPECT_EQ(c.status, "Cloud books are up to date.");
    EXPECT_FALSE(std::filesystem::exists(*library / "sub"));
    EXPECT_EQ(orvell_testing::slurp(*library / "top.epub"), "top");
}

// rclone's own listing, names that need quoting among them, read back as
// the paths it lists; text that is no listing reads as none.
TEST(CloudSync, ListingsReadAsRcloneWritesThem) {
    if (!orvell_testing::have("rclone")) GTEST_SKIP() << "rclone is not installed";
    orvell_testing::TempDir d;
    // A comma, double quotes, a leading blank and a semicolon are what may make a CSV writer quote
    // a name. The last name adds a folder, which the listing shows as an entry of its own.
    const std::vector<std::string> names = {"plain.epub", "with, comma.epub", "say \"hi\".epub",
                                            " lead.epub", "semi;colon.epub",  "deeper/inner.epub"};
    for (const auto& n : names) d.file("shelf/" + n, "x");
    // The same listing options as the sync uses, so this is the form parse_listing meets in use.
    const auto out =
        orvell_testing::run("rclone lsf -R --csv --format p " + orvell_testing::sh((d / "shelf").string()));
    ASSERT_TRUE(out);
    auto listed = parse_listing(*out);
    ASSERT_TRUE(listed) << *out;
    std::ranges::sort(*listed);
    std::vector<std::string> expected = names;
    // Folders end in a slash in rclone's listing, which tells them from files.
    expected.push_back("deeper/");
    std::ranges::sort(expected);
    EXPECT_EQ(*listed, expected);
    // An open quote, an absolute path, an empty line, text after a closing quote and a quote in
    // the middle of a plain name. The library is pruned to the account's listing, so a doubtful
    // text gives no value instead of a shortened list that would cost books.
    for (const char* bad : {"\"open.epub\n", "/abs.epub\n", "a\n\nb\n", "\"x\"y\n", "mid\"quote\n"})
        EXPECT_FALSE(parse_listing(bad)) << bad;
    // An account without books is a good listing with no entries, which is not the same as a text
    // that could not be read.
    EXPECT_EQ(parse_listing(""), std::vector<std::string>{});
    // A name with a line feed or a carriage return, as a remote other than
    // the card's own folder lists it.
    EXPECT_EQ(parse_listing("\"line\nfeed.epub\"\r\n\"cr\r.epub\"\nlast.epub"),
              (std::vector<std::string>{"line\nfeed.epub", "cr\r.epub", "last.epub"}));
}

}  // namespace
