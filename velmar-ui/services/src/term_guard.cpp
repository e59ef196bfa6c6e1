#include "velmar_ui/services/term_guard.h"

#include <vterm.h>

#include <algorithm>
#include <memory>

#include "orvell_platform/text.h"

namespace velmar_ui::term {
namespace {

// Longest control sequence held back whole, and the most parameter
// separators it may carry: past either it is dropped unseen. Real programs
// write a few dozen bytes at most.
constexpr std::size_t kMostHeld = 256;
constexpr int kMostSeparators = 15;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Str: a control string the model is given (OSC, DCS), which it keeps to
// itself. Drop: an application, privacy message or start-of-string string
// (APC, PM, SOS), which terminals swallow whole but some versions of the
// model print as text: the model is never shown it.
enum class Mode { Ground, Esc, Csi, Str, StrEsc, Drop, DropEsc, Swallow };

using orvell_platform::text::append_utf8;

struct FreeVTerm {
    void operator()(VTerm* vt) const { vterm_free(vt); }
};

// How many cells the model itself gives one character: printed alone at
// the start of a reset one-line model, how far its cursor moved. Asking the
// model keeps the answer true to the library the program runs with. One
// model serves every question, reset before each as it was new.
class WidthProbe {
public:
    int width(char32_t cp) {
        if (!vt_) {
            vt_.reset(vterm_new(1, 8));
            if (!vt_) return 0;
            vterm_set_utf8(vt_.get(), 1);
        }
        VTermState* state = vterm_obtain_state(vt_.get());
        vterm_state_reset(state, 1);
        std::string bytes;
        append_utf8(bytes, cp);
        vterm_input_write(vt_.get(), bytes.data(), bytes.size());
        VTermPos pos{};
        vterm_state_get_cursorpos(state, &pos);
        return pos.col;
    }

private:
    std::unique_ptr<VTerm, FreeVTerm> vt_;
};

}  // namespace

struct Guard::State {
    std::uint64_t screen = 1;
    std::uint64_t line = 1;

    Mode mode = Mode::Ground;
    // The escape or control sequence under way, not yet given to the model.
    std::string held;
    bool esc_intermediate = false;
    bool csi_leader = false;
    bool csi_params = false;
    bool csi_intermediate = false;
    char csi_first_intermediate = 0;
    char csi_leader_byte = 0;
    int csi_separators = 0;

    // A UTF-8 character under way, held until whole.
    std::string partial;
    int need = 0;
    char32_t cp = 0;
    char32_t least = 0;  // the smallest code point its length may carry

    // The model's last glyph, as far as the guard knows it: none known
    // (nothing printed, or something the guard cannot vouch for), a
    // character printed in the ordinary way.
    bool last_known = false;
    char32_t last = 0;
    // The last character asked of the model, and its answer.
    char32_t probed = 0;
    int probed_width = 0;
    bool probed_any = false;
    WidthProbe probe;

    // The cells of the model's last glyph: 0 when none is known or it is
    // no cell wide.
    int last_width() {
        if (!last_known) return 0;
        if (last >= 0x20 && last < 0x7F) return 1;
        if (!probed_any || probed != last) {
            probed = last;
            probed_width = std::max(probe.width(last), 0);
            probed_any = true;
        }
        return probed_width;
    }

    // The count of the repeat held: its first parameter, 1 when missing
    // or 0.
    std::uint64_t held_count() const {
        std::uint64_t n = 0;
        for (std::size_t i = 2; i < held.size() && held[i] >= '0' && held[i] <= '9'; ++i)
            n = std::min<std::uint64_t>(n * 10 + static_cast<unsigned>(held[i] - '0'), 1u << 20);
        return n == 0 ? 1 : n;
    }

    void start_escape() {
        held.assign(1, '\x1b');
        mode = Mode::Esc;
        esc_intermediate = false;
    }

    // A UTF-8 character cut short: the model shows the replacement
    // character in its place (as it would itself), and it is a glyph.
    void broken(std::string& out, bool printing) {
        out += kReplacement;
        if (printing) {
            last_known = true;
            last = 0xFFFD;
        }
        partial.clear();
        need = 0;
    }

    void drop_partial(std::string& out, bool printing) {
        if (need > 0) broken(out, printing);
    }

    void text(unsigned char c, std::string& out) {
        const bool printing = mode == Mode::Ground;
        if (c < 0x80) {
            drop_partial(out, printing);
            out += static_cast<char>(c);
            if (printing) {
                last_known = true;
                last = c;
            }
            return;
        }
        if (need > 0) {
            if ((c & 0xC0) == 0x80) {
                // The second byte's range for the leads that restrict it.
                const bool second = partial.size() == 1;
                const auto lead = static_cast<unsigned char>(partial[0]);
                const bool bad = second && ((lead == 0xE0 && c < 0xA0) || (lead == 0xED && c > 0x9F) ||
                                            (lead == 0xF0 && c < 0x90) || (lead == 0xF4 && c > 0x8F));
                if (!bad) {
                    partial += static_cast<char>(c);
                    cp = (cp << 6) | (c & 0x3F);
                    if (--need > 0) return;
                    if (cp >= least && cp <= 0x10FFFF && !(cp >= 0x80 && cp <= 0x9F)) {
                        out += partial;
                        if (printing) {
                            last_known = true;
                            last = cp;
                        }
                    }
                    // A C1 control written as UTF-8 is no character: the
                    // model would give it a width of minus one.
                    partial.clear();
                    return;
                }
            }
            broken(out, printing);
            if ((c & 0xC0) == 0x80) {
                // A stray continuation byte is a broken character of its own.
                broken(out, printing);
                return;
            }
        }
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
            cp = c & 0x1F;
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            cp = c & 0x0F;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            cp = c & 0x07;
            least = 0x10000;
        } else {
            broken(out, printing);
            return;
        }
        partial.assign(1, static_cast<char>(c));
    }

    std::uint64_t csi_done(char final, std::string& out) {
        held += final;
        mode = Mode::Ground;
        const bool plain = !csi_leader && !csi_intermediate;
        if (plain && final == 'b') {
            const int width = last_width();
            if (width == 1) {
                out += held;
            } else if (width > 1) {
                // The model repeats a wide glyph past the end of the row
                // when the cursor stands in its last column; printed
                // copies wrap as any other character does.
                std::string glyph;
                append_utf8(glyph, last);
                for (std::uint64_t i = std::min<std::uint64_t>(held_count(), line); i > 0; --i) out += glyph;
            }
            held.clear();
            return line;
        }
        out += held;
        held.clear();
        if (plain && std::string_view("JLMST").find(final) != std::string_view::npos) return screen;
        if (plain && std::string_view("K@PX").find(final) != std::string_view::npos) return line;
        if (csi_leader_byte == '?' && (final == 'h' || final == 'l')) return screen;
        if (!csi_leader && csi_first_intermediate == '!' && final == 'p') {
            // A soft reset: what the model repeats is no longer known.
            last_known = false;
            return screen;
        }
        return 1;
    }

    // One byte; what it costs.
    std::uint64_t take(unsigned char c, std::string& out) {
        if (c == 0x00 || c == 0x7F) return 1;  // the model ignores both
        if (c == 0x18 || c == 0x1A) {
            // CAN and SUB end any sequence.
            held.clear();
            if (mode == Mode::Str || mode == Mode::StrEsc) out += "\x1b\\";
            drop_partial(out, mode == Mode::Ground);
            mode = Mode::Ground;
            return 1;
        }
        if (c == 0x1B) {
            drop_partial(out, mode == Mode::Ground);
            if (mode == Mode::Str) {
                mode = Mode::StrEsc;
                return 1;
            }
            if (mode == Mode::Drop) {
                mode = Mode::DropEsc;
                return 1;
            }
            if (mode == Mode::StrEsc) out += "\x1b\\";
            start_escape();
            return 1;
        }
        // Inside a swallowed string a control is swallowed too.
        if (mode == Mode::Drop) return 1;
        if (c < 0x20) {
            if (mode == Mode::StrEsc) {
                out += "\x1b\\";
                mode = Mode::Ground;
            }
            if (mode == Mode::DropEsc) mode = Mode::Ground;
            if (c == 0x07 && mode == Mode::Str) {
                drop_partial(out, false);
                out += static_cast<char>(c);
                mode = Mode::Ground;
                return 1;
            }
            drop_partial(out, mode == Mode::Ground);
            // Controls take effect at once, inside a sequence too.
            out += static_cast<char>(c);
            return c >= 0x0A && c <= 0x0C ? screen : 1;
        }
        switch (mode) {
            case Mode::Ground:
            case Mode::Str:
                text(c, out);
                return 1;
            case Mode::Drop:
                return 1;
            case Mode::DropEsc:
                // As a string the model is given, but nothing of it told.
                if (c == '\\') {
                    mode = Mode::Ground;
                    return 1;
                }
                start_escape();
                return take(c, out);
            case Mode::StrEsc:
                // ESC then anything but "\" leaves the string and begins an
                // escape sequence; the model is told the string ended.
                out += "\x1b\\";
                if (c == '\\') {
                    mode = Mode::Ground;
                    return 1;
                }
                start_escape();
                return take(c, out);
            case Mode::Esc: {
                if (c >= 0x80) {
                    held.clear();
                    mode = Mode::Ground;
                    return take(c, out);
                }
                if (c <= 0x2F) {
                    held += static_cast<char>(c);
                    esc_intermediate = true;
                    if (held.size() > kMostHeld) {
                        held.clear();
                        mode = Mode::Swallow;
                    }
                    return 1;
                }
                if (!esc_intermediate && c == '[') {
                    held += '[';
                    mode = Mode::Csi;
                    csi_leader = csi_params = csi_intermediate = false;
                    csi_first_intermediate = csi_leader_byte = 0;
                    csi_separators = 0;
                    return 1;
                }
                if (!esc_intermediate && (c == 'X' || c == '^' || c == '_')) {
                    // Swallowed here, whole: the model never sees it, and
                    // what it repeats stays what it was.
                    held.clear();
                    mode = Mode::Drop;
                    return 1;
                }
                const bool align = held == "\x1b#" && c == '8';  // fills the screen
                held += static_cast<char>(c);
                out += held;
                held.clear();
                mode = Mode::Ground;
                if (!esc_intermediate) {
                    switch (c) {
                        case ']':
                        case 'P':
                            // What the model repeats after a string it
                            // was given is not vouched for.
                            mode = Mode::Str;
                            last_known = false;
                            return 1;
                        case 'c':
                            last_known = false;
                            return screen;
                        case 'D':
                        case 'E':
                        case 'M':
                            return screen;
                        default:
                            return 1;
                    }
                }
                return align ? screen : 1;
            }
            case Mode::Csi: {
                if (c >= 0x80) {
                    held.clear();
                    mode = Mode::Ground;
                    return take(c, out);
                }
                const bool nothing_yet = !csi_leader && !csi_params && !csi_intermediate;
                if (c >= 0x3C && c <= 0x3F && (nothing_yet || (csi_leader && !csi_params && !csi_intermediate))) {
                    if (!csi_leader) csi_leader_byte = static_cast<char>(c);
                    csi_leader = true;
                } else if (c >= 0x30 && c <= 0x3F) {
                    // Parameters come before intermediates, and only these
                    // bytes are parameters; the model gives up on anything
                    // else and so does the guard, so that it never sees it.
                    const bool param = (c >= '0' && c <= '9') || c == ';' || c == ':';
                    if (!param || csi_intermediate) {
                        held.clear();
                        mode = Mode::Ground;
                        return 1;
                    }
                    csi_params = true;
                    if ((c == ';' || c == ':') && ++csi_separators > kMostSeparators) {
                        held.clear();
                        mode = Mode::Swallow;
                        return 1;
                    }
                } else if (c <= 0x2F) {
                    if (!csi_intermediate) csi_first_intermediate = static_cast<char>(c);
                    csi_intermediate = true;
                } else if (c <= 0x7E) {
                    return csi_done(static_cast<char>(c), out);
                } else {
                    return 1;
                }
                held += static_cast<char>(c);
                if (held.size() > kMostHeld) {
                    held.clear();
                    mode = Mode::Swallow;
                }
                return 1;
            }
            case Mode::Swallow:
                if (c >= 0x80) {
                    mode = Mode::Ground;
                    return take(c, out);
                }
                if (c >= 0x40 && c <= 0x7E) mode = Mode::Ground;
                return 1;
        }
        return 1;
    }
};

Guard::Guard(std::uint16_t rows, std::uint16_t cols) : d_(std::make_unique<State>()) {
    d_->line = std::max<std::uint64_t>(cols, 1);
    d_->screen = std::max<std::uint64_t>(std::uint64_t{rows} * cols, 1);
}

Guard::~Guard() = default;

std::uint64_t Guard::screen_cost() const noexcept { return d_->screen; }

std::size_t Guard::pass(std::string_view in, std::string& out, std::uint64_t& budget) {
    std::size_t i = 0;
    while (i < in.size() && (budget > 0 || i == 0)) {
        const std::uint64_t cost = d_->take(static_cast<unsigned char>(in[i]), out);
        budget = budget > cost ? budget - cost : 0;
        ++i;
        if (budget == 0) break;
    }
    return i;
}

}  // namespace velmar_ui::term
