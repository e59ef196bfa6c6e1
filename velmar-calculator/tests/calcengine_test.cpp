// The engine driven by key sequences as a user types them, and its
// arithmetic held against bc.
#include "game/calcengine.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "orvell_testing/process.h"

namespace velmar_calculator::calcengine {
namespace {

// Keys as written on the pad, separated by blanks; a run of digits is typed
// digit by digit and "." is the point key.
void type(Engine& e, const std::string& keys) {
    // The stream splits on blanks, so each key has to stand alone: "2 + 3" presses three keys,
    // while "2+3" arrives as one token, matches no name and reaches the digit loop, which fails at
    // the plus. The multi-byte signs such as × are compared as whole strings for the same reason.
    std::istringstream in(keys);
    std::string k;
    while (in >> k) {
        if (k == "+")
            e.press(Key::op(Op::Add));
        else if (k == "-")
            e.press(Key::op(Op::Sub));
        else if (k == "×")
            e.press(Key::op(Op::Mul));
        else if (k == "÷")
            e.press(Key::op(Op::Div));
        else if (k == "=")
            e.press(Key{KeyTag::Equals});
        else if (k == "%")
            e.press(Key{KeyTag::Percent});
        else if (k == "C")
            e.press(Key{KeyTag::Clear});
        else if (k == "±")
            e.press(Key{KeyTag::Sign});
        else if (k == "⌫")
            e.press(Key{KeyTag::Backspace});
        else if (k == "MC")
            e.press(Key{KeyTag::MemoryClear});
        else if (k == "MR")
            e.press(Key{KeyTag::MemoryRecall});
        else if (k == "MS")
            e.press(Key{KeyTag::MemoryStore});
        else if (k == "M+")
            e.press(Key{KeyTag::MemoryAdd});
        else {
            // "12.5" becomes the presses 1, 2, point, 5. FAIL returns from this helper but not
            // from the test that called it, so the caller still compares the engine as the earlier
            // keys left it.
            for (char c : k) {
                if (c == '.')
                    e.press(Key{KeyTag::Point});
                else if (c >= '0' && c <= '9')
                    e.press(Key::digit(static_cast<std::uint8_t>(c - '0')));
                else
                    FAIL() << "not a key: " << k;
            }
        }
    }
}

// One row of the key table. The three texts are what the engine shows after the last key, so a row
// that needs an intermediate state checked has to be split, as "200 + 10 %" and "200 + 10 % ="
// are.
struct Typed {
    const char* keys;
    const char* display;
    const char* expression;
    const char* memory;  // nullptr: the memory is empty
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Typed;
// without it a failing row is printed as raw bytes instead of its keys.
void PrintTo(const Typed& t, std::ostream* os) { *os << '"' << t.keys << '"'; }

class KeySequences : public testing::TestWithParam<Typed> {};

TEST_P(KeySequences, ShowWhatThePadPromises) {
    const Typed& t = GetParam();
    // A fresh engine for each row keeps memory and pending operations from leaking into the next
    // one.
    Engine e;
    type(e, t.keys);
    EXPECT_EQ(e.display_text(), t.display) << t.keys;
    EXPECT_EQ(e.expression_text(), t.expression) << t.keys;
    auto m = e.memory_text();
    if (t.memory) {
        // Fatal, because the next line dereferences the optional.
        ASSERT_TRUE(m.has_value()) << t.keys;
        EXPECT_EQ(*m, t.memory) << t.keys;
    } else {
        // The message is evaluated when the expectation fails, and that is when m holds a value,
        // so the dereference here does not touch an empty optional.
        EXPECT_FALSE(m.has_value()) << t.keys << " memory " << *m;
    }
}

// Some rows need working out. Each "× =" squares the display, so four of them give about 1e15 to
// the 16th, 1e240, and a fifth would need 1e480, beyond a double. M+ leaves the number open for
// typing: in "4 M+ 6 M+ MR" the 6 makes 46, and 4 + 46 is 50, while a C in between gives 4 + 6.
// Percent after + takes a share of the left operand, 10 % of 200 being 20; after × it just divides
// by 100. After an error the next key starts from 0, so "+ 2 =" gives 2.
INSTANTIATE_TEST_SUITE_P(
    Calculator, KeySequences,
    testing::Values(
        // precedence, left to right within a level
        Typed{"2 + 3 × 4 =", "14", "", nullptr}, Typed{"2 × 3 + 4 =", "10", "", nullptr},
        Typed{"8 ÷ 2 ÷ 2 =", "2", "", nullptr}, Typed{"1 - 2 - 3 =", "-4", "", nullptr},
        Typed{"2 + 3 ×", "3", "2 + 3 ×", nullptr}, Typed{"2 + 3 × 4 -", "14", "14 -", nullptr},
        // consecutive operators keep the last; memory keys leave the flag alone
        Typed{"5 + ×", "5", "5 ×", nullptr}, Typed{"5 + MS ×", "5", "5 ×", "M 5"},
        // an operator then = takes the shown value as its right operand
        Typed{"9 × =", "81", "", nullptr}, Typed{"5 = =", "5", "", nullptr},
        Typed{"999999999999999 × = × = × = × = × =", "Too big to work out", "", nullptr},
        Typed{"999999999999999 × = × = × = × =", "1e240", "", nullptr},
        // division by zero, in every spelling of zero; the memory survives
        Typed{"7 ÷ 0 =", "Cannot divide by zero", "", nullptr},
        Typed{"7 ÷ 0.0 =", "Cannot divide by zero", "", nullptr},
        Typed{"7 ÷ 0 ± =", "Cannot divide by zero", "", nullptr}, Typed{"3 MS 7 ÷ 0 = 4", "4", "", "M 3"},
        Typed{"7 ÷ 0 = =", "0", "", nullptr}, Typed{"7 ÷ 0 = + 2 =", "2", "", nullptr},
        // twelve significant digits, rounded
        Typed{"2 ÷ 3 =", "0.666666666667", "", nullptr}, Typed{"1 ÷ 3 =", "0.333333333333", "", nullptr},
        Typed{"10 ÷ 3 =", "3.33333333333", "", nullptr}, Typed{"100 ÷ 7 =", "14.2857142857", "", nullptr},
        Typed{"0.1 + 0.2 =", "0.3", "", nullptr},
        // typing: fifteen significant digits, zeros after "0." free
        Typed{"9999999999999999", "999999999999999", "", nullptr},
        Typed{"0.000000000000000000001", "0.000000000000000000001", "", nullptr},
        Typed{"1.234567890123456", "1.23456789012345", "", nullptr}, Typed{"0 0 0", "0", "", nullptr},
        Typed{"007", "7", "", nullptr},
        // the point and backspace
        Typed{".", "0.", "", nullptr}, Typed{". .", "0.", "", nullptr}, Typed{". ⌫", "0", "", nullptr},
        Typed{". ⌫ ⌫", "0", "", nullptr}, Typed{"12.5 ⌫ ⌫", "12", "", nullptr}, Typed{"12 ± ⌫ ⌫ 3", "3", "", nullptr},
        // the sign
        Typed{"5 + ±", "-5", "5 +", nullptr}, Typed{"0 ±", "-0", "", nullptr},
        // percent keeps the pending pair
        Typed{"200 + 10 %", "20", "200 +", nullptr}, Typed{"200 + 10 % =", "220", "", nullptr},
        Typed{"200 × 10 %", "0.1", "200 ×", nullptr}, Typed{"200 × 10 % =", "20", "", nullptr},
        Typed{"50 %", "0.5", "", nullptr},
        // C once clears the number, twice the pending operations
        Typed{"5 + 3 C", "0", "5 +", nullptr}, Typed{"5 + 3 C C", "0", "", nullptr},
        Typed{"2 × 3 = C", "0", "", nullptr},
        // memory
        Typed{"MR", "0", "", nullptr}, Typed{"7 M+", "7", "", "M 7"}, Typed{"12 MS 3", "123", "", "M 12"},
        Typed{"0.5 MS", "0.5", "", "M 0.5"}, Typed{"4 MS MC", "4", "", nullptr},
        Typed{"4 M+ 6 M+ MR", "50", "", "M 50"}, Typed{"4 M+ C 6 M+ MR", "10", "", "M 10"}));

// Follows one engine through three stages, value stored, memory add refused, memory recalled, so
// the order of the blocks matters.
TEST(Calculator, AMemoryAddThatOverflowsKeepsTheMemoryAndAnyKeyLeavesTheError) {
    Engine e;
    // About 1e308, near the largest double; stored, then added to itself.
    type(e,
         "999999999999999 × = × = × = × = × 999999999999999 = × 999999999999999 = "
         "× 999999999999999 = × 999999999999999 = × 100000000 = MS");
    // Four squarings reach 1e240, four more factors of about 1e15 reach 1e300, and 100000000
    // brings 1e308. Checked fatally, since the overflow below depends on this start: doubling it
    // gives 2e308, above the largest double of about 1.8e308.
    ASSERT_EQ(e.display_text(), "1e308");
    type(e, "M+");
    EXPECT_TRUE(e.has_error());
    EXPECT_EQ(e.display_text(), "Too big to work out");
    EXPECT_EQ(*e.memory_text(), "M 1e308");
    // The key that leaves the error also does its own work: MR clears the message and puts the
    // stored value on the display in one press.
    type(e, "MR");
    EXPECT_FALSE(e.has_error());
    EXPECT_EQ(e.display_text(), "1e308");
}

struct Formatted {
    double x;
    const char* text;
};

void PrintTo(const Formatted& f, std::ostream* os) { *os << f.text; }

class Formatting : public testing::TestWithParam<Formatted> {};

// Calls the formatter directly, without an engine, so values that are awkward to type, such as the
// smallest denormal, can be reached.
TEST_P(Formatting, TwelveSignificantDigitsOrTheExponentForm) {
    EXPECT_EQ(format_number(GetParam().x), GetParam().text);
}

// Below 1e15 the integer part stays whole, even at fifteen digits, and decimals fill up to twelve
// significant digits but stop at the 17th place: 0.000000001234567891 loses its final 1 that way.
// 1e15 and 1e-10 are already in exponent form. 1e308 * 10 is infinity, which gets the error text.
// Negative zero prints "0" here, although typing "0 ±" shows "-0".
INSTANTIATE_TEST_SUITE_P(
    Calculator, Formatting,
    testing::Values(Formatted{0.0, "0"}, Formatted{-0.0, "0"}, Formatted{1e15, "1e15"},
                    Formatted{999999999999999.0, "999999999999999"}, Formatted{123456789012.345, "123456789012"},
                    Formatted{0.000000001234567891, "0.00000000123456789"}, Formatted{1e-10, "1e-10"},
                    Formatted{4.9406564584124654e-324, "4.94065645841e-324"},
                    Formatted{1.23456789012e17, "1.23456789012e17"}, Formatted{-2.5e-12, "-2.5e-12"},
                    Formatted{-0.5, "-0.5"}, Formatted{1e308 * 10, "Too big to work out"},
                    // ties go to even on the double's exact value: 0.125 is exact
                    Formatted{0.0000000000125, "1.25e-11"}, Formatted{2.5, "2.5"}, Formatted{-1e-13, "-1e-13"},
                    Formatted{99999999999.99999, "100000000000"}));

// bc's exact decimal result rounded the display's way: twelve significant
// digits, ties to even, trailing zeros dropped. Only the fixed range.
std::string round_decimal(std::string s) {
    // The sign is set aside so that the rest handles bare digits, and is put back at the end.
    bool neg = !s.empty() && s[0] == '-';
    if (neg) s.erase(0, 1);
    // bc prints 2/3 as ".6666" without a leading zero; the rest relies on a non-empty integer
    // part.
    if (s.empty() || s[0] == '.') s = "0" + s;
    std::size_t point = s.find('.');
    std::string ip = s.substr(0, point), fp = point == std::string::npos ? "" : s.substr(point + 1);
    // From here the point exists just as the length of ip, which lets rounding carry across it
    // like any other digit.
    std::string digits = ip + fp;
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return "0";
    // decimal exponent of the first significant digit
    long e = static_cast<long>(ip.size()) - 1 - static_cast<long>(first);
    // For 0.666… e is -1, giving 12 decimals; for 14.28… it is 1, giving 10. From e = 11 upwards
    // no decimals remain and the integer part is kept whole. The cap of 17 bites on 1/7/1000000,
    // where e is -7 and 18 would be wanted, leaving eleven significant digits.
    long decimals = std::clamp(11 - e, 0L, 17L);
    std::size_t keep = ip.size() + static_cast<std::size_t>(decimals);
    // Padding guarantees at least one digit after the cut, so rest[0] exists even for a short
    // result such as "14".
    digits.resize(std::max(digits.size(), keep + 1), '0');
    std::string kept = digits.substr(0, keep), rest = digits.substr(keep);
    // A 5 followed by nothing but zeros is a tie and goes up when the last kept digit is odd:
    // 123456789012.5 stays at …012, 123456789013.5 becomes …014.
    bool up = rest[0] > '5' || (rest[0] == '5' && (rest.find_first_not_of('0', 1) != std::string::npos ||
                                                   ((kept.empty() ? 0 : kept.back() - '0') % 2 == 1)));
    if (up) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[i] == '9') kept[i--] = '0';
        // Reached when all kept digits were nines: 9999.99999999999 has turned into twelve zeros
        // and needs a new leading 1.
        if (i < 0)
            kept = "1" + kept, ++keep;
        else
            ++kept[i];
    }
    // Measured from kept rather than ip, because a carry may have added a digit: 13 digits with 8
    // decimals leave 5 for "10000".
    std::size_t int_len = kept.size() - static_cast<std::size_t>(decimals);
    std::string out = kept.substr(0, int_len);
    std::size_t nz = out.find_first_not_of('0');
    out = nz == std::string::npos ? "0" : out.substr(nz);
    if (decimals > 0) {
        std::string f = kept.substr(int_len);
        while (!f.empty() && f.back() == '0') f.pop_back();
        // The point is written when a decimal survives, so "14.0000000000" ends as "14".
        if (!f.empty()) out += "." + f;
    }
    // A negative value that rounds to zero loses its sign.
    if (neg && out != "0") out = "-" + out;
    return out;
}

// One sum in two notations. The bc text may differ on purpose: twenty typed digits are held
// against the first fifteen, where entry stops.
struct AgainstBc {
    const char* keys;
    const char* bc;          // the same sum for bc
    const char* why_double;  // non-null: the double answer differs, and why
    const char* display;     // the double answer where it differs
};

void PrintTo(const AgainstBc& t, std::ostream* os) { *os << '"' << t.keys << '"'; }

class BcSums : public testing::TestWithParam<AgainstBc> {};

TEST_P(BcSums, AgreeWithBcOrSayWhyNot) {
    const AgainstBc& t = GetParam();
    if (!orvell_testing::have("bc")) GTEST_SKIP() << "bc is not installed";
    // The scale line comes after -l has set its own scale of 20, and 40 places leave plenty beyond
    // the 17 that round_decimal may keep. Standard error is merged in because the division by zero
    // message is looked for in the output.
    auto said =
        orvell_testing::run("printf 'scale=40\\n%s\\n' " + orvell_testing::sh(t.bc) + " | BC_LINE_LENGTH=0 bc -l 2>&1");
    ASSERT_TRUE(said.has_value()) << t.bc;
    Engine e;
    type(e, t.keys);
    // bc's answer is set aside for such a row and the display is held against the recorded double
    // result.
    if (t.why_double) {
        EXPECT_EQ(e.display_text(), t.display) << t.why_double;
        return;
    }
    std::string out = *said;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\\')) out.pop_back();
    if (out.find("Divide by zero") != std::string::npos) {
        EXPECT_EQ(e.display_text(), "Cannot divide by zero") << t.keys;
        return;
    }
    // round_decimal turns an empty string into "0", so a silent bc could otherwise pass for a zero
    // result.
    ASSERT_FALSE(out.empty()) << t.bc;
    // bc folds long numbers with a backslash and a newline.
    std::string flat;
    // The extra step over the backslash plus the loop's own increment drops both characters of a
    // fold.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\\' && i + 1 < out.size() && out[i + 1] == '\n')
            ++i;
        else
            flat += out[i];
    }
    // strtod returns infinity for a number out of range, which is what exceeds DBL_MAX;
    // 999999999999999^32, about 1e480, takes this path.
    if (std::strtod(flat.c_str(), nullptr) > DBL_MAX) {
        EXPECT_EQ(e.display_text(), "Too big to work out") << t.keys;
        return;
    }
    EXPECT_EQ(e.display_text(), round_decimal(flat)) << t.keys << " against bc's " << flat;
}

// Rows also reach the edges of round_decimal: 5-5 takes its early return for zero, and
// 999999999999001 keeps fifteen integer digits with no decimals.
INSTANTIATE_TEST_SUITE_P(
    Calculator, BcSums,
    testing::Values(
        AgainstBc{"2 + 3 × 4 =", "2+3*4", nullptr, nullptr}, AgainstBc{"2 × 3 + 4 =", "2*3+4", nullptr, nullptr},
        AgainstBc{"8 ÷ 2 ÷ 2 =", "8/2/2", nullptr, nullptr}, AgainstBc{"1 - 2 - 3 =", "1-2-3", nullptr, nullptr},
        AgainstBc{"7 - 8 ÷ 4 × 3 + 1 =", "7-8/4*3+1", nullptr, nullptr}, AgainstBc{"2 ÷ 3 =", "2/3", nullptr, nullptr},
        AgainstBc{"100 ÷ 7 =", "100/7", nullptr, nullptr}, AgainstBc{"10 ÷ 3 =", "10/3", nullptr, nullptr},
        AgainstBc{"0.1 + 0.2 =", "0.1+0.2", nullptr, nullptr},
        AgainstBc{"1 ÷ 7 ÷ 1000000 =", "1/7/1000000", nullptr, nullptr}, AgainstBc{"7 ÷ 0 =", "7/0", nullptr, nullptr},
        AgainstBc{"5 - 5 =", "5-5", nullptr, nullptr},
        AgainstBc{"12345678901234567890", "123456789012345", nullptr, nullptr},
        AgainstBc{"999999999999999 × = × = × = × = × =", "999999999999999^32", nullptr, nullptr},
        AgainstBc{"123456.789 × 1000.001 =", "123456.789*1000.001", nullptr, nullptr},
        AgainstBc{"99999999999999.3 - 99999999999999 =", "99999999999999.3-99999999999999",
                  "99999999999999.3 is the double 99999999999999.296875, and the difference is exact", "0.296875"},
        AgainstBc{"999999999999 × 1000 + 1 =", "999999999999*1000+1", nullptr, nullptr}));

}  // namespace
}  // namespace velmar_calculator::calcengine
