// What the solitaire app's end-to-end tests and its cold-start benchmark
// share: the apps' harness, the glass's lines as the tests read them, and
// the hand they play on.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game.h"
#include "orvell_testing/files.h"
#include "velmar_ui/testing/app_e2e.h"

namespace solitaire_e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using velmar_solitaire::game::Card;
using velmar_solitaire::game::Game;
using velmar_solitaire::game::Pile;

using orvell_testing::slurp;
using orvell_testing::TempDir;
using velmar_ui::e2e::Child;
using velmar_ui::e2e::grey_at;
using velmar_ui::e2e::have;
using velmar_ui::e2e::within;

// One line of the glass's words in a region, without its trailing blanks.
inline std::string ocr(const fs::path& png, int left, int top, int width, int height) {
    return velmar_ui::e2e::ocr(png,
                               {.region = velmar_ui::e2e::Region{left, top, width, height}, .psm = 7, .trim = true});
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
