// The developer access and terminal pages in a wired session, touched where
// a user touches: keys made by ssh-keygen go through the page's two taps
// into the authorized keys a real sshd reads, and a real bash runs on the
// terminal's pseudo-terminal, typed on the on-screen keyboard.
#include "session_fixture.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <QQuickItem>

#include "loop.h"
#include "features/developer/developer.h"
#include "orvell_platform_linux/child.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"
#include "standins.h"

namespace {

namespace ss = velmar_launcher::slate_session;
namespace dev = velmar_launcher::developer;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvell_testing::sh;

std::string q(const QString& s) { return s.toStdString(); }

QQuickItem* find_item(QQuickItem* under, const QString& name) {
    if (!under) return nullptr;
    for (QQuickItem* child : under->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* found = find_item(child, name)) return found;
    }
    return nullptr;
}
QQuickItem* item(ss::Session& s, const char* name) { return find_item(s.win().root(), QString::fromUtf8(name)); }
std::string text_of(ss::Session& s, const char* name, const char* property = "text") {
    QQuickItem* it = item(s, name);
    return it ? it->property(property).toString().toStdString() : std::string("<absent>");
}

// A tap at a window point, as the dispatch hands one to the window.
void tap(session_test::SessionFixture& f, double x, double y) {
    auto& host = f.session().platform->host();
    host.pointer_move(QPointF(x, y));
    host.pointer_press(QPointF(x, y));
    host.pointer_release(QPointF(x, y));
    f.settle();
}

std::uint16_t spare_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

constexpr double kImportRow = 856, kRemovalRow = 960;

TEST(DeveloperPageInSession, KeysFromSshKeygenTakeTwoTapsAndOnlyEd25519PublicKeysGetIn) {
    if (!orvell_testing::have("ssh-keygen")) GTEST_SKIP() << "openssh-client is not installed";
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    orvell_testing::TempDir dir;
    dev::KeyPaths paths;
    paths.public_key = dir / "books/ssh-key.pub";
    paths.managed_record = dir / "preferences/ssh-managed-key";
    paths.authorized_keys = dir / "home/.ssh/authorized_keys";
    paths.install_root = true;
    dev::Surroundings around;
    around.proc = dir / "proc";
    around.sys = dir / "sys";
    around.usb_interface = "usb0";
    // The session's own handler is replaced by one over the scratch files:
    // this machine's own authorized keys are never touched.
    auto page = velmar_launcher::features::developer::Feature::wire(w, paths, around);
    const std::string d = sh(dir.path.string());
    ASSERT_TRUE(orvell_testing::run("cd " + d +
                                    " && ssh-keygen -q -t ed25519 -N '' -C me@laptop -f user && "
                                    "ssh-keygen -q -t rsa -b 2048 -N '' -f rsa"));
    fs::create_directories(dir / "home/.ssh");
    dir.file("home/.ssh/authorized_keys", "");
    dir.file("proc/net/tcp", "  sl  local_address rem_address   st\n");

    // The word the transfer page's row sends shows the page.
    w.invoke_developer_action(QStringLiteral("open"));
    f.settle();
    EXPECT_EQ(q(w.model()->get_current_page()), "developer");
    EXPECT_EQ(text_of(s, "DeveloperServiceRow", "value"), "Not listening on port 22");
    EXPECT_EQ(text_of(s, "DeveloperAddress"), "Connect USB or Wi-Fi to see the address.");
    EXPECT_EQ(text_of(s, "DeveloperKeyLine"), "No key imported through Orvell");

    // Refused, each with its sentence, and nothing authorized.
    std::string big(70 * 1024, 'A');
    const struct {
        std::string content;
        const char* message;
    } refused[] = {
        {orvell_testing::slurp(dir / "rsa.pub"), "Use an Ed25519 public key (.pub), never a private key."},
        {orvell_testing::slurp(dir / "user"), "Use a file containing one Ed25519 public key."},
        {big, "Key file must be a regular file smaller than 64 KiB."},
    };
    for (const auto& r : refused) {
        dir.file("books/ssh-key.pub", r.content);
        tap(f, 400, kImportRow);
        EXPECT_EQ(text_of(s, "DeveloperMessage"), r.message);
        EXPECT_EQ(text_of(s, "DeveloperImportRow", "title"), "Import public key") << "nothing waits";
        EXPECT_EQ(orvell_testing::slurp(paths.authorized_keys), "");
    }

    // The Ed25519 key: the first tap only shows its fingerprint, the one
    // ssh-keygen -l prints on the computer.
    dir.file("books/ssh-key.pub", orvell_testing::slurp(dir / "user.pub"));
    tap(f, 400, kImportRow);
    auto listed = orvell_testing::run("ssh-keygen -l -f " + sh((dir / "user.pub").string()));
    ASSERT_TRUE(listed);
    const std::string print =
        listed->substr(listed->find(' ') + 1, listed->find(' ', listed->find(' ') + 1) - listed->find(' ') - 1);
    ASSERT_TRUE(print.starts_with("SHA256:")) << *listed;
    EXPECT_EQ(q(w.model()->get_ssh_import_fingerprint()), print);
    EXPECT_NE(text_of(s, "DeveloperMessage").find(print), std::string::npos) << text_of(s, "DeveloperMessage");
    EXPECT_EQ(text_of(s, "DeveloperImportRow", "title"), "Confirm import of this key");
    EXPECT_EQ(orvell_testing::slurp(paths.authorized_keys), "") << "one tap authorizes nothing";
    // Cancelling drops the wait: the next tap starts over.
    tap(f, 400, 1064);
    EXPECT_EQ(text_of(s, "DeveloperImportRow", "title"), "Import public key");
    tap(f, 400, kImportRow);

    // A real sshd on a loopback port, if it can run here.
    std::optional<orvell_platform_linux::child::Child> server;
    std::uint16_t port = 0;
    const bool with_sshd = ::access("/usr/sbin/sshd", X_OK) == 0 && orvell_testing::have("ssh") && ::geteuid() == 0;
    if (with_sshd) {
        fs::create_directories("/run/sshd");
        ASSERT_TRUE(orvell_testing::run("cd " + d + " && ssh-keygen -q -t ed25519 -N '' -f host"));
        port = spare_port();
        dir.file("sshd_config", "ListenAddress 127.0.0.1\nPort " + std::to_string(port) + "\nHostKey " +
                                    (dir / "host").string() + "\nAuthorizedKeysFile " + paths.authorized_keys.string() +
                                    "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
                                    "PermitRootLogin prohibit-password\nStrictModes no\nPidFile none\n");
        orvell_platform_linux::child::Command plan;
        plan.argv = {"/usr/sbin/sshd", "-D", "-e", "-f", (dir / "sshd_config").string()};
        plan.out = plan.err = orvell_platform_linux::child::Stream::Null;
        auto started = orvell_platform_linux::child::start(plan);
        ASSERT_TRUE(started) << started.error().text();
        server.emplace(std::move(*started));
        bool up = false;
        orvell_testing::within(
            orvell_testing::kGuard,
            [&] {
                return up = orvell_testing::run("ssh-keyscan -p " + std::to_string(port) +
                                                " 127.0.0.1 2>/dev/null | grep -q ed25519")
                                .has_value();
            },
            100ms);
        ASSERT_TRUE(up);
    }
    auto login = [&] {
        return orvell_testing::run("ssh -q -p " + std::to_string(port) + " -i " + sh((dir / "user").string()) +
                                   " -o BatchMode=yes -o IdentitiesOnly=yes -o StrictHostKeyChecking=no"
                                   " -o UserKnownHostsFile=/dev/null -o ConnectTimeout=10 root@127.0.0.1 echo in"
                                   " 2>/dev/null");
    };
    if (with_sshd) {
        EXPECT_FALSE(login()) << "in before the second tap";
    }

    tap(f, 400, kImportRow);
    EXPECT_EQ(text_of(s, "DeveloperMessage"),
              "Public key imported. Connect from the computer that owns its private key.");
    const std::string line = orvell_testing::slurp(dir / "user.pub");
    const std::string encoded = line.substr(12, 68);
    EXPECT_EQ(text_of(s, "DeveloperKeyLine"), "Ed25519 key ending " + encoded.substr(56));
    EXPECT_NE(orvell_testing::slurp(paths.authorized_keys).find(encoded), std::string::npos);
    if (with_sshd) {
        EXPECT_EQ(login(), std::optional<std::string>("in\n"));
    }

    // Removal: two taps on the same row.
    ASSERT_TRUE(item(s, "KeyRemovalRow"));
    tap(f, 400, kRemovalRow);
    EXPECT_NE(orvell_testing::slurp(paths.authorized_keys).find(encoded), std::string::npos);
    tap(f, 400, kRemovalRow);
    EXPECT_EQ(text_of(s, "DeveloperMessage"), "Imported key removed. Existing stock and installer keys were kept.");
    EXPECT_EQ(orvell_testing::slurp(paths.authorized_keys).find(encoded), std::string::npos);
    EXPECT_FALSE(item(s, "KeyRemovalRow"));
    if (with_sshd) {
        EXPECT_FALSE(login()) << "in after the removal";
    }
    server.reset();  // killed with its group and reaped
    if (!with_sshd) GTEST_SKIP() << "the page's work is checked; sshd needs root and openssh-server here";
}

// The key number of the first cap on the shown keyboard that `pick` wants.
std::optional<int> cap(ss::Session& s, const std::function<bool(const velmar_ui::keyboard::Cap&)>& pick) {
    for (const auto& row : s.features.keyboard->layout().keyboard_rows)
        for (std::size_t i = 0; i < row.keys.size(); ++i)
            if (pick(row.keys[i])) return static_cast<int>(row.first + i);
    return std::nullopt;
}
bool type(session_test::SessionFixture& f, std::string_view text) {
    namespace kb = velmar_ui::keyboard;
    auto& s = f.session();
    for (char c : text) {
        const auto find = [&] {
            return c == ' '    ? cap(s, [](const kb::Cap& k) { return k.kind == kb::Kind::Space; })
                   : c == '\n' ? cap(s, [](const kb::Cap& k) { return k.kind == kb::Kind::Action; })
                               : cap(s, [c](const kb::Cap& k) { return k.text == std::string(1, c); });
        };
        auto key = find();
        // Digits live on the other layer: switch, as a user does.
        for (int tries = 0; !key && tries < 2; ++tries) {
            auto layer = cap(s, [](const kb::Cap& k) { return k.kind == kb::Kind::Layer; });
            if (!layer) break;
            f.window().invoke_keyboard_key_tapped(*layer);
            f.settle();
            key = find();
        }
        if (!key) {
            ADD_FAILURE() << "no key for '" << c << "'";
            return false;
        }
        f.window().invoke_keyboard_key_tapped(*key);
    }
    f.settle();
    return true;
}
std::string screen_text(const ss::Terminal& t) {
    const auto sc = t.shell()->screen();
    std::string all;
    for (std::uint16_t r = 0; r < sc.rows; ++r) {
        std::string row = sc.row_text(r);
        row.erase(row.find_last_not_of(' ') + 1);
        all += row + "\n";
    }
    return all;
}
// Turns of the loop until `done` holds.
bool turns_until(ss::Session& s, const std::function<bool()>& done) {
    ss::turn(s);
    return orvell_testing::within(orvell_testing::kGuard, done, [&] {
        std::this_thread::sleep_for(10ms);
        ss::turn(s);
    });
}

TEST(TerminalPageInSession, ARealBashTypedOnTheKeyboardEndsWithTheNoticeAndATapStartsAnother) {
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "bash is not installed";
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    w.set_current_page(QStringLiteral("terminal"));
    ss::turn(s);
    ASSERT_TRUE(s.features.terminal && s.features.terminal->terminal().has_shell());
    // bash in place of the profile's shell, with nothing of this machine's
    // start-up files. It starts in its home, which its prompt shows as "~":
    // the folder the tests run in, wherever the tree lies, can make the
    // prompt long enough that the typed line wraps onto a second row.
    auto& t = s.features.terminal->terminal();
    velmar_launcher::features::terminal::TerminalView started;
    {
        // Named as getcwd names it, so that bash sees its home in it.
        const fs::path home = fs::canonical(f.root()), was = fs::current_path();
        fs::current_path(home);
        t.start_command(started, "/bin/bash", {"TERM=xterm", "HOME=" + home.string(), "PATH=/usr/bin:/bin"});
        fs::current_path(was);
    }
    ASSERT_TRUE(t.has_shell());
    ASSERT_TRUE(item(s, "TerminalFocus"));
    // The prompt is whatever the system's bash start-up sets.
    ASSERT_TRUE(turns_until(s, [&] { return screen_text(t).find_first_not_of('\n') != std::string::npos; }));

    ASSERT_TRUE(type(f, "seq 3\n"));
    EXPECT_TRUE(turns_until(s, [&] { return screen_text(t).find("seq 3\n1\n2\n3\n") != std::string::npos; }))
        << screen_text(t);

    // Ctrl-C from the keyboard's own Ctrl key stops a command that would
    // hold the shell for half a minute (typed once it runs, as a user
    // would: a Ctrl-C that comes before the shell has read the line goes to
    // the shell instead).
    ASSERT_TRUE(type(f, "sleep 31.5\n"));
    // The sleep is looked for among this shell's children: another suite on
    // the machine may run the same test.
    const std::string sleeping = "pgrep -P " + std::to_string(t.shell()->pid()) + " -x -f 'sleep 31.5' >/dev/null";
    ASSERT_TRUE(turns_until(s, [&] { return orvell_testing::run(sleeping).has_value(); }));
    auto ctrl = cap(s, [](const velmar_ui::keyboard::Cap& k) { return k.kind == velmar_ui::keyboard::Kind::Ctrl; });
    ASSERT_TRUE(ctrl);
    f.window().invoke_keyboard_key_tapped(*ctrl);
    ASSERT_TRUE(type(f, "c"));
    ASSERT_TRUE(type(f, "echo stopped\n"));
    EXPECT_TRUE(turns_until(s, [&] { return screen_text(t).find("\nstopped\n") != std::string::npos; }))
        << screen_text(t);

    ASSERT_TRUE(type(f, "exit\n"));
    EXPECT_TRUE(turns_until(s, [&] { return !t.has_shell(); }));
    f.settle();
    EXPECT_TRUE(w.model()->get_terminal_open());
    EXPECT_EQ(text_of(s, "TerminalClosedText"), "The shell has closed. Tap to start another.");
    // A tap on the notice: the next turn starts a shell and the notice goes.
    tap(f, 600, 600);
    EXPECT_TRUE(turns_until(s, [&] { return t.has_shell(); }));
    f.settle();
    EXPECT_FALSE(w.model()->get_terminal_open());
    EXPECT_FALSE(item(s, "TerminalClosedNotice"));
    // Control from the keyboard's own key: Ctrl, then d, on an empty line
    // ends that shell too.
    ASSERT_TRUE(turns_until(s, [&] { return screen_text(t).find_first_not_of('\n') != std::string::npos; }));
    f.window().invoke_keyboard_key_tapped(*ctrl);
    ASSERT_TRUE(type(f, "d"));
    EXPECT_TRUE(turns_until(s, [&] { return !t.has_shell(); }));
    f.settle();
    EXPECT_TRUE(w.model()->get_terminal_open());
}

// A login shell whose profile writes what once held the terminal's screen
// model for good (a repeat of the previous character on a fresh terminal,
// after a reset, after a C1 control written in UTF-8, after a zero-width
// space, and a wide character repeated from the last column): the loop
// keeps turning, the shell's next words show, and a tap on the header's
// back chevron leaves the page for My Apps.
TEST(TerminalPageInSession, AProfileThatOnceHeldTheScreenModelLeavesThePageToATap) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    w.set_current_page(QStringLiteral("terminal"));
    ss::turn(s);
    ASSERT_TRUE(s.features.terminal && s.features.terminal->terminal().has_shell());
    const fs::path home = f.root() / "shell-home";
    orvell_testing::put(home / ".profile",
                        "printf '\\033[b\\033c\\033[3b\\302\\200\\033[b\\342\\200\\213\\033[9b'\n"
                        "printf '\\344\\270\\200\\033[1;999H\\033[b\\r\\n'\n"
                        "echo profile-done\n");
    auto& t = s.features.terminal->terminal();
    velmar_launcher::features::terminal::TerminalView started;
    t.start_command(started, "/bin/sh", {"TERM=xterm", "HOME=" + home.string(), "PATH=/usr/bin:/bin"});
    ASSERT_TRUE(t.has_shell());
    EXPECT_TRUE(turns_until(s, [&] { return screen_text(t).find("profile-done") != std::string::npos; }))
        << screen_text(t);
    // The shell is still there to type into.
    ASSERT_TRUE(type(f, "echo still here\n"));
    EXPECT_TRUE(turns_until(s, [&] { return screen_text(t).find("\nstill here\n") != std::string::npos; }))
        << screen_text(t);
    tap(f, 100, 210);
    ss::turn(s);
    EXPECT_EQ(q(w.model()->get_current_page()), "apps");
    EXPECT_FALSE(t.has_shell());
}

}  // namespace

namespace {

// A recorded place search and a seven-day forecast as the weather service
// answers them.
constexpr const char* kGeocode =
    R"({"results":[)"
    R"({"id":2661552,"name":"Bern","latitude":46.94809,"longitude":7.44744,"elevation":542.0,"feature_code":"PPLC","country_code":"CH","timezone":"Europe/Zurich","population":121631,"country":"Switzerland","admin1":"Bern"},)"
    R"({"id":4281730,"name":"Bern","latitude":39.96167,"longitude":-95.49661,"country_code":"US","country":"United States","admin1":"Kansas"},)"
    R"({"id":5246135,"name":"Bern","latitude":44.62468,"longitude":-89.29167,"country_code":"US","country":"United States","admin1":"Wisconsin"},)"
    R"({"id":2661551,"name":"Bern-Mittelland","latitude":46.9,"longitude":7.5,"country_code":"CH","country":"Switzerland","admin1":"Bern"},)"
    R"({"id":2950159,"name":"Bernau","latitude":52.67982,"longitude":13.58708,"country_code":"DE","country":"Germany","admin1":"Brandenburg"},)"
    R"({"id":2950158,"name":"Bernburg","latitude":51.79464,"longitude":11.7401,"country_code":"DE","country":"Germany","admin1":"Saxony-Anhalt"},)"
    R"({"id":3182164,"name":"Bernalda","latitude":40.41,"longitude":16.69,"country_code":"IT","country":"Italy","admin1":"Basilicate"},)"
    R"({"id":2661550,"name":"Berneck","latitude":47.42,"longitude":9.61,"country_code":"CH","country":"Switzerland","admin1":"Saint Gallen"})"
    R"(],"generationtime_ms":0.83)"
    "}";
constexpr const char* kForecast =
    R"({"latitude":44.62,"longitude":-89.29,"generationtime_ms":0.09,"utc_offset_seconds":0,"timezone":"GMT","elevation":380.0,)"
    R"("current_units":{"time":"iso8601","interval":"seconds","temperature_2m":"°C","apparent_temperature":"°C","relative_humidity_2m":"%","weather_code":"wmo code","wind_speed_10m":"km/h"},)"
    R"("current":{"time":"2024-05-02T09:00","interval":900,"temperature_2m":14.2,"apparent_temperature":12.9,"relative_humidity_2m":71,"weather_code":3,"wind_speed_10m":9.4},)"
    R"("daily_units":{"time":"iso8601","weather_code":"wmo code","temperature_2m_max":"°C","temperature_2m_min":"°C","precipitation_probability_max":"%"},)"
    R"("daily":{"time":["2024-05-02","2024-05-03","2024-05-04","2024-05-05","2024-05-06","2024-05-07","2024-05-08"],)"
    R"("weather_code":[3,61,80,0,1,95,71],"temperature_2m_max":[17.1,15.4,13.9,19.8,21.2,18.5,9.7],)"
    R"("temperature_2m_min":[8.2,9.1,7.5,6.9,10.4,11.8,2.1],"precipitation_probability_max":[10,80,65,0,5,90,70]}})";

TEST(WeatherPagesInSession, SearchPickAndAWeekOfDaysWithinTheirRoom) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    orvell_testing::put(s.root / "recorded/geocode.json", kGeocode);
    orvell_testing::put(s.root / "recorded/forecast.json", kForecast);
    const std::string rec = sh((s.root / "recorded").string());
    standins::script(s.root / "bin/slate-weather",
                     "state=\"$VELMAR_WEATHER_STATE\"\n"
                     "case \"$1\" in\n"
                     "geocode) cp " +
                         rec +
                         "/geocode.json \"$state/geocode.json\"; date +%s >\"$state/geocode.stamp\" ;;\n"
                         "fetch) cp " +
                         rec +
                         "/forecast.json \"$state/weather.json\"; date +%s >\"$state/weather.stamp\" ;;\n"
                         "*) exit 2 ;;\n"
                         "esac\n");
    w.set_weather_return_page(QStringLiteral("home"));
    w.set_current_page(QStringLiteral("weather-setup"));
    f.settle();
    tap(f, 400, 440);  // "Place"
    ASSERT_TRUE(w.model()->get_place_entry_open());
    w.invoke_place_entry_accepted(QStringLiteral("Bern"));  // what the field hands over
    ASSERT_TRUE(turns_until(s, [&] { return w.model()->get_weather_places()->count() > 0; }));
    f.settle();
    ASSERT_EQ(w.model()->get_weather_places()->count(), 8);
    EXPECT_EQ(text_of(s, "PlaceResultsHeading"), "Pick One");
    const QQuickItem* third = item(s, "PlaceResultRow2");
    ASSERT_TRUE(third);
    EXPECT_EQ(find_item(const_cast<QQuickItem*>(third), QStringLiteral("PlaceName"))->property("text").toString(),
              QStringLiteral("Bern"));
    EXPECT_EQ(find_item(const_cast<QQuickItem*>(third), QStringLiteral("PlaceDetail"))->property("text").toString(),
              QStringLiteral("Wisconsin, United States"));
    // Eight found, room for six above the navigation bar.
    EXPECT_TRUE(item(s, "PlaceResultRow5")->isVisible());
    EXPECT_FALSE(item(s, "PlaceResultRow6")->isVisible());

    tap(f, 400, 908 + 208 + 50);  // the third: Bern, Wisconsin
    EXPECT_EQ(q(w.model()->get_current_page()), "weather");
    ASSERT_TRUE(turns_until(s, [&] { return w.model()->get_weather_days()->count() > 0; }));
    f.settle();
    // Seven days recorded; the page's band holds six, and nothing reaches
    // the "Location and units" row.
    EXPECT_EQ(w.model()->get_weather_days()->count(), 6);
    EXPECT_TRUE(item(s, "WeatherNowBlock"));
    EXPECT_FALSE(item(s, "WeatherStatus"));
    EXPECT_EQ(text_of(s, "WeatherPlace"), "Bern");
    EXPECT_EQ(text_of(s, "WeatherTemperature"), "14\u00B0");
    QQuickItem* last = item(s, "WeatherDayRow5");
    ASSERT_TRUE(last);
    EXPECT_LE(last->mapRectToScene(QRectF(0, 0, last->width(), last->height())).bottom(), 1413);

    // Units from the set-up page, and back where it was opened from.
    tap(f, 400, 1460);  // "Location and units"
    EXPECT_EQ(q(w.model()->get_current_page()), "weather-setup");
    tap(f, 400, 544);  // "Temperature"
    EXPECT_EQ(text_of(s, "WeatherUnitsRow", "value"), "Fahrenheit");
    tap(f, 91, 203);
    EXPECT_EQ(q(w.model()->get_current_page()), "weather");
    EXPECT_EQ(text_of(s, "WeatherTemperature"), "58\u00B0");
}

TEST(SyncPageInSession, TheSwitchIsRefusedUntilLoggedInAndTheHelpersAnswersShow) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    const fs::path answer = s.root / "answer";
    // The helper answers as the file says: the server's status and body.
    standins::script(s.root / "bin/slate-sync", "cat " + sh(answer.string()) + "\n");
    w.invoke_open_sync();
    f.settle();
    ASSERT_EQ(q(w.model()->get_current_page()), "sync");
    EXPECT_EQ(text_of(s, "SyncUserRow", "value"), "Not set");

    tap(f, 600, 1150);  // the switch, logged out
    EXPECT_FALSE(w.model()->get_sync_enabled());
    EXPECT_FALSE(item(s, "SyncShareRow")->property("checked").toBool());
    EXPECT_EQ(text_of(s, "SyncStatusLine"), "Log in before turning on reading progress sync.");

    const auto fill = [&](double y, const char* value) {
        tap(f, 400, y);
        ASSERT_TRUE(w.model()->get_sync_form_open());
        // What the form's field hands over as the user types and accepts.
        w.invoke_sync_form_edited(QString::fromUtf8(value));
        w.invoke_sync_form_accepted(QString::fromUtf8(value));
        f.settle();
    };
    fill(440, "http://127.0.0.1:9/");
    fill(544, "reader");
    fill(648, "secret");
    EXPECT_EQ(text_of(s, "SyncUserRow", "value"), "reader");
    EXPECT_NE(text_of(s, "SyncPasswordRow", "value"), "secret") << "the password never reaches the page";

    orvell_testing::put(answer, "status\t401\nbody\t{\"message\":\"Unauthorized\"}\n");
    tap(f, 400, 952);  // log in
    EXPECT_TRUE(turns_until(s, [&] { return text_of(s, "SyncStatusLine") == "Unauthorized"; }))
        << text_of(s, "SyncStatusLine");
    orvell_testing::put(answer, "status\t200\nbody\t{\"authorized\":\"OK\"}\n");
    tap(f, 400, 952);
    EXPECT_TRUE(turns_until(s, [&] { return text_of(s, "SyncStatusLine") == "Logged in."; }))
        << text_of(s, "SyncStatusLine");
    EXPECT_EQ(text_of(s, "SyncLoginRow", "value"), "Log out");
    tap(f, 600, 1150);
    EXPECT_TRUE(w.model()->get_sync_enabled());
    EXPECT_TRUE(item(s, "SyncShareRow")->property("checked").toBool());
}

}  // namespace
