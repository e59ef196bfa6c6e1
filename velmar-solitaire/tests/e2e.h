// What the solitaire app's end-to-end tests and its cold-start benchmark
// share: a child program with its own environment and log, a scratch
// folder, waiting for a condition, the glass read back (grey pixels with
// Qt, words with netpbm and tesseract), and the hand they play on.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QImage>

#include "game/game.h"

namespace solitaire_e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using velmar_solitaire::game::Card;
using velmar_solitaire::game::Game;
using velmar_solitaire::game::Pile;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

template <class F>
bool within(std::chrono::milliseconds limit, F done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

inline bool have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

struct Child {
    pid_t pid = -1;
    int status = -1;

    bool start(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
               const fs::path& log) {
        pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
            std::FILE* f = std::freopen(log.c_str(), "w", stderr);
            (void)f;
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        return true;
    }
    bool wait(std::chrono::milliseconds limit) {
        return within(limit, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    }
    ~Child() {
        if (pid > 0 && status == -1) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
};

struct TempDir {
    fs::path path;
    TempDir() {
        char name[] = "/tmp/velmar-solitaire-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

inline int grey_at(const fs::path& png, int x, int y) {
    QImage image(QString::fromStdString(png.string()));
    if (image.isNull() || x >= image.width() || y >= image.height()) return -1;
    return qGray(image.pixel(x, y));
}

// The words in a box of the picture.
inline std::string ocr(const fs::path& png, int left, int top, int width, int height) {
    const std::string base = png.string() + ".ocr";
    const std::string cmd = "pngtopnm '" + png.string() + "' 2>/dev/null | pnmcut -left " + std::to_string(left) +
                            " -top " + std::to_string(top) + " -width " + std::to_string(width) + " -height " +
                            std::to_string(height) + " > '" + base + ".pnm' && OMP_THREAD_LIMIT=1 tesseract --psm 7 '" +
                            base + ".pnm' '" + base + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    std::string text = slurp(base + ".txt");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\f')) text.pop_back();
    return text;
}

constexpr Card card(int suit, int rank) { return static_cast<Card>(suit * 13 + rank); }

// The hand the recorded touches play on (a 1404 x 1872 window): the stock
// full, the queen of diamonds alone on the first pile, the jack of clubs
// over one face-down card on the second, and on the last pile six
// face-down cards under a whole run from the king of spades down to the
// ace, alternating spades and hearts, one card too deep for the tableau
// area (1147 against 1085), so the table scrolls by 62.
inline Game recorded_hand() {
    Game g = Game::deal(1, 1, 0);
    auto& b = g.board;
    for (auto& p : b.tableau) p.clear();
    for (auto& f : b.foundations) f.clear();
    b.hidden = {};
    b.stock.clear();
    b.waste.clear();
    b.moves = 0;
    std::vector<bool> used(52);
    Pile run;
    for (int r = 12; r >= 0; --r) run.push_back(card(r % 2 == 0 ? 0 : 1, r));
    b.tableau[0] = {card(2, 11)};
    b.tableau[1] = {card(3, 10)};
    for (Card c : run) used[c] = true;
    used[card(2, 11)] = used[card(3, 10)] = true;
    std::vector<Card> rest;
    for (Card c = 0; c < 52; ++c)
        if (!used[c]) rest.push_back(c);
    b.tableau[1].insert(b.tableau[1].begin(), rest.back());
    rest.pop_back();
    b.hidden[1] = 1;
    for (int i = 0; i < 6; ++i) {
        b.tableau[6].push_back(rest.back());
        rest.pop_back();
    }
    b.tableau[6].insert(b.tableau[6].end(), run.begin(), run.end());
    b.hidden[6] = 6;
    b.stock = rest;
    g.history.clear();
    g.seed = 1;
    return g;
}

}  // namespace solitaire_e2e
