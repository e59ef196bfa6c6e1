// What the chess engine writes on its output, as the app cuts it into lines
// (read by read: the first byte sets the size of the reads) and reads each
// line as a move, a refusal or a result.
#include <cstdlib>

#include "game/engine.h"
#include "game/pipe.h"
#include "fuzz.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace engine = velmar_chess::chessengine;
    const std::size_t step = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) * 16;
    velmar_chess::chesspipe::LineBuffer buffer;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size(); at += step) buffer.feed(bytes.substr(at, step), lines);
    for (const std::string& line : lines) {
        if (line.empty() || line.find('\n') != std::string::npos) std::abort();
        const engine::Reply r = engine::parse_reply(line);
        if (r.kind == engine::Reply::Kind::Move && velmar_chess::chessboard::Move::parse(r.move.to_text()) != r.move) {
            std::abort();
        }
    }
}
