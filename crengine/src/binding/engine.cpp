/*
 * Wraps the C engine's view in calls that check their arguments and report failures as Error
 * values. An EngineSlot, backed by one process-wide flag, is taken before a view is made in create
 * or fit_raster, so the two exclude each other. Setters convert what needs converting, call main_,
 * and pass the returned code through checked. Opening a document also goes to main_, and
 * document_open_ refuses a second one. An optional second view lives in aside_ and can trade
 * places with main_, after which the same setters act on the other view.
 */
#include "crengine/engine.h"

#include <atomic>

#include "crengine/document.h"
#include "crengine/text.h"

namespace crengine::engine {

using error::Error;
using error::Kind;

namespace {

// True while a slot holds the engine. The release store in the destructor pairs with the acquire
// in take, so a new holder sees all that the previous one did before letting go.
std::atomic<bool> ENGINE_ALIVE{false};

}  // namespace

// The limit is the largest 32-bit signed int: 2147483647 passes, while 2147483648 is an Arg error
// instead of turning negative in the conversion.
error::Result<int> to_c_int(const char* call, const char* what, std::uint32_t value) {
    if (value > 2147483647u)
        return std::unexpected(Error::here(call, Kind::Arg,
                                           std::string("the ") + what + " is " + std::to_string(value) +
                                               ", which does not fit the int the engine takes"));
    return int(value);
}

// The opposite direction of to_c_int. A negative number here came from the engine and not from the
// caller, hence Internal and not Arg; 0 passes.
error::Result<std::uint32_t> to_u32(const char* call, const char* what, int value) {
    if (value < 0)
        return std::unexpected(Error::here(
            call, Kind::Internal,
            "the engine answered " + std::to_string(value) + " for the " + what + ", which cannot be negative"));
    return std::uint32_t(value);
}

error::Result<EngineSlot> EngineSlot::take() {
    bool expected = false;
    // Test and set happen in one step, so of two threads only one can win. The strong form matters
    // because there is no retry: a spurious failure would be reported as an engine already open.
    if (!ENGINE_ALIVE.compare_exchange_strong(expected, true, std::memory_order_acq_rel, std::memory_order_acquire))
        return std::unexpected(Error::here(
            "Engine::new", Kind::AlreadyOpen,
            "an engine is already open in this process, and crengine's font manager and hyphenation dictionaries are "
            "process wide, so there can only be one"));
    return EngineSlot();
}

EngineSlot::~EngineSlot() {
    // A slot without held_ must leave the flag alone, or it would free it while another slot still
    // holds it.
    if (held_) ENGINE_ALIVE.store(false, std::memory_order_release);
}

void Engine::set_layout_store_limit(std::size_t bytes) { cre_set_layout_store_limit(bytes); }

void Engine::set_books_folder(const std::filesystem::path& folder) { cre_set_books_folder(folder.c_str()); }

// A plain function pointer carries no state of its own, so whatever the callback consults must be
// reachable without captures.
void Engine::give_up_counts_when(int (*asked)()) { cre_set_count_give_up(asked); }

// The slot comes first, so a second engine is refused before any view is made. On a later failure
// the locals go in reverse order: the view is destroyed, then the slot clears the flag, and create
// can be tried again.
error::Result<Engine> Engine::create(const std::filesystem::path& font_dir, const std::filesystem::path& data_dir) {
    auto slot = EngineSlot::take();
    if (!slot) return std::unexpected(slot.error());
    auto font = text::c_path("Engine::new", font_dir);
    if (!font) return std::unexpected(font.error());
    auto data = text::c_path("Engine::new", data_dir);
    if (!data) return std::unexpected(data.error());
    auto view = crengine_sys::view::View::create();
    if (!view) return std::unexpected(view.error());
    if (int code = view->set_font_dir(font->c_str()); code != 0)
        return std::unexpected(text::c_failure(*view, "cre_set_font_dir", code));
    if (int code = view->set_data_dir(data->c_str()); code != 0)
        return std::unexpected(text::c_failure(*view, "cre_set_data_dir", code));
    return Engine(std::move(*view), std::move(*slot), font_dir, data_dir);
}

// Members are destroyed only after this body ends, so the order is forced by hand: the local takes
// over main_'s view and destroys it at its closing brace. The flag has to stay set until both
// views are gone, or another engine could start beside them.
Engine::~Engine() {
    // The main view first, then the second, then the right (the slot's own
    // destructor, last of the members).
    { auto dropped = std::move(main_); }
    aside_.reset();
}

error::Result<document::Document> Engine::open(const std::filesystem::path& path) {
    auto p = text::c_path("cre_open_file", path);
    if (!p) return std::unexpected(p.error());
    if (document_open_)
        return std::unexpected(Error::here("cre_open_file", Kind::State, "a document is already open in this engine"));
    if (int code = main_.open_file(p->c_str()); code != 0)
        return std::unexpected(text::c_failure(main_, "cre_open_file", code));
    // Set only once the engine has accepted the file, so a failed open leaves the way free for
    // another try.
    document_open_ = true;
    return document::Document(*this);
}

error::Result<document::Document> Engine::open_unlaid(const std::filesystem::path& path) {
    return open_with(path, "cre_open_file_unlaid", &crengine_sys::view::View::open_file_unlaid);
}

error::Result<document::Document> Engine::open_first(const std::filesystem::path& path) {
    return open_with(path, "cre_open_file_first", &crengine_sys::view::View::open_file_first);
}

// The shared body of open_unlaid and open_first, which differ only in the view method handed in as
// a member pointer. The call argument serves the error texts alone and must name the same C
// function as that pointer.
error::Result<document::Document> Engine::open_with(const std::filesystem::path& path, const char* call,
                                                    int (crengine_sys::view::View::*open)(const char*) const) {
    auto p = text::c_path(call, path);
    if (!p) return std::unexpected(p.error());
    if (document_open_)
        return std::unexpected(Error::here(call, Kind::State, "a document is already open in this engine"));
    if (int code = (main_.*open)(p->c_str()); code != 0) return std::unexpected(text::c_failure(main_, call, code));
    document_open_ = true;
    return document::Document(*this);
}

// Takes the view as an argument, so it serves both an engine's own view and the short-lived one of
// fit_raster. The result holds one byte per pixel: 600 by 800 gives 480000 bytes.
error::Result<std::vector<unsigned char>> Engine::fit_image_view(const crengine_sys::view::View& view,
                                                                 const std::filesystem::path& path, std::uint32_t width,
                                                                 std::uint32_t height) {
    auto p = text::c_path("cre_fit_image", path);
    if (!p) return std::unexpected(p.error());
    auto w = to_c_int("cre_fit_image", "width", width);
    if (!w) return std::unexpected(w.error());
    auto h = to_c_int("cre_fit_image", "height", height);
    if (!h) return std::unexpected(h.error());
    // A width of 0 fits an int and is caught only here. The upper bound also keeps the buffer
    // below to 4096 * 4096 = 16777216 bytes.
    if (*w < 1 || *w > 4096 || *h < 1 || *h > 4096)
        return std::unexpected(Error::here("cre_fit_image", Kind::Arg, "invalid panel dimensions"));
    // Pixels the engine does not write keep the value 255.
    std::vector<unsigned char> buf(std::size_t(*w) * std::size_t(*h), 255);
    if (int code = view.fit_image(p->c_str(), buf.data(), buf.size(), *w, *h); code != 0)
        return std::unexpected(text::c_failure(view, "cre_fit_image", code));
    return buf;
}

// Works without an Engine, but takes the slot for the length of the call, so it fails with
// AlreadyOpen while an Engine exists. The view is declared after the slot and is therefore
// destroyed before the flag clears.
error::Result<std::vector<unsigned char>> Engine::fit_raster(const std::filesystem::path& path, std::uint32_t width,
                                                             std::uint32_t height) {
    auto slot = EngineSlot::take();
    if (!slot) return std::unexpected(slot.error());
    auto view = crengine_sys::view::View::create();
    if (!view) return std::unexpected(view.error());
    return fit_image_view(*view, path, width, height);
}

error::Result<std::vector<std::string>> Engine::fallback_faces() const {
    auto list = text::out_string(main_, "cre_fallback_faces",
                                 [&](char* b, std::size_t s, std::size_t* n) { return main_.fallback_faces(b, s, n); });
    if (!list) return std::unexpected(list.error());
    std::vector<std::string> out;
    std::size_t start = 0;
    // With "A;B;" start goes 0, 2, 4. The last equals the size, where substr still gives an empty
    // piece instead of throwing; that piece is skipped and the loop ends, leaving A and B. An
    // empty list gives an empty vector.
    while (start <= list->size()) {
        auto semi = list->find(';', start);
        auto piece = list->substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        if (!piece.empty()) out.push_back(piece);
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return out;
}

// The message is read from main_, so the code must come from a call on main_. Failures of another
// view go to text::c_failure with that view.
error::Status Engine::checked(const char* call, int code) const {
    if (code != 0) return std::unexpected(text::c_failure(main_, call, code));
    return {};
}

// Declares var in the caller's scope and returns from the caller on failure, so it cannot stand as
// the single statement of an if. What it declares is a Result, hence the *w at the uses; the
// closing semicolon comes from the caller.
#define TRY_INT(var, call, what, value)     \
    auto var = to_c_int(call, what, value); \
    if (!var) return std::unexpected(var.error())

error::Status Engine::set_page_size(std::uint32_t width, std::uint32_t height) {
    TRY_INT(w, "cre_set_page_size", "width", width);
    TRY_INT(h, "cre_set_page_size", "height", height);
    auto r = checked("cre_set_page_size", main_.set_page_size(*w, *h));
    // Recorded only when the engine accepted it, so after a failure the last good size stays.
    if (r) page_size_ = Size{width, height};
    return r;
}

error::Status Engine::set_dpi(std::uint32_t dpi) {
    TRY_INT(d, "cre_set_dpi", "dpi", dpi);
    return checked("cre_set_dpi", main_.set_dpi(*d));
}

error::Status Engine::set_font_face(std::string_view face, bool forced) {
    // A string_view need not end in a NUL. The copy in f supplies one and lives until the call is
    // over.
    auto f = text::c_str("cre_set_font_face", "font face", face);
    if (!f) return std::unexpected(f.error());
    return checked("cre_set_font_face", main_.set_font_face(f->c_str(), forced));
}

error::Status Engine::set_font_size(std::uint32_t size) {
    TRY_INT(s, "cre_set_font_size", "font size", size);
    return checked("cre_set_font_size", main_.set_font_size(*s));
}

error::Status Engine::set_font_weight(std::uint32_t weight) {
    TRY_INT(w, "cre_set_font_weight", "base weight", weight);
    return checked("cre_set_font_weight", main_.set_font_weight(*w));
}

// A gamma of 1.5 is passed as 150.
error::Status Engine::set_font_gamma(std::uint32_t hundredths) {
    TRY_INT(g, "cre_set_font_gamma", "gamma in hundredths", hundredths);
    return checked("cre_set_font_gamma", main_.set_font_gamma(*g));
}

error::Status Engine::set_line_spacing(std::uint32_t percent) {
    TRY_INT(p, "cre_set_line_spacing", "line spacing", percent);
    return checked("cre_set_line_spacing", main_.set_line_spacing(*p));
}

// All four are converted before the engine is called, so one that does not fit changes none of the
// margins, and the error names its side.
error::Status Engine::set_margins(std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom) {
    TRY_INT(l, "cre_set_margins", "left margin", left);
    TRY_INT(t, "cre_set_margins", "top margin", top);
    TRY_INT(r, "cre_set_margins", "right margin", right);
    TRY_INT(b, "cre_set_margins", "bottom margin", bottom);
    return checked("cre_set_margins", main_.set_margins(*l, *t, *r, *b));
}

error::Status Engine::set_justify(Justify justify) {
    // Any value other than Left and Justified is sent as -1.
    int mode = justify == Justify::Left ? 0 : justify == Justify::Justified ? 1 : -1;
    return checked("cre_set_justify", main_.set_justify(mode));
}

error::Status Engine::set_embedded_styles(bool on) {
    return checked("cre_set_embedded_styles", main_.set_embedded_styles(on));
}

error::Status Engine::set_hyphenation_language(std::string_view tag) {
    auto t = text::c_str("cre_set_hyphenation_language", "language tag", tag);
    if (!t) return std::unexpected(t.error());
    return checked("cre_set_hyphenation_language", main_.set_hyphenation_language(t->c_str()));
}

error::Status Engine::set_hyphenation_by_book(bool on) {
    return checked("cre_set_hyphenation_by_book", main_.set_hyphenation_by_book(on));
}

error::Status Engine::set_storage_mb(std::uint32_t megabytes) {
    TRY_INT(m, "cre_set_storage_mb", "node storage budget in megabytes", megabytes);
    return checked("cre_set_storage_mb", main_.set_storage_mb(*m));
}

error::Status Engine::set_cache_dir(const std::filesystem::path& dir, std::uint32_t budget_mb) {
    auto d = text::c_path("cre_set_cache_dir", dir);
    if (!d) return std::unexpected(d.error());
    TRY_INT(b, "cre_set_cache_dir", "cache budget in megabytes", budget_mb);
    return checked("cre_set_cache_dir", main_.set_cache_dir(d->c_str(), *b));
}

// Uses the same C call as create does for the first folder. A NUL in the path is reported under
// this method's name, a refusal by the engine under the C function's.
error::Status Engine::add_font_dir(const std::filesystem::path& dir) {
    auto d = text::c_path("Engine::add_font_dir", dir);
    if (!d) return std::unexpected(d.error());
    return checked("cre_set_font_dir", main_.set_font_dir(d->c_str()));
}

// Builds the view in a local and stores it only when both settings have worked, so a failure
// leaves no half-prepared second view and the call can be repeated. The data folder is the only
// setting carried over; font size, margins and the rest of main_'s settings are not copied.
error::Status Engine::start_aside() {
    if (aside_)
        return std::unexpected(
            Error::here("Engine::start_aside", Kind::AlreadyOpen, "there is already a second view in this engine"));
    auto data = text::c_path("Engine::start_aside", data_dir_);
    if (!data) return std::unexpected(data.error());
    auto view = crengine_sys::view::View::create();
    if (!view) return std::unexpected(view.error());
    if (int code = view->set_data_dir(data->c_str()); code != 0)
        return std::unexpected(text::c_failure(*view, "cre_set_data_dir", code));
    // This stays with the view itself: after swap_aside, the view now in main_ still has its
    // document cache off.
    if (int code = view->set_document_cache(false); code != 0)
        return std::unexpected(text::c_failure(*view, "cre_set_document_cache", code));
    aside_ = std::move(*view);
    // The new view has been given no page size yet, so none is recorded for it.
    aside_page_size_.reset();
    return {};
}

// The recorded sizes must move with their views. With 600 by 800 on main_ and nothing on the
// second view, page_size_ is empty afterwards and aside_page_size_ holds 600 by 800. A pointer
// from aside_view stays valid but then leads to the former main view.
error::Status Engine::swap_aside() {
    if (!aside_)
        return std::unexpected(
            Error::here("Engine::swap_aside", Kind::State, "there is no second view to trade places with"));
    std::swap(main_, *aside_);
    std::swap(page_size_, aside_page_size_);
    return {};
}

// Does no harm when there is no second view. After a swap it is the former main view that is
// destroyed.
void Engine::close_aside() {
    aside_.reset();
    aside_page_size_.reset();
}

// The pointer leads into aside_, so it must not be used after close_aside or once the engine is
// gone.
error::Result<const crengine_sys::view::View*> Engine::aside_view() const {
    if (!aside_)
        return std::unexpected(Error::here("Engine::aside_view", Kind::State, "this engine has no second view"));
    return &*aside_;
}

error::Result<crengine_sys::view::View*> Engine::aside_view_mut() {
    if (!aside_)
        return std::unexpected(Error::here("Engine::aside_view_mut", Kind::State, "this engine has no second view"));
    return &*aside_;
}

}  // namespace crengine::engine
