/*
 * Keeps one game as three histories that grow and shrink together: positions, moves and the moves'
 * written form. The positions run one longer because they begin with the starting board. Input
 * enters through act(), which either changes the selection or sends a move through
 * play_user_move() to push(). A user's move that leaves the game running sets the mode to
 * Thinking, and play_engine_move() or stop_waiting() ends that. The returned Effect tells the
 * caller what happened, while the view and the saved text are derived from the histories, and
 * loading replays the moves to rebuild them.
 */
#include "game/game.h"

#include <algorithm>

#include "orvell_platform/text.h"

namespace velmar_chess::chessgame {

using chessboard::Colour;
using chessboard::Status;
namespace text = orvell_platform::text;

Game Game::new_game(Strength strength) {
    Game g;
    g.positions_.push_back(Board::start());
    g.strength_ = strength;
    return g;
}

// Does no checking of its own, so callers test is_legal() first. The written form has to be taken
// before the new position is added, because it describes the move from the board on which it is
// played.
void Game::push(const Move& m) {
    sans_.push_back(current().san(m));
    positions_.push_back(current().apply(m));
    moves_.push_back(m);
    selected_.reset();
}

// The empty Effect comes back both for an illegal move, which changes nothing, and for one that
// ends the game, which is recorded. Callers cannot tell the two apart by the Effect alone.
Effect Game::play_user_move(const Move& m) {
    if (!current().is_legal(m)) return {};
    push(m);
    const Status st = status();
    if (st == Status::Playing || st == Status::Check) {
        mode_ = Mode::Thinking;
        return {.kind = Effect::Kind::Moved, .move = m};
    }
    // A move that ends the game is not the engine's business.
    mode_ = Mode::Idle;
    return {};
}

Effect Game::act(bool is_control, int value) {
    if (is_control) {
        switch (value) {
            case kUndo: {
                // Refused while a reply is awaited, so the histories cannot shrink under the
                // engine's search.
                if (mode_ == Mode::Thinking || moves_.empty()) return {};
                // Takes back a move and its answer, or the single half-move when only one was
                // played. With five half-moves, n is 2 and three stay; positions go from six to
                // four, so the starting board always survives.
                const int n = std::min<int>(2, static_cast<int>(moves_.size()));
                positions_.resize(positions_.size() - static_cast<std::size_t>(n));
                moves_.resize(moves_.size() - static_cast<std::size_t>(n));
                sans_.resize(sans_.size() - static_cast<std::size_t>(n));
                mode_ = Mode::Idle;
                selected_.reset();
                return {.kind = Effect::Kind::TookBack, .count = n};
            }
            case kStrength:
                strength_ = strength_.next();
                return {.kind = Effect::Kind::StrengthChanged, .strength = strength_};
            // Works in every mode, Thinking included. Only the strength carries over into the
            // fresh game.
            case kNewGame:
                *this = new_game(strength_);
                return {.kind = Effect::Kind::NewGame};
            default:
                // The range test needs the rook and bishop codes to lie between kKnight and
                // kQueen, and the cast below needs these codes to equal the values of
                // chessboard::Piece.
                if (mode_ != Mode::PromotionPending || value < kKnight || value > kQueen) return {};
                mode_ = Mode::Idle;
                selected_.reset();
                return play_user_move({static_cast<std::uint8_t>(promotion_from_),
                                       static_cast<std::uint8_t>(promotion_to_),
                                       static_cast<chessboard::Piece>(value)});
        }
    }

    const Status st = status();
    // While a promotion is pending, board squares do nothing; a piece control, an undo or a new
    // game gets out of it.
    if (mode_ == Mode::Thinking || mode_ == Mode::PromotionPending || st == Status::Checkmate ||
        st == Status::Stalemate || st == Status::FiftyMoves || st == Status::InsufficientMaterial) {
        return {};
    }
    if (selected_) {
        std::vector<Move> reaching;
        for (const Move& m : current().moves_from(*selected_)) {
            if (m.to == value) reaching.push_back(m);
        }
        if (reaching.size() == 1) {
            selected_.reset();
            return play_user_move(reaching.front());
        }
        if (!reaching.empty()) {
            // Several moves reaching one square normally differ only in the promoted piece. A move
            // without promotion is played at once if there is one; otherwise the choice goes to
            // the user.
            const auto plain =
                std::find_if(reaching.begin(), reaching.end(), [](const Move& m) { return !m.promotion; });
            if (plain != reaching.end()) {
                selected_.reset();
                return play_user_move(*plain);
            }
            // Nothing is played yet. Both squares are kept so that a later piece control can
            // complete the move.
            promotion_from_ = *selected_;
            promotion_to_ = value;
            mode_ = Mode::PromotionPending;
            selected_.reset();
            return {};
        }
    }
    const Board& b = current();
    // The bounds are tested before value is used as an index. Another white piece replaces the
    // selection, and an empty square, a black piece or an out-of-range value clears it.
    if (value >= 0 && value < 64 && b.side_to_move == Colour::White && b.squares[static_cast<std::size_t>(value)] &&
        b.squares[static_cast<std::size_t>(value)]->colour == Colour::White) {
        selected_ = value;
    } else {
        selected_.reset();
    }
    return {};
}

// A refused move changes nothing, so the mode stays Thinking if it was.
bool Game::play_engine_move(const Move& m) {
    if (current().side_to_move == Colour::White || !current().is_legal(m)) return false;
    push(m);
    mode_ = Mode::Idle;
    return true;
}

void Game::stop_waiting() {
    if (mode_ == Mode::Thinking) mode_ = Mode::Idle;
}

// Starts the wait when Black is to move and nobody is waiting yet, as after loading a save with an
// odd number of moves. Returns true only when it has changed the mode, so a second call gives
// false.
bool Game::await_engine() {
    if (mode_ != Mode::Idle || current().side_to_move != Colour::Black) return false;
    const Status st = status();
    if (st != Status::Playing && st != Status::Check) return false;
    mode_ = Mode::Thinking;
    selected_.reset();
    return true;
}

std::string Game::status_text() const {
    if (mode_ == Mode::PromotionPending) return "The pawn is through. What does it become?";
    const bool white = current().side_to_move == Colour::White;
    switch (status()) {
        case Status::Playing:
            if (mode_ == Mode::Thinking) return "Thinking.";
            return white ? "Your move." : "Black to move.";
        case Status::Check:
            if (mode_ == Mode::Thinking) return "Check. Thinking.";
            return white ? "Check. Your move." : "Check.";
        case Status::Checkmate:
            // The side to move is the one that is mated, so the other side wins.
            return std::string("Checkmate. ") + (white ? "Black" : "White") + " wins.";
        case Status::Stalemate:
            return "Stalemate. The game is drawn.";
        case Status::FiftyMoves:
            return "Fifty moves with nothing taken. A draw.";
        case Status::InsufficientMaterial:
            return "Neither side can mate. A draw.";
    }
    return {};
}

std::string Game::move_list() const {
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < sans_.size(); i += 2) {
        std::string e = std::to_string(i / 2 + 1) + ". " + sans_[i];
        if (i + 1 < sans_.size()) e += " " + sans_[i + 1];
        entries.push_back(std::move(e));
    }
    std::string line;
    // Only the last six numbered pairs are shown. Fifteen half-moves make eight entries, so the
    // line starts at index 2, with "3.", and ends with White's move alone.
    for (std::size_t i = entries.size() > 6 ? entries.size() - 6 : 0; i < entries.size(); ++i) {
        if (!line.empty()) line += "   ";
        line += entries[i];
    }
    return line;
}

std::vector<int> Game::targets() const {
    std::vector<int> out;
    if (!selected_) return out;
    for (const Move& m : current().moves_from(*selected_)) out.push_back(m.to);
    // Promotions list the same square once per piece; unique() drops only neighbours, hence the
    // sort.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<int> Game::controls() const {
    if (mode_ == Mode::PromotionPending) return {kQueen, kRook, kBishop, kKnight};
    return {kUndo, kStrength, kNewGame};
}

View Game::view(std::span<const ControlFace> controls, int pressed) const {
    View v;
    v.fen = current().to_fen();
    v.targets = targets();
    v.status = status_text();
    v.moves_line = move_list();
    for (const ControlFace& c : controls) {
        v.labels.push_back(c.label);
        v.queen_flags.push_back(c.code == kQueen);
    }
    v.selected = selected_.value_or(-1);
    if (!moves_.empty()) {
        v.last_from = moves_.back().from;
        v.last_to = moves_.back().to;
    }
    v.pressed = pressed;
    return v;
}

// Gives 0 for no change, 2 when the board returns to the starting position from another one, by a
// new game or by undo, and 1 for any other change.
int View::compare(const View& previous, const View& next) {
    if (previous == next) return 0;
    static const std::string start(chessboard::kStartFen);
    return next.fen == start && previous.fen != start ? 2 : 1;
}

// ---- the saved game's text ----

namespace {

// The value of the first line that starts with "{key}=", trimmed.
std::optional<std::string_view> value_of(std::string_view file, std::string_view key) {
    while (!file.empty()) {
        const std::size_t nl = file.find('\n');
        std::string_view line = file.substr(0, nl);
        file = nl == std::string_view::npos ? std::string_view() : file.substr(nl + 1);
        line = text::trim(line);
        // The size test keeps line[key.size()] in range. An empty value such as "moves=" still
        // counts as found.
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
            return text::trim(line.substr(key.size() + 1));
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0, start = std::string_view::npos;
    while (i < s.size()) {
        // Decoding moves i past the character, so its first byte is noted beforehand; a word then
        // ends before the space, however many bytes that takes.
        const std::size_t at = i;
        if (text::is_unicode_space(text::decode_utf8(s, i))) {
            if (start != std::string_view::npos) out.push_back(s.substr(start, at - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = at;
        }
    }
    if (start != std::string_view::npos) out.push_back(s.substr(start));
    return out;
}

}  // namespace

// The heading's "# moves=" line begins with "#", so value_of() passes over it when the text is
// read back.
std::string Game::save_text() const {
    std::string s =
        "# The Chess app's saved game (round 41b). One game, kept on the card.\n"
        "# moves= is the whole of it: the board is replayed from them, and so is\n"
        "# the engine, because moves are the only thing an xboard engine takes.\n"
        "version=1\n"
        "strength=";
    s += strength_.name();
    s += "\nmoves=";
    for (std::size_t i = 0; i < moves_.size(); ++i) {
        if (i) s += ' ';
        s += moves_[i].to_text();
    }
    s += '\n';
    return s;
}

Result<Game> Game::from_save_text(std::string_view file) {
    using orvell_platform::Error;
    const std::string_view version = value_of(file, "version").value_or("");
    if (version != "1") {
        return orvell_platform::fail(Error::invalid_data("the saved game says version=" + std::string(version) +
                                                         " and this app writes version=1"));
    }
    // An unknown or absent strength falls back to Steady, whereas a wrong version or a bad move
    // refuses the whole file.
    const auto named = Strength::from_name(value_of(file, "strength").value_or(""));
    Game g = new_game(named.value_or(Strength::Steady));
    int number = 0;
    for (std::string_view piece : words(value_of(file, "moves").value_or(""))) {
        ++number;
        const auto m = Move::parse(piece);
        if (!m) {
            return orvell_platform::fail(
                Error::invalid_data("move " + std::to_string(number) + " of the saved game is " + std::string(piece)));
        }
        if (!g.current().is_legal(*m)) {
            return orvell_platform::fail(Error::invalid_data("move " + std::to_string(number) +
                                                             " of the saved game is " + std::string(piece) +
                                                             ", which is not legal in " + g.current().to_fen()));
        }
        // Uses push() rather than play_user_move(), since both colours' moves are replayed and
        // none of them should start a wait for the engine.
        g.push(*m);
    }
    return g;
}

}  // namespace velmar_chess::chessgame
