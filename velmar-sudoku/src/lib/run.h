// velmar-sudoku from start-up to leaving: the puzzle on the card, the screen
// layout, the window and the one loop of the apps (touches, the sleep
// hand-over, turns, full or changed-row updates) given the game's hooks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "velmar_ui/fb.h"

#include "sudokugame/game.h"
#include "sudokugame/layout.h"

namespace velmar_sudoku {

namespace ui {
struct SudokuView;
}

// What the window's callbacks queue for the loop.
struct Command {
    enum class Kind : std::uint8_t { OpenLight = 0, CloseLight = 1, LightChanged = 2, TapCell = 3, TapCap = 4, Back = 5 };
    Kind kind = Kind::Back;
    std::uint32_t number = 0;            // the cell or key; below zero is 0
    float brightness = 0, warmth = 0;  // LightChanged: the levels the panel took

    static Command of(Kind kind, int number = 0) {
        return Command{kind, number < 0 ? 0u : static_cast<std::uint32_t>(number), 0, 0};
    }
};

// The save path: puzzle.save in VELMAR_DATA_DIR, else VELMAR_STATE_DIR, else
// in the working directory.
std::filesystem::path save_path();

// The layout's sizes into the view.
void place(ui::SudokuView& view, const sudokugame::Layout& layout);
// The game's cells, the layout's keys (the pressed one marked) and the
// status sentence into the view.
void paint(ui::SudokuView& view, const sudokugame::Layout& layout, const sudokugame::Game& game,
           std::optional<std::size_t> pressed);

// Where the program finds the device. The defaults are the device's own.
struct RunOptions {
    // The panel: none opens VELMAR_FB (else /dev/fb0); a path and an opener
    // of its own put it elsewhere (the EPDC calls over a mapped file).
    using PanelOpener = std::function<orvell_platform::Result<velmar_ui::fb::Framebuffer>(const std::filesystem::path&)>;
    std::optional<std::pair<std::filesystem::path, PanelOpener>> panel;
    // The front light's LED controllers.
    std::filesystem::path backlight = "/sys/class/backlight";
    // The card and the mount table the home preferences are found through.
    std::filesystem::path card = "/mnt/onboard";
    std::filesystem::path mounts = "/proc/mounts";
};

// The program's life; its exit status (0, or 1 when start-up or a sleep
// hand-over fails).
int run(const RunOptions& options);
int main();

}  // namespace velmar_sudoku
