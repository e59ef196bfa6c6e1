// The session's terminal page ("terminal"): a shell on a pseudo-terminal,
// its screen drawn as a grid of cells on the panel and fed from the
// on-screen keyboard. The emulator and the cell painter are velmar-ui's
// (term.h, termdraw.h); Terminal decides when a shell starts and stops,
// with which command, how input and scrolling reach it, and when the
// picture is painted again. Feature is the page on the window: its rows
// and callbacks are this folder's tables, its view record TerminalView.
//
//     auto terminal = features::terminal::Feature::wire(window, width, scale, root, profile);
//     terminal->opened_from("apps");              // the page shown, back returns to "apps"
//     terminal->upkeep(page == "terminal");       // every turn of the loop
//     terminal->terminal().draw(pixels, stride);  // the session's render
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "features/feature.h"
#include "features/window_hold.h"
#include "orvell_platform/profile.h"
#include "velmar_ui/services/term.h"
#include "velmar_ui/services/termdraw.h"
#include "window/terminal_intents.h"
#include "views/terminal_view.h"

namespace velmar_launcher::features::terminal {

using TerminalView = ui::TerminalView;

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

// The terminal on the window: the shell, the page's view, the page back
// leads to, and the answers to the page's callbacks.
class Feature final : public ui::TerminalIntents, public features::Feature {
public:
    // The terminal fitted to a panel that wide at that scale (where its cells
    // lie written into the window), the callbacks connected. No shell yet:
    // upkeep starts one on the page.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, std::uint32_t panel_width, float scale,
                                         std::filesystem::path root,
                                         const orvell_platform::DeviceProfile* profile = orvell_platform::current());

    // The page is opened from that page; back returns there.
    void opened_from(std::string page) { return_page_ = std::move(page); }
    const std::string& return_page() const noexcept { return return_page_; }
    // One turn of the loop: on the page, a shell started unless the last one
    // ended (a tap asks for another), and what it wrote read; away from it,
    // the shell closed.
    void upkeep(bool on_page);

    Terminal& terminal() noexcept { return terminal_; }
    const TerminalView& view() const noexcept { return view_; }
    bool restart_asked() const noexcept { return restart_; }

    void leave_terminal() override;
    void terminal_typed(const std::string& text, bool ctrl) override;
    void terminal_scrolled(int lines) override;
    void terminal_scroll_to_live() override;
    void terminal_restart() override;

    Feature(const ui::MainWindow& window, Terminal terminal, float scale,
            const orvell_platform::DeviceProfile* profile);

private:
    WindowHold hold_;
    Terminal terminal_;
    TerminalView view_;
    const orvell_platform::DeviceProfile* profile_;
    std::string return_page_ = key_of(ui::Page::Apps);
    bool restart_ = false;
};

}  // namespace velmar_launcher::features::terminal
