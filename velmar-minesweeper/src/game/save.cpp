#include "save.h"

#include "orvell_records/savefile.h"

namespace velmar_minesweeper {

namespace fs = std::filesystem;
namespace savefile = orvell_records::savefile;

orvell_platform::Status write_save(const fs::path& path, const game::Game& game) {
    return savefile::write(path, game.to_save_text(), "save.tmp");
}

std::expected<Start, std::string> load_board(const fs::path& path, std::uint64_t fresh_seed) {
    Start start{game::Game::make(0, fresh_seed), false, std::nullopt};
    // A byte past the reader's bound tells a long file from a full one.
    savefile::Read read = savefile::read(path, max_save_bytes + 1);
    std::string word;
    switch (read.state) {
        case savefile::Read::Absent:
            return start;
        case savefile::Read::Unusable:
            if (read.fault == savefile::Read::TooLarge) {
                word = "save too long";
            } else if (read.fault == savefile::Read::NotRegular) {
                word = read.why;
            } else if (read.fault == savefile::Read::NotText) {
                // Bytes that are not text cannot be a board: set aside like any
                // other bad board, so the app still starts.
                word = "not UTF-8";
            } else {
                return std::unexpected("read saved board: " + read.why);
            }
            break;
        case savefile::Read::Text: {
            auto parsed = game::Game::parse(read.text);
            if (parsed) {
                start.game = std::move(*parsed);
                start.resumed = true;
                return start;
            }
            word = parsed.error();
            break;
        }
    }
    start.note = "saved board invalid: " + word;
    if (auto aside = savefile::set_aside(path); !aside) {
        return std::unexpected("preserve saved board: " + aside.error().message);
    }
    return start;
}

}  // namespace velmar_minesweeper
