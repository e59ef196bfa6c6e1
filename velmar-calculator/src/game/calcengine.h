// The calculator's arithmetic: the number being typed, the shown value, the
// pending operations with their precedence, the one-number memory and the
// error state, turned into the three texts the screen shows.
//
// Qt-free and free of any device: the loop hands it one key at a time and
// reads the texts back.
//
//     Engine e;
//     e.press(Key::digit(2)); e.press(Key::op(Op::Add)); e.press(Key::digit(3));
//     e.press(Key::op(Op::Mul));       // expression_text() == "2 + 3 ×"
//     e.press(Key::digit(4)); e.press(Key{KeyTag::Equals});
//     e.display_text();                // "14"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmar_calculator::calcengine {

enum class Op : std::uint8_t { Add = 0, Sub = 1, Mul = 2, Div = 3 };

enum class KeyTag : std::uint8_t {
    Digit = 0,
    Point = 1,
    Sign = 2,
    Operator = 3,
    Equals = 4,
    Percent = 5,
    Clear = 6,
    Backspace = 7,
    MemoryClear = 8,
    MemoryRecall = 9,
    MemoryStore = 10,
    MemoryAdd = 11,
};

// One key of the pad: a tag and, for Digit and Operator, its argument.
struct Key {
    KeyTag tag = KeyTag::Clear;
    std::uint8_t arg = 0;

    static constexpr Key digit(std::uint8_t d) { return Key{KeyTag::Digit, d}; }
    static constexpr Key op(Op o) { return Key{KeyTag::Operator, static_cast<std::uint8_t>(o)}; }
    friend bool operator==(const Key&, const Key&) = default;
};

// Why the engine stopped; the byte 255 means no error is shown.
enum class CalcError : std::uint8_t { DivideByZero = 0, TooBig = 1, NotANumber = 2 };

const char* error_text(CalcError e);
const char* op_symbol(Op o);

// The number while it is typed, kept as text so the screen shows exactly
// what was typed.
struct Entry {
    std::string int_digits;           // never empty while the entry exists
    std::optional<std::string> frac;  // absent, or the digits after the point
};

class Engine {
public:
    Engine() = default;

    // Applies one key. A digit argument above 9 is a programming error.
    void press(Key key);

    // The operand the engine would use now.
    double value() const;
    std::string display_text() const;
    std::string expression_text() const;
    std::optional<std::string> memory_text() const;
    bool has_error() const { return error_.has_value(); }

private:
    struct Pending {
        double left;
        Op op;
    };

    void fail(CalcError kind);
    void reset_keeping_memory();

    std::optional<double> memory_;
    double value_ = 0.0;
    std::vector<Pending> pending_;
    std::optional<Entry> entry_;
    bool negative_ = false;
    bool after_operator_ = false;
    bool fresh_result_ = false;
    std::optional<CalcError> error_;
};

// The number formatter used for every value that is not being typed:
// 12 significant digits in fixed form between 1e-9 and 1e15, else the
// exponent form with at most 12 significant digits.
std::string format_number(double x);

}  // namespace velmar_calculator::calcengine
