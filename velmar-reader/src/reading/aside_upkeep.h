// Keeping the second layout of the open book: opened, laid out again,
// dropped or refused, only when the reader is idle (opening is a parse and
// a render nothing can interrupt), and only while enough memory stays
// free.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "crengine/document.h"
#include "turn/turn.h"
#include "view/view.h"

namespace velmar_reader::app {

// Opening needs the reserve and the budget available; the layout stays
// only while the reserve is.
inline constexpr std::uint64_t kResidencyReserveKb = 131072;
inline constexpr std::uint64_t kSecondLayoutBudgetKb = 24576;

// Where the upkeep runs, as its lines name it.
inline constexpr std::string_view kIdleSlot = "the idle slot";
inline constexpr std::string_view kParkedWait = "the parked wait, with the reopen latency bound";

// The memory figures in kB: available (0 when unknown) and resident.
struct MemoryProbe {
    std::function<std::uint64_t()> available;
    std::function<std::uint64_t()> resident;
    static MemoryProbe system();
};

// Opens, lays out again, drops or refuses the second layout at the current
// page size turned a quarter (page height as width); whether it did
// anything. Nothing on a device that cannot turn by itself.
bool tend_the_aside(crengine::document::Document& doc, view::View& view, turn::Second& state, std::string_view book,
                    std::optional<std::uint32_t> font_px, std::string_view where, std::uint32_t page_height,
                    std::uint32_t page_width, std::string_view fallback_face = {},
                    const MemoryProbe& memory = MemoryProbe::system());

// At a park the second layout goes back with the panel: closed (with one
// line when it was owing or laid out) and the state none.
void give_back_the_aside(crengine::document::Document& doc, turn::Second& state);

}  // namespace velmar_reader::app
