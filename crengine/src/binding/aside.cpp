/*
 * Drives the engine's second view, which stands beside the main one that a Document works on.
 * Arguments that need another type are converted first, and only then does on_aside fetch the view
 * and run the C call, so a refused argument leaves the view as it was. The returned code goes
 * through checked, which passes 0 as success and builds an error for the rest. The view is looked
 * up again for each call, so when the engine cannot give it, the engine's own error is the result.
 */
#include "crengine/aside.h"

#include "crengine/document.h"
#include "crengine/engine.h"
#include "crengine/text.h"

namespace crengine::aside {

using engine::to_c_int;
using engine::to_u32;
using error::Error;
using error::Kind;

// The view is looked up only for a non-zero code, because c_failure needs it to build the error.
// If that lookup fails, its error is returned in place of the one for the code.
error::Status Aside::checked(const char* call, int code) const {
    if (code == 0) return {};
    auto view = engine_->aside_view();
    if (!view) return std::unexpected(view.error());
    return std::unexpected(text::c_failure(**view, call, code));
}

namespace {

// Runs a C call on the second view after the arguments were checked.
template <class Call>
error::Status on_aside(engine::Engine& e, const Aside& a, const char* name, Call call) {
    auto view = e.aside_view_mut();
    if (!view) return std::unexpected(view.error());
    return a.checked(name, call(**view));
}

}  // namespace

error::Status Aside::open(const std::filesystem::path& path) {
    auto p = text::c_path("cre_open_file", path);
    if (!p) return std::unexpected(p.error());
    // The lambda borrows p, which works because on_aside runs it before returning and keeps
    // nothing of it.
    return on_aside(*engine_, *this, "cre_open_file", [&](auto& v) { return v.open_file(p->c_str()); });
}

error::Result<std::uint32_t> Aside::page_count() {
    int n = 0;
    auto st = on_aside(*engine_, *this, "cre_page_count", [&](auto& v) { return v.page_count(&n); });
    if (!st) return std::unexpected(st.error());
    return to_u32("cre_page_count", "page count", n);
}

error::Status Aside::set_page_size(std::uint32_t width, std::uint32_t height) {
    auto w = to_c_int("cre_set_page_size", "width", width);
    if (!w) return std::unexpected(w.error());
    auto h = to_c_int("cre_set_page_size", "height", height);
    if (!h) return std::unexpected(h.error());
    auto st = on_aside(*engine_, *this, "cre_set_page_size", [&](auto& v) { return v.set_page_size(*w, *h); });
    // The size is recorded with the engine only after the C call took it, so the record does not
    // run ahead of the view.
    if (st) engine_->set_aside_page_size({width, height});
    return st;
}

// The setters of one number share this body. `what` names the argument when the conversion fails,
// and cname names the C call in both kinds of error.
#define ASIDE_INT_SETTER(method, what, cname, viewcall)                                   \
    error::Status Aside::method(std::uint32_t value) {                                    \
        auto n = to_c_int(cname, what, value);                                            \
        if (!n) return std::unexpected(n.error());                                        \
        return on_aside(*engine_, *this, cname, [&](auto& v) { return v.viewcall(*n); }); \
    }

ASIDE_INT_SETTER(set_dpi, "dpi", "cre_set_dpi", set_dpi)
ASIDE_INT_SETTER(set_font_size, "font size", "cre_set_font_size", set_font_size)
ASIDE_INT_SETTER(set_font_weight, "base weight", "cre_set_font_weight", set_font_weight)
ASIDE_INT_SETTER(set_font_gamma, "gamma in hundredths", "cre_set_font_gamma", set_font_gamma)
ASIDE_INT_SETTER(set_line_spacing, "line spacing", "cre_set_line_spacing", set_line_spacing)

error::Status Aside::set_font_face(std::string_view face, bool forced) {
    auto f = text::c_str("cre_set_font_face", "font face", face);
    if (!f) return std::unexpected(f.error());
    return on_aside(*engine_, *this, "cre_set_font_face", [&](auto& v) { return v.set_font_face(f->c_str(), forced); });
}

// All four margins are converted before the call, so a bottom margin that does not fit cannot
// leave the other three already applied.
error::Status Aside::set_margins(std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom) {
    const char* call = "cre_set_margins";
    auto l = to_c_int(call, "left margin", left);
    if (!l) return std::unexpected(l.error());
    auto t = to_c_int(call, "top margin", top);
    if (!t) return std::unexpected(t.error());
    auto r = to_c_int(call, "right margin", right);
    if (!r) return std::unexpected(r.error());
    auto b = to_c_int(call, "bottom margin", bottom);
    if (!b) return std::unexpected(b.error());
    return on_aside(*engine_, *this, call, [&](auto& v) { return v.set_margins(*l, *t, *r, *b); });
}

error::Status Aside::set_justify(engine::Justify justify) {
    // Any value other than Left and Justified is sent as -1, so a new enumerator would land there
    // without a compile error.
    const int mode = justify == engine::Justify::Left ? 0 : justify == engine::Justify::Justified ? 1 : -1;
    return on_aside(*engine_, *this, "cre_set_justify", [&](auto& v) { return v.set_justify(mode); });
}

error::Status Aside::set_embedded_styles(bool on) {
    return on_aside(*engine_, *this, "cre_set_embedded_styles", [&](auto& v) { return v.set_embedded_styles(on); });
}

}  // namespace crengine::aside
