/*
 * Works out sums one key at a time. Digits build up as text in entry_, and an operator moves the
 * number's value onto pending_, a stack of left operands with their operators, which later
 * operators and Equals fold from the top. value() reads entry_ while a number is being typed and
 * value_ otherwise, so the keys take their operand from one place. A failed sum goes through
 * fail(), which leaves only the memory and the error to show until the next key.
 */
#include "calcengine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string_view>

namespace velmar_calculator::calcengine {

namespace {

// For broken preconditions, such as a digit key above 9. Sums that go wrong are reported through
// fail() instead and leave the engine usable.
[[noreturn]] void programming_error(const std::string& what) {
    std::fprintf(stderr, "velmar-calculator: %s\n", what.c_str());
    std::abort();
}

bool binds_tightly(Op o) { return o == Op::Mul || o == Op::Div; }

// What a result that is not a finite number shows: a NaN is not a number,
// an infinity is too big.
std::optional<CalcError> fault_of(double v) {
    if (std::isnan(v)) return CalcError::NotANumber;
    if (std::isinf(v)) return CalcError::TooBig;
    return std::nullopt;
}

// One operation; division by zero is refused before dividing, overflow and
// NaN after it.
std::expected<double, CalcError> apply(Op op, double a, double b) {
    double r = 0.0;
    switch (op) {
        case Op::Add:
            r = a + b;
            break;
        case Op::Sub:
            r = a - b;
            break;
        case Op::Mul:
            r = a * b;
            break;
        case Op::Div:
            // Negative zero compares equal to 0.0 and is refused as well, and 0 / 0 reports
            // DivideByZero, not NotANumber.
            if (b == 0.0) return std::unexpected(CalcError::DivideByZero);
            r = a / b;
            break;
    }
    if (auto fault = fault_of(r)) return std::unexpected(*fault);
    return r;
}

std::size_t leading_zeros(std::string_view digits) {
    std::size_t n = 0;
    while (n < digits.size() && digits[n] == '0') ++n;
    return n;
}

// Significant digits typed so far: the zeros right after "0." do not count.
std::size_t significant_digits(const Entry& e) {
    // "12.50" counts 4 digits, since zeros after a non-zero whole part count, while "0.0045"
    // counts 2.
    std::string_view frac = e.frac ? std::string_view(*e.frac) : std::string_view();
    std::size_t lead = leading_zeros(e.int_digits);
    if (lead < e.int_digits.size()) return e.int_digits.size() - lead + frac.size();
    return frac.size() - leading_zeros(frac);
}

}  // namespace

const char* error_text(CalcError e) {
    switch (e) {
        case CalcError::DivideByZero:
            return "Cannot divide by zero";
        case CalcError::TooBig:
            return "Too big to work out";
        case CalcError::NotANumber:
            return "Not a number";
    }
    return "";
}

const char* op_symbol(Op o) {
    switch (o) {
        case Op::Add:
            return "+";
        case Op::Sub:
            return "-";
        case Op::Mul:
            return "\u00d7";
        case Op::Div:
            return "\u00f7";
    }
    return "";
}

void Engine::reset_keeping_memory() {
    value_ = 0.0;
    pending_.clear();
    entry_.reset();
    negative_ = false;
    after_operator_ = false;
    fresh_result_ = false;
    error_.reset();
}

void Engine::fail(CalcError kind) {
    // The reset also clears error_, so the new error has to be set after it.
    reset_keeping_memory();
    error_ = kind;
}

double Engine::value() const {
    if (!entry_) return value_;
    std::string text = entry_->int_digits;
    // An entry such as "12.", with the point typed but no digit after it, is read as "12".
    if (entry_->frac && !entry_->frac->empty()) text += "." + *entry_->frac;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size()) {
        programming_error("a run of digits with at most one point in it");
    }
    // The sign lives outside the digits, so Sign can flip it at any moment of typing without
    // touching the text.
    return negative_ ? -v : v;
}

void Engine::press(Key key) {
    // The key that ends an error still does its own work: a 7 pressed then starts a new entry.
    if (error_) reset_keeping_memory();

    auto drop_entry = [this] {
        entry_.reset();
        negative_ = false;
    };

    switch (key.tag) {
        case KeyTag::Digit: {
            if (key.arg > 9) programming_error("a digit key is 0 to 9, not " + std::to_string(key.arg));
            after_operator_ = false;
            char d = static_cast<char>('0' + key.arg);
            if (!entry_) {
                // From here value() ignores value_, so typing after a result replaces it, while
                // pending_ keeps its operands.
                entry_ = Entry{std::string(1, d), std::nullopt};
                negative_ = false;
                fresh_result_ = false;
                break;
            }
            // A double holds any 15 decimal digits faithfully; further digits are ignored without
            // an error.
            if (significant_digits(*entry_) >= 15) break;
            if (entry_->frac) {
                *entry_->frac += d;
            } else if (entry_->int_digits == "0") {
                // A lone zero is replaced, so 0 then 7 reads "7" and not "07".
                entry_->int_digits = std::string(1, d);
            } else {
                entry_->int_digits += d;
            }
            break;
        }
        case KeyTag::Point:
            after_operator_ = false;
            if (!entry_) {
                // An empty frac means the point has been typed with no digits yet, while a missing
                // one means no point at all.
                entry_ = Entry{"0", std::string()};
                negative_ = false;
                fresh_result_ = false;
            } else if (!entry_->frac) {
                entry_->frac = std::string();
            }
            break;
        case KeyTag::Sign:
            after_operator_ = false;
            if (entry_) {
                negative_ = !negative_;
            } else {
                value_ = -value_;
            }
            break;
        case KeyTag::Operator: {
            if (key.arg > 3) programming_error("an operator key is 0 to 3, not " + std::to_string(key.arg));
            Op op = static_cast<Op>(key.arg);
            if (after_operator_ && !pending_.empty()) {
                pending_.back().op = op;
                break;
            }
            double v = value();
            // Folds what must be worked out before this operator. In 8 - 3 - the first subtraction
            // folds to 5, but in 2 + 3 × the plus stays, and Equals after a 4 works out 12 and
            // then 14.
            while (!pending_.empty() && (binds_tightly(pending_.back().op) || !binds_tightly(op))) {
                Pending top = pending_.back();
                pending_.pop_back();
                auto r = apply(top.op, top.left, v);
                if (!r) {
                    fail(r.error());
                    return;
                }
                v = *r;
            }
            pending_.push_back({v, op});
            // The folded value stays on display and serves as the right operand if none is typed:
            // 5 + = gives 10.
            value_ = v;
            drop_entry();
            after_operator_ = true;
            fresh_result_ = false;
            break;
        }
        case KeyTag::Equals: {
            double v = value();
            while (!pending_.empty()) {
                Pending top = pending_.back();
                pending_.pop_back();
                auto r = apply(top.op, top.left, v);
                if (!r) {
                    // Operands may already have been popped by now; fail() clears the rest, so no
                    // half-folded sum survives.
                    fail(r.error());
                    return;
                }
                v = *r;
            }
            value_ = v;
            drop_entry();
            after_operator_ = false;
            fresh_result_ = true;
            break;
        }
        case KeyTag::Percent: {
            after_operator_ = false;
            double v = value();
            // After a plus or minus the percentage is of the left operand: 200 + 10 % turns the 10
            // into 20, and Equals gives 220. After × or ÷ it is a plain hundredth, so 200 × 10 %
            // uses 0.1.
            if (!pending_.empty() && !binds_tightly(pending_.back().op)) v *= pending_.back().left;
            v /= 100.0;
            if (auto fault = fault_of(v)) {
                fail(*fault);
                return;
            }
            value_ = v;
            drop_entry();
            fresh_result_ = false;
            break;
        }
        case KeyTag::Clear:
            after_operator_ = false;
            // Clearing takes two steps: in 5 + 3 the first press zeroes the 3 and keeps "5 +", and
            // the second drops that too. The memory is untouched.
            if (!entry_ && value_ == 0.0 && !fresh_result_) {
                pending_.clear();
            } else {
                drop_entry();
                value_ = 0.0;
                fresh_result_ = false;
            }
            break;
        case KeyTag::Backspace:
            after_operator_ = false;
            if (!entry_) {
                // A result has no typed digits to take back, so the whole number goes.
                value_ = 0.0;
                fresh_result_ = false;
            } else if (entry_->frac && !entry_->frac->empty()) {
                entry_->frac->pop_back();
            } else if (entry_->frac) {
                // Removes the point itself, turning "12." into "12".
                entry_->frac.reset();
            } else {
                entry_->int_digits.pop_back();
                if (entry_->int_digits.empty()) {
                    drop_entry();
                    // value_ may still hold the left operand: without this, deleting the 3 of 5 +
                    // 3 would bring back the 5.
                    value_ = 0.0;
                }
            }
            break;
        case KeyTag::MemoryClear:
            memory_.reset();
            break;
        case KeyTag::MemoryRecall:
            after_operator_ = false;
            drop_entry();
            value_ = memory_.value_or(0.0);
            fresh_result_ = false;
            break;
        case KeyTag::MemoryStore:
            // The entry stays open, so typing can go on: 12, store, 3 reads "123".
            memory_ = value();
            break;
        case KeyTag::MemoryAdd: {
            // An empty memory counts as 0. The sum is checked before it is stored, so a failed
            // addition keeps the old memory.
            double m = memory_.value_or(0.0) + value();
            if (auto fault = fault_of(m)) {
                fail(*fault);
                return;
            }
            memory_ = m;
            break;
        }
    }
}

std::string Engine::display_text() const {
    if (error_) return error_text(*error_);
    if (entry_) {
        std::string s = negative_ ? "-" : "";
        // Typed text is shown as it stands, because format_number() would strip the end of "12."
        // or "0.50" while it is being typed.
        s += entry_->int_digits;
        if (entry_->frac) s += "." + *entry_->frac;
        return s;
    }
    return format_number(value_);
}

std::string Engine::expression_text() const {
    std::string s;
    for (const Pending& p : pending_) {
        if (!s.empty()) s += ' ';
        s += format_number(p.left);
        s += ' ';
        s += op_symbol(p.op);
    }
    return s;
}

std::optional<std::string> Engine::memory_text() const {
    // An empty memory gives no text, while a stored zero gives "M 0".
    if (!memory_) return std::nullopt;
    return "M " + format_number(*memory_);
}

std::string format_number(double x) {
    // Catches negative zero too, which Sign produces from a zero value_.
    if (x == 0.0) return "0";
    if (!std::isfinite(x)) return error_text(CalcError::TooBig);
    double a = std::fabs(x);
    char buf[512];
    if (a >= 1e-9 && a < 1e15) {
        int e = static_cast<int>(std::floor(std::log10(a)));
        // Aims at 12 significant digits: 1234.5 has e = 3 and gets 8 decimals, and 0.1 + 0.2 gets
        // 12, which hides the binary error and leaves "0.3". From 1e12 up there are no decimals
        // and the whole part prints in full; near 1e-9 the cap of 17 leaves fewer digits.
        int decimals = std::clamp(11 - e, 0, 17);
        // glibc prints the double's exact value rounded to nearest, ties to
        // even, which is the rounding the display promises.
        std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
        std::string s = buf;
        // Zeros may go only after a point; stripping them from "1000000000000" would change the
        // number.
        if (s.find('.') != std::string::npos) {
            while (s.back() == '0') s.pop_back();
            if (s.back() == '.') s.pop_back();
        }
        if (s == "-0") s = "0";
        return s;
    }
    // Also 12 significant digits: 1.5e20 prints as "1.50000000000e+20" and is trimmed below to
    // "1.5e20", losing the plus, whereas 2.5e-10 keeps its minus.
    std::snprintf(buf, sizeof buf, "%.11e", x);
    std::string s = buf;
    std::size_t epos = s.find('e');
    if (epos == std::string::npos) programming_error(s + " always writes an e");
    std::string mantissa = s.substr(0, epos);
    std::string exponent = s.substr(epos + 1);
    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0') mantissa.pop_back();
        if (mantissa.back() == '.') mantissa.pop_back();
    }
    bool negative = !exponent.empty() && exponent[0] == '-';
    std::size_t start = (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) ? 1 : 0;
    std::string digits = exponent.substr(start);
    std::size_t lead = leading_zeros(digits);
    digits = lead == digits.size() ? "0" : digits.substr(lead);
    return mantissa + "e" + (negative ? "-" : "") + digits;
}

}  // namespace velmar_calculator::calcengine
