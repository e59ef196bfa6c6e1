// The session's terminal page: a shell on a pseudo-terminal, its screen
// drawn as a grid of cells on the panel and fed from the on-screen
// keyboard. The emulator and the cell painter are velmar-ui's (term.h,
// termdraw.h); this decides when a shell starts and stops, with which
// command, how input and scrolling reach it, and when the picture is
// painted again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/profile.h"
#include "velmar_ui/term.h"
#include "velmar_ui/termdraw.h"

namespace velmar_launcher::slate_session {

// The terminal page's members of the main window.
struct TerminalView {
    bool terminal_open = false;           // the shell ended or could not start: offer another
    bool terminal_scrolled_back = false;  // the view shows history
};

// Rows of one scroll step: the page less two rows, at least one.
std::uint32_t scroll_step(std::uint16_t rows);

class Terminal {
public:
    Terminal(std::uint32_t panel_width, float scale, std::filesystem::path root);

    // The profile's shell and environment for the root (built-in defaults
    // without a profile).
    void start(TerminalView& view, const orvell_platform::DeviceProfile* profile = orvell_platform::current());
    void start_command(TerminalView& view, const std::string& shell, const std::vector<std::string>& environment);
    // Reads what the shell wrote; notices a shell that ended.
    void poll(TerminalView& view);
    void close(TerminalView& view);
    void send_text(std::string_view text, bool ctrl);
    void scroll(std::int32_t pages, TerminalView& view);
    // Back to the live screen from history; nothing without a shell.
    void show_live(TerminalView& view);
    bool needs_redraw() const;
    // Something else was drawn over the cells: the next draw paints them all.
    void invalidate() { redraw_ = true; }
    // Paints the whole visible screen and the cursor when anything changed
    // (or a redraw is due); whether something was drawn.
    bool draw(std::span<std::uint16_t> picture, std::size_t stride, bool dark = false);

    bool has_shell() const { return shell_.has_value(); }
    const velmar_ui::termdraw::Grid& fit() const { return fit_; }
    const velmar_ui::term::Term* shell() const { return shell_ ? &*shell_ : nullptr; }

private:
    velmar_ui::term::Screen last_drawn_;
    std::filesystem::path root_;
    std::optional<velmar_ui::term::Term> shell_;
    velmar_ui::termdraw::Grid fit_;
    bool redraw_ = true;
};

}  // namespace velmar_launcher::slate_session
