// The round: marks against a reference that counts letters, typing and
// entering, the streak counted once a day, the status sentences; and
// game.save with its sentences and its replay through the round's rules.
#include "game/fivegame.h"

#include <gtest/gtest.h>

#include <random>

#include "orvell_testing/files.h"
#include "game/savegame.h"

namespace velmar_fiveletters::fivegame {
namespace {

using M = Mark;

// The static keeps one parsed list alive for the whole test program, so the reference handed out
// stays valid. The ten words are in strict alphabetical order, which the parser demands.
const WordList& words() {
    static const WordList list =
        *WordList::parse("alley\napple\nbench\ncrane\neerie\nllama\npaper\nquilt\nslate\ntrace\n");
    return list;
}

// Searches days 0 to 9 for the one that deals the wanted answer, so tests can name a word rather
// than a day. Ten days are enough because the walk visits each of the ten words once. With the
// step of 7 shown in fivewords_test.cpp, crane at index 3 falls on day 9, as 63 mod 10 is 3. A
// word outside the list gives -1.
std::int64_t day_of(std::string_view answer) {
    for (std::int64_t d = 0; d < 10; ++d)
        if (words().for_day(d) == answer) return d;
    return -1;
}

// Marks by counting: exact places first, then each other letter of the
// guess takes one of the answer's remaining occurrences, left to right.
std::array<Mark, 5> by_counts(std::string_view answer, std::string_view guess) {
    std::array<Mark, 5> out;
    out.fill(M::Plain);
    // Holds, per letter, how many of the answer's occurrences no exact match has used. For alley
    // against llama the second l matches in place, leaving one each of a, l, e and y.
    int left[26] = {};
    for (int i = 0; i < 5; ++i) {
        if (guess[i] == answer[i])
            out[i] = M::RightPlace;
        else
            ++left[answer[i] - 'a'];
    }
    // Needs the finished counts, so it cannot be merged into the loop above: an early misplaced
    // letter could take an occurrence that a later exact match owns. With alley and llama the
    // first l and first a use up their counts, and the final a finds none left and stays Plain.
    for (int i = 0; i < 5; ++i) {
        if (out[i] != M::RightPlace && left[guess[i] - 'a'] > 0) {
            out[i] = M::Elsewhere;
            --left[guess[i] - 'a'];
        }
    }
    return out;
}

TEST(FiveGame, MarksServeExactPlacesFirstAndRepeatsOnlyAsOftenAsTheyStand) {
    using A = std::array<Mark, 5>;
    // The answer has a single e and the exact match at the second place uses it, so the other two
    // e's of the guess are Plain.
    EXPECT_EQ(score("bench", "eerie"), (A{M::Plain, M::RightPlace, M::Plain, M::Plain, M::Plain}));
    EXPECT_EQ(score("alley", "llama"), (A{M::Elsewhere, M::RightPlace, M::Elsewhere, M::Plain, M::Plain}));
    EXPECT_EQ(score("apple", "paper"), (A{M::Elsewhere, M::Elsewhere, M::RightPlace, M::Elsewhere, M::Plain}));

    // The fixed seed makes the run repeatable, so a mismatch comes back with the same pair of
    // words.
    std::mt19937 rng(11);
    auto word = [&] {
        std::string w(5, 'a');
        for (char& c : w) c = static_cast<char>('a' + rng() % 6);  // few letters: many repeats
        return w;
    };
    for (int k = 0; k < 1000000; ++k) {
        const std::string a = word(), g = word();
        ASSERT_EQ(score(a, g), by_counts(a, g)) << a << " " << g;
    }

    // Guessing paper against apple marks p twice, Elsewhere at the first place and RightPlace at
    // the third. The key must show the better of the two. The lookup takes either case, and a
    // letter not yet guessed has no mark at all, which is different from Plain.
    Game g = Game::today(words(), day_of("apple"), {});
    for (char c : std::string("paper")) g.type_letter(c);
    g.enter(words());
    EXPECT_EQ(g.key_mark('p'), M::RightPlace);
    EXPECT_EQ(g.key_mark('A'), M::Elsewhere);
    EXPECT_EQ(g.key_mark('r'), M::Plain);
    EXPECT_EQ(g.key_mark('z'), std::nullopt);
}

// Drops the result of type_letter, so letters the round refuses vanish silently; callers must
// check typed or the outcome if that matters. The cast keeps a byte above 0x7f from becoming
// negative when it is widened.
void type(Game& g, std::string_view letters) {
    for (char c : letters) g.type_letter(static_cast<unsigned char>(c));
}

TEST(FiveGame, TypingAndEnteringSayWhatIsWrong) {
    Game g = Game::today(words(), 3, {});
    EXPECT_EQ(g.status(), "Filled: right place. Outline: elsewhere.\nPlain: not in the word.");
    type(g, "sla");
    // A digit leaves the row alone and a capital is stored in lower case, so sla becomes slat.
    g.type_letter('1');
    g.type_letter('T');
    EXPECT_EQ(g.typed, "slat");
    // A true result does not mean the guess was accepted: four letters are refused here, and what
    // changes is the status.
    EXPECT_TRUE(g.enter(words()));
    EXPECT_EQ(g.status(), "5 letters.");
    // The next accepted letter clears the complaint and brings the standing sentence back.
    g.type_letter('e');
    EXPECT_EQ(g.status(), "Filled: right place. Outline: elsewhere.\nPlain: not in the word.");
    EXPECT_FALSE(g.type_letter('x'));  // a sixth letter
    // Backspace makes room in the full row, turning slate into slatz. A refused word stays typed,
    // so the player can correct it instead of starting over.
    g.backspace();
    type(g, "z");
    g.enter(words());
    EXPECT_EQ(g.status(), "Not in the word list.");
    EXPECT_EQ(g.typed, "slatz");
}

TEST(FiveGame, TheStreakIsCountedOnceADayAndPracticeCountsNothing) {
    const std::int64_t d = day_of("crane");
    Record r;
    // Settled on the day before d makes this round the next in an unbroken run, so a win takes the
    // streak from 4 to 5 and lifts the best with it. With legend set, the opening status is the
    // streak sentence instead of the explanation of the marks.
    r.settled = d - 1;
    r.streak = 4;
    r.best = 4;
    r.legend = true;
    Game g = Game::today(words(), d, r);
    EXPECT_EQ(g.status(), "Streak 4, best 4, played 0.");
    // The answer comes last on purpose: a right guess in the final row must count as a win, though
    // the rows are used up as well.
    for (auto w : {"slate", "trace", "bench", "paper", "quilt", "crane"}) {  // the sixth guess wins
        type(g, w);
        g.enter(words());
    }
    EXPECT_EQ(g.outcome(), Outcome::Won);
    EXPECT_EQ(g.record.streak, 5u);
    EXPECT_EQ(g.record.best, 5u);
    EXPECT_EQ(g.record.played, 1u);
    EXPECT_EQ(g.status(), "Got it in 6. Streak 5, best 5.");
    EXPECT_FALSE(g.type_letter('a'));

    // A gap restarts the streak; a loss zeroes it and keeps the best.
    Record gap = g.record;
    // Two days lie between d - 3 and d, so the old streak of 5 cannot carry on and the win counts
    // as 1.
    gap.settled = d - 3;
    Game later = Game::today(words(), d, gap);
    type(later, "crane");
    later.enter(words());
    EXPECT_EQ(later.record.streak, 1u);
    Game lost = Game::today(words(), d, gap);
    // Repeating a guess is allowed and costs a row each time, so six times slate ends the round.
    for (int k = 0; k < 6; ++k) {
        type(lost, "slate");
        lost.enter(words());
    }
    EXPECT_EQ(lost.outcome(), Outcome::Lost);
    EXPECT_EQ(lost.record.streak, 0u);
    EXPECT_EQ(lost.record.best, 5u);
    EXPECT_EQ(lost.status(), "It was crane.");

    // Replaying a counted day counts nothing.
    Game again = Game::today(words(), d, g.record);
    type(again, "crane");
    again.enter(words());
    EXPECT_EQ(again.record, g.record);

    // The seed picks the answer, so the loop reads it from the game: two wrong words first, with
    // trace standing in should the answer be slate, then the answer itself. That fixes the win at
    // the third guess.
    Game practice = Game::practice(words(), 0, g.record);
    for (std::size_t k = 0; k < 3 && practice.outcome() == Outcome::Playing; ++k) {
        type(practice, k < 2 ? (practice.answer == "slate" ? "trace" : "slate") : practice.answer);
        practice.enter(words());
    }
    EXPECT_EQ(practice.status(), "Got it in 3. Practice, so nothing is counted.");
    EXPECT_EQ(practice.record, g.record);
}

TEST(FiveGameSave, TheSaveTextAndItsSentences) {
    // The fields run settled, streak, best, played, won, legend. Day 19001 deals quilt from this
    // list (133007 mod 10 is 7), so slate leaves the round open and the record must reach the text
    // unchanged.
    Record r{19000, 3, 7, 20, 15, true};
    Game g = Game::today(words(), 19001, r);
    type(g, "slate");
    g.enter(words());
    const std::string text = g.save_text();
    EXPECT_EQ(text,
              "# The Five letters app's saved game (round 41d), kept on the card.\n"
              "# THE DAY'S WORD IS NOT IN HERE. day= and the word list give it back.\n"
              "version=1\nday=19001\nstreak=3\nbest=7\nplayed=20\nwon=15\nsettled=19000\nlegend=seen\nguesses=slate\n");
    auto back = parse_save(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->record, r);
    EXPECT_EQ(back->day, 19001);
    EXPECT_EQ(back->guesses, std::vector<std::string>{"slate"});

    // The lines each case needs to be complete apart from the fault under test.
    const std::string rest = "day=1\nstreak=0\nbest=0\nplayed=0\nwon=0\nsettled=0\n";
    // A missing version reads as an empty one. The case with seven one-letter guesses breaks two
    // rules and shows that the form of a guess is reported before their number.
    const std::pair<std::string, std::string> cases[] = {
        {"version=2\n" + rest, "the saved game says version=\"2\" and this app writes version=1"},
        {rest, "the saved game says version=\"\" and this app writes version=1"},
        {"version=1\nguesses=slate Crane\n" + rest,
         "the saved game holds the guess \"Crane\", which is not five lower-case letters"},
        {"version=1\nguesses=a b c d e f g\n" + rest,
         "the saved game holds the guess \"a\", which is not five lower-case letters"},
        {"version=1\nguesses=slate slate slate slate slate slate slate\n" + rest,
         "the saved game holds 7 guesses and a round has 6"},
        {"version=1\nstreak=\nbest=0\nplayed=0\nwon=0\nsettled=0\nday=1\n", "the saved game's streak is not a number"},
        {"version=1\nstreak=+\nbest=0\nplayed=0\nwon=0\nsettled=0\nday=1\n", "the saved game's streak is not a number"},
        {"version=1\nstreak=0\nbest=0\nplayed=0\nwon=0\nday=1\n", "the saved game names no settled"},
        {"version=1\nstreak=0\nbest=0\nplayed=0\nwon=0\nsettled=0\ndays=1\n", "the saved game names no day"},
    };
    for (const auto& [input, error] : cases) {
        auto s = parse_save(input);
        ASSERT_FALSE(s.has_value()) << input;
        EXPECT_EQ(s.error(), error);
    }
}

TEST(FiveGameSave, LoadingReplaysTheDaysGuessesAndSetsABadFileAside) {
    orvell_testing::TempDir dir;
    const auto path = dir / "data" / "game.save";
    std::vector<std::string> said;
    auto log = [&](std::string_view s) { said.emplace_back(s); };
    const std::int64_t d = day_of("quilt");

    Game fresh = load_game(words(), path, d, log);
    // A first start is settled as of yesterday, so a win today continues from streak 0 and gives
    // 1.
    EXPECT_EQ(fresh.record.settled, d - 1);
    EXPECT_EQ(said, std::vector<std::string>{"day " + std::to_string(d) + ", 0 of 6 guesses played, streak 0"});
    type(fresh, "slate");
    fresh.enter(words());
    type(fresh, "quilt");
    fresh.enter(words());
    EXPECT_EQ(fresh.record.streak, 1u);
    save_game(path, fresh, log);

    said.clear();
    // The outcome is not a field of the file. Loading enters slate and quilt again to arrive at
    // Won, while the stored record keeps that win from being counted a second time.
    Game again = load_game(words(), path, d, log);
    EXPECT_EQ(again.outcome(), Outcome::Won);
    EXPECT_EQ(again.record, fresh.record);  // not counted twice
    EXPECT_EQ(again.status(), "Got it in 2. Streak 1, best 1.");

    // A new list without one of the guesses drops it, and says so.
    const WordList smaller = *WordList::parse("alley\napple\nbench\ncrane\neerie\nllama\npaper\nquilt\ntrace\nzonal\n");
    said.clear();
    Game dropped = load_game(smaller, path, d, log);
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said[0],
              "the card holds 2 guesses for today and 1 of them are still words in the list, so the rest "
              "were dropped");

    said.clear();
    // Yesterday's guesses are left out, but the record behind them carries over, streak included.
    Game tomorrow = load_game(words(), path, d + 1, log);
    EXPECT_EQ(said, std::vector<std::string>{"the card holds 2 guesses for day " + std::to_string(d) +
                                             " and it is day " + std::to_string(d + 1) + ", so today starts fresh"});
    EXPECT_EQ(tomorrow.record.streak, 1u);

    // A practice round is not written.
    Game practice = Game::practice(words(), 5, fresh.record);
    const std::string before = orvell_testing::slurp(path);
    save_game(path, practice, log);
    EXPECT_EQ(orvell_testing::slurp(path), before);

    // Each bad file is kept under a name of its own: the second does not
    // write over the first.
    const std::string bads[] = {"version=2\n", "version=1\n\xff\n"};
    const char* asides[] = {"save.invalid", "save.invalid.2"};
    for (std::size_t i = 0; i < std::size(bads); ++i) {
        const std::string& bad = bads[i];
        said.clear();
        orvell_testing::spill(path, bad);
        Game started = load_game(words(), path, d, log);
        EXPECT_EQ(started.record.settled, d - 1);
        ASSERT_GE(said.size(), 3u);
        // Finding the prefix at position 0 tests how the line begins and leaves the reason after
        // it open.
        EXPECT_EQ(said[0].rfind(path.string() + " will not load: ", 0), 0u) << said[0];
        EXPECT_EQ(said[2], "starting today's word with no record behind it");
        EXPECT_EQ(orvell_testing::slurp(dir / "data" / asides[i]), bad);
    }
    // Checked again after the loop, since only the second bad file could have overwritten the
    // first one's copy.
    EXPECT_EQ(orvell_testing::slurp(dir / "data" / "save.invalid"), bads[0]);
}

}  // namespace
}  // namespace velmar_fiveletters::fivegame
