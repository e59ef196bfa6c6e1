/*
 * Builds a whole session inside the test process, over a panel held in memory, and takes it down
 * so that the next test can reuse the toolkit host. The constructor redirects the session's output
 * and the environment first, then fills in the profile, panel, host, input and window in the order
 * they depend on each other. The host and its pixels rest in a process-wide holder between
 * fixtures, move into the session while one lives, and go back in the destructor. Two further
 * helpers let a test watch when an input is closed and what the session holds as an update is
 * sent.
 */
#include "session_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <QCoreApplication>

#include "lines.h"
#include "startup.h"
#include "velmar_ui/toolkit/host.h"

namespace session_test {

namespace ss = velmar_launcher::slate_session;
namespace fb = velmar_ui::fb;

namespace {

// The host and the frame it renders into, between fixtures.
struct Kept {
    velmar_ui::frame::Pixels pixels;
    // Declared after the pixels, so it is destroyed before the frame it renders into.
    std::unique_ptr<ss::SessionPlatform> platform;
};
Kept& kept() {
    static Kept k;
    return k;
}

// The host goes while the test program still runs, not among the static
// objects at its exit, after Qt's own.
class HostKeeper : public ::testing::Environment {
public:
    // GoogleTest calls this after the last test, while main is still running.
    void TearDown() override { let_the_host_go(); }
};
// GoogleTest takes ownership of the environment and deletes it, hence the bare new. Registering
// during static initialisation puts it in place before the tests run.
[[maybe_unused]] ::testing::Environment* const keeper = ::testing::AddGlobalTestEnvironment(new HostKeeper);

}  // namespace

namespace {

// The panel's back end that runs a probe at each update.
class Probed final : public fb::OwnerSide {
public:
    explicit Probed(std::function<void()> probe) : probe_(std::move(probe)) {}
    std::optional<std::uint32_t> update(fb::Rect, std::uint32_t, std::uint32_t) override {
        // Runs before the marker is handed back, so the caller is still inside its update. Markers
        // count from 1.
        probe_();
        return ++marker_;
    }
    orvell_platform::Status wait_for_update(std::uint32_t) override { return {}; }
    orvell_platform::Status quiesce() override { return {}; }

private:
    std::function<void()> probe_;
    std::uint32_t marker_ = 0;
};

}  // namespace

PipedInput piped_input(const orvell_platform::DeviceProfile* profile) {
    namespace input = orvell_platform_linux::input;
    PipedInput out;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return out;
    // Each end gets one owner: the writer stays with the test, the reading end goes into the node
    // and so into the input.
    out.writer.reset(ends[1]);
    auto in = input::Input::detached(input::InputKind::PowerKey, profile);
    input::Device node;
    node.path = "/dev/input/event1";
    node.page_keys = true;
    node.fd.reset(ends[0]);
    in.add_device(std::move(node));
    out.input.emplace(std::move(in));
    return out;
}

// Asked of this process's own descriptors, not of the pipe: a child the
// session starts from a thread (the network's first refresh) holds a copy
// of every descriptor between its clone and its exec, which would keep the
// pipe's reading end open for a moment after the session closed it.
bool PipedInput::read_end_open() const {
    struct stat pipe_st {};
    if (::fstat(writer.get(), &pipe_st) != 0) return false;
    const std::string target = "pipe:[" + std::to_string(pipe_st.st_ino) + "]";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::string name = entry.path().filename().string();
        // Both ends of a pipe share one inode, so their links read alike, say "pipe:[4242]";
        // without this skip the writer itself would count as an open reading end.
        if (name == std::to_string(writer.get())) continue;
        std::error_code link_ec;
        const auto link = std::filesystem::read_symlink(entry.path(), link_ec);
        if (!link_ec && link.string() == target) return true;
    }
    return false;
}

void SessionFixture::on_each_update(std::function<void()> probe) {
    auto& fb = session_.framebuffer();
    // A copy, since the framebuffer it comes from is replaced below.
    const fb::Layout layout = fb.layout();
    auto memory = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(layout.line_length) * layout.yres);
    // Pointer and length are taken before the call: its arguments may be evaluated in any order,
    // and one of them moves `memory` away.
    std::uint8_t* map = memory->data();
    const std::size_t len = memory->size();
    session_.panel->framebuffer =
        fb::Framebuffer::over_owner_side(map, len, layout, std::move(memory), std::make_unique<Probed>(std::move(probe)), nullptr);
}

void let_the_host_go() {
    kept().platform.reset();
    kept().pixels.clear();
}

const orvell_platform::DeviceProfile* remarkable2() {
    for (const auto& entry : orvell_platform::profile_table())
        if (entry.profile->remarkable == orvell_platform::RemarkableGeneration::Remarkable2) return entry.profile;
    return nullptr;
}

SessionFixture::SessionFixture(bool wire) {
    // The writer holds `this`, so the destructor has to replace it before the fixture is gone.
    ss::set_line_writer([this](ss::Stream stream, std::string_view line) {
        lines_.push_back({stream == ss::Stream::Err, std::string(line)});
    });
    // Nothing the modules start may reach this machine's own services.
    path_ = std::make_unique<standins::OnPath>(dir_ / "bin-standins");
    path_->add("nmcli", "exit 8");
    path_->add("systemctl", "exit 1");
    path_->add("systemd-run", "exit 1");
    prefs_ = std::make_unique<orvell_testing::ScopedEnv>("VELMAR_PREFS_DIR", (dir_ / "prefs").c_str());
    std::filesystem::create_directories(dir_ / "prefs");
    std::filesystem::create_directories(dir_ / "root/books");
    std::filesystem::create_directories(dir_ / "root/run");

    auto& s = session_;
    s.profile = remarkable2();
    if (!s.profile) {
        ADD_FAILURE() << "no reMarkable 2 profile in the table";
        return;
    }
    s.root = dir_ / "root";
    // The reMarkable 2's panel is native portrait: its size is the upright one.
    const std::uint32_t width = s.profile->panel_width, height = s.profile->panel_height;
    s.panel.emplace(fb::SessionPanel{fb::Framebuffer::over_memory({width, height, 16, width * 2}), nullptr, nullptr});
    s.take_panel_size(width, height);
    // Only the first fixture, or the first after let_the_host_go(), installs a host; later ones
    // take over the kept one.
    if (!kept().platform) {
        kept().pixels.assign(static_cast<std::size_t>(width) * height, 0xFFFF);
        auto platform = ss::SessionPlatform::install(kept().pixels, width, height, ss::SessionPlatform::Clock::now());
        if (!platform) {
            ADD_FAILURE() << platform.error().text();
            return;
        }
        kept().platform = std::move(*platform);
    }
    s.pixels = std::move(kept().pixels);
    s.platform = std::move(kept().platform);
    // A reused frame still shows the last test's picture; it starts white, and the host is told to
    // draw it all again.
    std::fill(s.pixels.begin(), s.pixels.end(), 0xFFFF);
    s.platform->host().invalidate();

    auto input =
        orvell_platform_linux::input::Input::detached(orvell_platform_linux::input::InputKind::PowerKey, s.profile);
    input.x_min = 0;
    // The ranges are inclusive: a panel 1404 wide gives 0 to 1403.
    input.x_max = static_cast<std::int32_t>(width) - 1;
    input.y_min = 0;
    input.y_max = static_cast<std::int32_t>(height) - 1;
    s.input.emplace(std::move(input));
    s.mirror_x = orvell_platform::touch_mirror_x_of(s.profile);
    s.mirror_y = orvell_platform::touch_mirror_y_of(s.profile);
    s.page_buttons = s.profile->page_buttons;

    auto window = velmar_launcher::ui::MainWindow::create();
    if (!window) {
        ADD_FAILURE() << window.error().text();
        return;
    }
    s.window.emplace(std::move(*window));
    s.win().set_scale(s.scale);
    ss::first_facts(s);
    if (wire) {
        if (auto wired = ss::wire_features(s); !wired) {
            ADD_FAILURE() << wired.error().text();
            return;
        }
    }
    if (auto shown = s.win().show(); !shown) {
        ADD_FAILURE() << shown.error().text();
        return;
    }
    s.loop.render.redraw = true;
    // Reached only when every step worked; each early return above leaves ok() false.
    ok_ = true;
}

SessionFixture::~SessionFixture() {
    auto& s = session_;
    // The order matters: modules go before the window, and settle() then runs the deletions they
    // left, which needs the platform still in the session. Only after that is the host handed
    // back, also when the constructor stopped halfway.
    s.features = {};
    s.window.reset();
    settle();
    if (s.platform) {
        kept().platform = std::move(s.platform);
        kept().pixels = std::move(s.pixels);
    }
    ss::set_line_writer({});
}

void SessionFixture::settle() {
    if (!session_.platform) return;
    // Deferred deletions normally wait for an event loop, which tests do not run, so they are
    // asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    session_.platform->host().process();
}

std::vector<SaidLine> SessionFixture::take_lines() { return std::exchange(lines_, {}); }

// Searches only the lines still held: take_lines() empties the list, and what it returned is no
// longer found here.
bool SessionFixture::said(const std::string& text) {
    for (const auto& l : lines_)
        if (l.text.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace session_test
