#include "game/savehand.h"

#include "orvell_records/savefile.h"

namespace velmar_solitaire {

namespace fs = std::filesystem;
namespace savefile = orvell_records::savefile;

fs::path temp_path_of(const fs::path& save) {
    fs::path p = save;
    return p.replace_extension("save.tmp");
}

fs::path aside_path_of(const fs::path& save) {
    fs::path p = save;
    return p.replace_extension("save.invalid");
}

orvell_platform::Status save_hand(const fs::path& path, const game::Game& game) {
    return savefile::write(path, game.to_save(), temp_path_of(path).filename().string());
}

std::expected<Opened, std::string> open_hand(const fs::path& path, std::uint64_t new_seed, const Log& log) {
    // One byte past the reader's bound tells a long file from a full one.
    savefile::Read read = savefile::read(path, game::max_save_bytes + 1);
    std::string why;
    switch (read.state) {
        case savefile::Read::Absent:
            return Opened{game::Game::deal(new_seed, 1, 0), false};
        case savefile::Read::Unusable:
            if (read.fault == savefile::Read::TooLarge) {
                why = "save too large";
            } else if (read.fault == savefile::Read::NotRegular) {
                why = read.why;
            } else if (read.fault == savefile::Read::NotText) {
                // One bad byte must not keep the app from ever opening again:
                // a file that is not text is rejected like any other.
                why = "not UTF-8 text";
            } else {
                return std::unexpected("read saved game: " + read.why);
            }
            break;
        case savefile::Read::Text: {
            auto g = game::Game::from_save(read.text);
            if (g) return Opened{std::move(*g), true};
            why = g.error();
            break;
        }
    }
    log("Solitaire: invalid saved game: " + why);
    if (auto aside = savefile::set_aside(path, aside_path_of(path).filename().string()); !aside) {
        return std::unexpected("preserve saved game: " + aside.error().message);
    }
    return Opened{game::Game::deal(new_seed, 1, 0), false};
}

}  // namespace velmar_solitaire
