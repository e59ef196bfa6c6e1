// The live selection, the marks drawn on the shown page, the selection
// pop-up's items and the note editor's state. The view model owns these
// values; the functions here only read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmar_ui/services/geom.h"

namespace velmar_reader::select {

using velmar_ui::geom::Rect;

// The engine reports boxes as signed numbers; negatives become 0.
Rect clamped(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

// The live selection: fresh from a long press (no annotation) or standing
// for an existing annotation (its index in the view's list).
struct Mark {
    std::optional<std::uint32_t> annotation;
    std::string start, end;
    std::string text;
    std::vector<Rect> boxes;
    std::uint32_t x = 0;
    bool operator==(const Mark&) const = default;
};

// One annotation drawn on the shown page: its index and its boxes.
struct Shown {
    std::uint32_t index = 0;
    std::vector<Rect> boxes;
    bool operator==(const Shown&) const = default;
};

// The annotation index of the mark under the point; where marks overlap
// the later one in the list wins.
std::optional<std::uint32_t> hit(const std::vector<Shown>& marks, std::uint32_t x, std::uint32_t y);

enum class Item : std::uint8_t {
    Highlight = 0,
    AddNote = 1,
    RemoveHighlight = 2,
    DeleteAnnotation = 3,
    EditNote = 4,
    Search = 5,
    Back = 6,
    SearchInBook = 7,
    SearchWikipedia = 8,
    SearchWeb = 9,
};
std::string_view label(Item item) noexcept;

// One row of the pop-up as the window shows it.
struct PopupRow {
    std::string label;
    bool back = false;    // leads back to the first level
    bool deeper = false;  // opens the second (search) level
    bool operator==(const PopupRow&) const = default;
};
PopupRow row_of(Item item);

// The note editor: adding (0) or editing (1) a note; 2 is closed.
struct Editor {
    enum Mode : std::uint8_t { Adding = 0, Editing = 1, Closed = 2 };
    std::uint8_t mode = Closed;
    std::uint32_t index = 0;  // the annotation
    std::string text;         // what is being typed
    std::string passage;      // shown above the text
    bool open() const noexcept { return mode != Closed; }
    bool operator==(const Editor&) const = default;
};

}  // namespace velmar_reader::select
