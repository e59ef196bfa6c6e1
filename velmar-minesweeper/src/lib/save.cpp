#include "save.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"

namespace velmar_minesweeper {

namespace fs = std::filesystem;

orvell_platform::Status write_save(const fs::path& path, const game::Game& game) {
    if (path.has_parent_path()) {
        auto made = orvell_platform::files::make_dirs(path.parent_path());
        if (!made) return made;
    }
    orvell_platform::files::WriteOptions options;
    options.temp_path = (path.has_parent_path() ? path.parent_path() : fs::path(".")) / "save.tmp";
    return orvell_platform::files::write_whole(path, game.to_save_text(), options);
}

std::expected<Start, std::string> load_board(const fs::path& path, std::uint64_t fresh_seed) {
    Start start{game::Game::make(0, fresh_seed), false, std::nullopt};
    std::error_code ec;
    fs::file_status st = fs::symlink_status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return std::unexpected(std::string("read saved board: ") + ec.message());
    if (!fs::exists(st)) return start;

    // Anything past the reader's bound is "save too long" anyway; reading a
    // byte more than that tells a long file from a full one.
    auto text = orvell_platform::files::read_whole(path, max_save_bytes + 1);
    std::string word;
    if (!text) {
        if (text.error().kind != orvell_platform::ErrorKind::InvalidData) {
            return std::unexpected("read saved board: " + text.error().message);
        }
        word = "save too long";
    } else if (!orvell_platform::text::is_valid_utf8(*text)) {
        // Bytes that are not text cannot be a board; set aside like any
        // other bad board, so the app still starts.
        word = "not UTF-8";
    } else {
        auto parsed = game::Game::parse(*text);
        if (parsed) {
            start.game = std::move(*parsed);
            start.resumed = true;
            return start;
        }
        word = parsed.error();
    }
    start.note = "saved board invalid: " + word;
    const fs::path aside = (path.has_parent_path() ? path.parent_path() : fs::path(".")) / "save.invalid";
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        return std::unexpected(std::string("preserve saved board: ") + std::strerror(errno));
    }
    return start;
}

}  // namespace velmar_minesweeper
