// The reader's one document engine. MuPDF serves it underneath the engine
// shim (crengine_shim.h); the engine's font manager and hyphenation
// dictionaries are process wide, so one Engine exists per process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crengine/error.h"
#include "crengine_sys/view.h"

namespace crengine::document {
class Document;
}

namespace crengine::engine {

// Justification: flush left, justified, or the book's own.
enum class Justify { Left = 0, Justified = 1, Publisher = 2 };

// An unsigned value as the C side's int: above 2147483647 is refused with
// "the {what} is {value}, which does not fit the int the engine takes".
error::Result<int> to_c_int(const char* call, const char* what, std::uint32_t value);
// A C answer as unsigned: a negative one is refused (Internal) with "the
// engine answered {value} for the {what}, which cannot be negative".
error::Result<std::uint32_t> to_u32(const char* call, const char* what, int value);

// The process-wide right to have an engine: held by an Engine, or by
// fit_raster for the length of one call.
class EngineSlot {
public:
    static error::Result<EngineSlot> take();
    EngineSlot(EngineSlot&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    EngineSlot& operator=(EngineSlot&&) = delete;
    EngineSlot(const EngineSlot&) = delete;
    ~EngineSlot();

private:
    EngineSlot() : held_(true) {}
    bool held_;
};

using Size = std::pair<std::uint32_t, std::uint32_t>;

class Engine {
public:
    // Engine::new: takes the right, makes the main view, registers the font
    // folder and sets the data folder.
    static error::Result<Engine> create(const std::filesystem::path& font_dir, const std::filesystem::path& data_dir);
    // Before an engine is made: the bytes of laid-out chapters and decoded
    // pictures MuPDF keeps for reuse (0: the default, 64 MB). A caller that walks
    // a book once keeps memory low with a small store; what was dropped is
    // laid out again when asked for.
    static void set_layout_store_limit(std::size_t bytes);
    // Process-wide: the card's Books folder, which the files an HTML page
    // names must lie in (a page outside it is held to its own folder).
    static void set_books_folder(const std::filesystem::path& folder);
    // Process-wide: asked between the steps of the count that a call needing
    // the whole book finishes (Document::count_step); once it says yes that
    // call fails, the count kept as far as it came. A program that must stop
    // at once says so here.
    static void give_up_counts_when(int (*asked)());
    Engine(Engine&&) noexcept = default;
    Engine& operator=(Engine&&) = delete;
    ~Engine();

    // Opens a book in the main view. The Document refers to this engine,
    // which must outlive it; one Document at a time.
    error::Result<document::Document> open(const std::filesystem::path& path);
    // The same book opened without laying it out: its metadata and cover
    // at once (what a cover needs), its pages laid out by the first call
    // that asks for one, exactly as open would have.
    error::Result<document::Document> open_unlaid(const std::filesystem::path& path);
    // The same book opened at its first page, for showing that page before
    // the rest is counted: only what the current page needs is laid out
    // (an EPUB's first chapter; go_to_position lays out its own chapter
    // alone). render_page, position, go_to_position, page_image_rects,
    // cover and the metadata work on that alone, and find, find_part and
    // position_text read the book's text as it is; any other call (the
    // page count first of all) counts the rest of the book before it
    // answers, and from then on pages and positions are exactly as after
    // open.
    error::Result<document::Document> open_first(const std::filesystem::path& path);

    // A picture file fitted into a white width x height grey raster, with an
    // engine of its own for the length of the call.
    static error::Result<std::vector<unsigned char>> fit_raster(const std::filesystem::path& path, std::uint32_t width,
                                                                std::uint32_t height);
    static error::Result<std::vector<unsigned char>> fit_image_view(const crengine_sys::view::View& view,
                                                                    const std::filesystem::path& path,
                                                                    std::uint32_t width, std::uint32_t height);
    // The font manager's fallback faces, in order.
    error::Result<std::vector<std::string>> fallback_faces() const;

    error::Status set_page_size(std::uint32_t width, std::uint32_t height);
    error::Status set_dpi(std::uint32_t dpi);
    error::Status set_font_face(std::string_view face, bool forced);
    error::Status set_font_size(std::uint32_t size);
    error::Status set_font_weight(std::uint32_t weight);
    error::Status set_font_gamma(std::uint32_t hundredths);
    error::Status set_line_spacing(std::uint32_t percent);
    error::Status set_margins(std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom);
    error::Status set_justify(Justify justify);
    error::Status set_embedded_styles(bool on);
    error::Status set_hyphenation_language(std::string_view tag);
    // Each book opened afterwards hyphenated in its own language where a
    // dictionary of it ships, else in the one set above
    // (cre_set_hyphenation_by_book).
    error::Status set_hyphenation_by_book(bool on);
    error::Status set_storage_mb(std::uint32_t megabytes);
    error::Status set_cache_dir(const std::filesystem::path& dir, std::uint32_t budget_mb);
    error::Status add_font_dir(const std::filesystem::path& dir);

    // The second view (the second layout of the open book).
    error::Status start_aside();
    error::Status swap_aside();
    void close_aside();
    error::Result<const crengine_sys::view::View*> aside_view() const;
    error::Result<crengine_sys::view::View*> aside_view_mut();

    const crengine_sys::view::View& main_view() const { return main_; }
    const std::optional<Size>& page_size() const { return page_size_; }
    const std::optional<Size>& aside_page_size() const { return aside_page_size_; }
    void set_aside_page_size(Size size) { aside_page_size_ = size; }

private:
    Engine(crengine_sys::view::View main, EngineSlot slot, std::filesystem::path font_dir,
           std::filesystem::path data_dir)
        : main_(std::move(main)),
          slot_(std::move(slot)),
          font_dir_(std::move(font_dir)),
          data_dir_(std::move(data_dir)) {}
    error::Status checked(const char* call, int code) const;
    error::Result<document::Document> open_with(const std::filesystem::path& path, const char* call,
                                                int (crengine_sys::view::View::*open)(const char*) const);

    crengine_sys::view::View main_;
    std::optional<crengine_sys::view::View> aside_;
    EngineSlot slot_;
    std::filesystem::path font_dir_;
    std::filesystem::path data_dir_;
    std::optional<Size> page_size_;
    std::optional<Size> aside_page_size_;
    bool document_open_ = false;
    friend class document::Document;
};

}  // namespace crengine::engine
