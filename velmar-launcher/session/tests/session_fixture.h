// A session in the test's own process: the reMarkable 2's profile, a panel in
// memory (its updates recorded), the toolkit host over the session's pixel
// buffer, the main window at the session's scale with start-up's first facts
// and every module wired over a scratch install root, shown. What start-up
// leaves for the loop, minus the board: tests drive the dispatch, the render
// paths and single turns on it, and read the lines the session said.
//
// The toolkit host lives once per process: it is handed from one fixture to
// the next.
#pragma once

#include "orvell_platform_linux/input.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvell_platform/profile.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "session_state.h"
#include "standins.h"

namespace session_test {

// The reMarkable 2's entry in the device table (none if it is missing): the
// device, and the panel, the session tests stand on.
const orvell_platform::DeviceProfile* remarkable2();

// The host the fixtures hand on goes now, if one is kept: for a test whose
// session makes its own (the session's run, which a kept host would refuse
// as a second one), in a program whose earlier tests used the fixture.
void let_the_host_go();

struct SaidLine {
    bool err = false;
    std::string text;
};

// An input whose one node is a pipe's reading end, for a test of when the
// session closes an input: whether this process still holds the reading
// end tells whether the input is closed. No input when the pipe cannot be
// made.
struct PipedInput {
    orvell_platform::UniqueFd writer;
    std::optional<orvell_platform_linux::input::Input> input;
    bool read_end_open() const;
};
PipedInput piped_input(const orvell_platform::DeviceProfile* profile);

class SessionFixture {
public:
    // Fails the test (ADD_FAILURE) when something cannot be made; check ok().
    explicit SessionFixture(bool wire = true);
    ~SessionFixture();
    SessionFixture(const SessionFixture&) = delete;
    SessionFixture& operator=(const SessionFixture&) = delete;

    bool ok() const { return ok_; }
    velmar_launcher::slate_session::Session& session() { return session_; }
    const velmar_launcher::ui::MainWindow& window() const { return *session_.window; }
    velmar_ui::fb::Framebuffer& panel() { return session_.framebuffer(); }
    const std::filesystem::path& root() const { return dir_.path; }
    // The stand-ins on PATH (nmcli, systemctl, systemd-run) and their runs.
    const standins::OnPath& standins() const { return *path_; }

    // Lets Qt run what is due (posted events, deferred deletions).
    void settle();
    // The lines said since the last take.
    std::vector<SaidLine> take_lines();
    // Whether any line said so far contains `text`.
    bool said(const std::string& text);
    // From now on `probe` runs as each update of the panel is sent, before
    // the update returns: a test's look at what the session holds at that
    // moment. The panel is then a display owner's back end over memory
    // (its updates are no longer recorded in sent()).
    void on_each_update(std::function<void()> probe);

private:
    orvell_testing::TempDir dir_;
    std::unique_ptr<standins::OnPath> path_;
    std::unique_ptr<orvell_testing::ScopedEnv> prefs_;
    velmar_launcher::slate_session::Session session_;
    std::vector<SaidLine> lines_;
    bool ok_ = false;
};

}  // namespace session_test
