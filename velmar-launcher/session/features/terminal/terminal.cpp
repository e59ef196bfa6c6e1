/*
 * Keeps a shell running while its page is shown and paints the shell's screen into a 16-bit
 * picture when something has changed. Feature::upkeep drives it: on each turn it starts, restarts,
 * polls or closes the Terminal, then hands the view record to the window. In that record
 * terminal_open is true when there is no shell because the last one ended or could not start, and
 * this stops upkeep from starting another until a restart is asked for. Painting is separate: draw
 * compares the shell's screen with last_drawn_, and redraw_ forces a full paint.
 */
#include "features/terminal/terminal.h"
#include "orvell_platform_linux/log.h"

#include <iostream>
#include <utility>

namespace velmar_launcher::features::terminal {

namespace term = velmar_ui::term;
namespace termdraw = velmar_ui::termdraw;

// 24 rows give a step of 22. Without the guard, 2 rows would give no movement and 1 row would wrap
// round to a huge unsigned number.
std::uint32_t scroll_step(std::uint16_t rows) { return rows > 3 ? rows - 2u : 1u; }

Terminal::Terminal(std::uint32_t panel_width, float scale, std::filesystem::path root)
    : root_(std::move(root)), fit_(termdraw::Grid::fit(panel_width, scale)) {
    // Set in the body because last_drawn_ is declared before fit_, so in the initializer list it
    // would read the grid before it exists.
    last_drawn_ = term::Screen::blank(fit_.rows, fit_.cols);
}

void Terminal::start(TerminalView& view, const orvell_platform::DeviceProfile* profile) {
    if (profile) {
        start_command(view, std::string(profile->shell), profile->shell_command(root_));
    } else {
        start_command(view, "/bin/sh", {"TERM=xterm", "HOME=/root", "PATH=/usr/local/bin:/usr/bin:/bin"});
    }
}

void Terminal::start_command(TerminalView& view, const std::string& shell,
                             const std::vector<std::string>& environment) {
    // A new shell must not be compared with the picture of the one before it.
    last_drawn_ = term::Screen::blank(fit_.rows, fit_.cols);
    redraw_ = true;
    auto started = term::Term::spawn(shell, environment, fit_.rows, fit_.cols);
    if (started) {
        std::string env;
        for (const auto& e : environment) env += (env.empty() ? "" : " ") + e;
        std::cout << "slate-session: terminal: " << shell << " at " << termdraw::kCellWidth << "x"
                  << termdraw::kCellHeight << " cells, " << fit_.cols << " columns by " << fit_.rows << " rows, " << env
                  << ", " << term::kScrollbackLines << " lines of history" << std::endl;
        // The new shell is already running here. Emptying the optional first destroys the old
        // Term, and the new one is then move-constructed into place.
        shell_.reset();
        shell_ = std::move(*started);
        view.terminal_open = false;
    } else {
        orvell_platform_linux::log::say("slate-session: terminal: no shell: " + started.error().text());
        shell_.reset();
        view.terminal_open = true;
    }
    view.terminal_scrolled_back = false;
}

void Terminal::poll(TerminalView& view) {
    if (!shell_) return;
    shell_->pump();
    shell_->reap();
    if (shell_->exited()) {
        std::cout << "slate-session: terminal: the shell exited" << std::endl;
        // close() clears terminal_open, so the flag has to be set after it. The other way round,
        // upkeep would start a new shell on the next turn.
        close(view);
        view.terminal_open = true;
    }
}

void Terminal::close(TerminalView& view) {
    shell_.reset();
    redraw_ = true;
    view.terminal_open = false;
    view.terminal_scrolled_back = false;
}

void Terminal::send_text(std::string_view text, bool ctrl) {
    if (!shell_) return;
    // The cursor mode is asked for at each send, because a program in the shell can switch it and
    // the bytes for the arrow keys depend on it.
    shell_->send(term::encode_input(text, ctrl, shell_->application_cursor()));
}

void Terminal::scroll(std::int32_t pages, TerminalView& view) {
    if (!shell_) return;
    // Positive pages go back into history: on 24 rows, 2 pages are 44 lines. The cast keeps the
    // product signed for negative pages.
    shell_->scroll_by(pages * static_cast<std::int32_t>(scroll_step(fit_.rows)));
    view.terminal_scrolled_back = shell_->screen().scrollback != 0;
}

void Terminal::show_live(TerminalView& view) {
    if (!shell_) return;
    shell_->scroll_by(-static_cast<std::int32_t>(shell_->screen().scrollback));
    view.terminal_scrolled_back = false;
    redraw_ = true;
}

// The same test as in draw(), but without painting or remembering anything.
bool Terminal::needs_redraw() const {
    if (!shell_) return false;
    if (redraw_) return true;
    return !term::Screen::diff(last_drawn_, shell_->screen()).empty();
}

bool Terminal::draw(std::span<std::uint16_t> picture, std::size_t stride, bool dark) {
    if (!shell_) return false;
    term::Screen screen = shell_->screen();
    if (!redraw_ && term::Screen::diff(last_drawn_, screen).empty()) return false;
    termdraw::draw(picture, stride, screen, {0, 0, screen.rows, screen.cols}, dark, fit_.margin, fit_.top);
    // Moved only after the painting, which still reads the screen. The comparison covers the
    // screen alone, so a change of dark shows with the next repaint; invalidate() forces one.
    last_drawn_ = std::move(screen);
    redraw_ = false;
    return true;
}

// ---- the page on the window ------------------------------------------------

Feature::Feature(const ui::MainWindow& window, Terminal terminal, float scale,
                 const orvell_platform::DeviceProfile* profile)
    : hold_(window, "terminal"), terminal_(std::move(terminal)), profile_(profile) {
    // The cells' place, in the window's own pixels.
    const auto& grid = terminal_.fit();
    // The grid is in panel pixels, so dividing by the scale gives window units: a margin of 12 at
    // scale 2 becomes 6.
    view_.terminal_x = static_cast<float>(grid.margin / scale);
    view_.terminal_y = static_cast<float>(grid.top / scale);
    view_.terminal_width = static_cast<float>(grid.cols * termdraw::kCellWidth / scale);
    view_.terminal_height = static_cast<float>(grid.rows * termdraw::kCellHeight / scale);
}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, std::uint32_t panel_width, float scale,
                                       std::filesystem::path root, const orvell_platform::DeviceProfile* profile) {
    auto feature = std::make_shared<Feature>(window, Terminal(panel_width, scale, std::move(root)), scale, profile);
    ui::connect(window, feature);
    feature->hold_.show(feature->view_);
    return feature;
}

void Feature::upkeep(bool on_page) {
    if (on_page) {
        if (!terminal_.has_shell() && !view_.terminal_open) terminal_.start(view_, profile_);
        // The exchange uses up the request, so one tap starts one shell. A request made away from
        // the page waits for the next turn on it.
        if (std::exchange(restart_, false)) terminal_.start(view_, profile_);
        terminal_.poll(view_);
    } else if (terminal_.has_shell() || view_.terminal_open) {
        // Runs even without a shell, to clear terminal_open, so that the next visit starts afresh
        // after a shell that ended.
        terminal_.close(view_);
    }
    hold_.show(view_);
}

void Feature::leave_terminal() {
    // Only the navigation changes here; the shell is closed by the next upkeep that is told the
    // page was left.
    hold_.run(view_, [&](Navigation& nav) {
        nav.open_panel.clear();
        nav.current_page = return_page_;
    });
}

void Feature::terminal_typed(const std::string& text, bool ctrl) { terminal_.send_text(text, ctrl); }

void Feature::terminal_scrolled(int lines) {
    hold_.run(view_, [&](Navigation&) { terminal_.scroll(lines, view_); });
}

void Feature::terminal_scroll_to_live() {
    hold_.run(view_, [&](Navigation&) { terminal_.show_live(view_); });
}

// Only notes the wish; the shell itself is replaced in upkeep.
void Feature::terminal_restart() { restart_ = true; }

}  // namespace velmar_launcher::features::terminal
