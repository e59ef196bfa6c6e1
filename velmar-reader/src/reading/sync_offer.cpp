/*
 * Turns a position held by the server or by KOReader's sidecar into at most one pending question
 * on the view. Both sources go through ask_for, which resolves the position to a page of this book
 * and lets question_text fit the wording to the card. The server is asked first and the sidecar
 * second, and both write the same field, so a sidecar offer replaces the server's.
 */
#include "reading/sync_offer.h"

#include <cstdio>

#include "orvell_platform/text.h"
#include "say.h"
#include "sync/sidecar.h"
#include "orvell_records/kosync.h"
#include "orvell_records/store.h"
#include "view/outside.h"

namespace velmar_reader::app {

namespace fs = std::filesystem;
namespace kosync = orvell_records::kosync;
namespace text = orvell_platform::text;

std::string question_text(std::uint32_t page, std::string_view device, const QuestionMeasure& measure) {
    namespace shown = velmar_reader::view;
    std::string name = shown::outside(device, shown::kNameMost);
    std::string text = kosync::ask_body(page, name);
    if (!measure) return text;
    // The card's message is two lines of 738 pixels; a line broken between
    // words leaves up to a word's width unused.
    constexpr double kRoom = 2 * 738 - 160;
    // The room is 2 * 738 - 160 = 1316 pixels. Each pass lowers the name's limit by one and
    // measures the whole question again, not just the name; the limit goes no lower than 2.
    for (std::size_t most = shown::kNameMost - 1; most > 1 && measure(text) > kRoom; --most) {
        name = shown::outside(device, most);
        text = kosync::ask_body(page, name);
    }
    return text;
}

std::optional<view::Question> ask_for(const crengine::document::Document& document, std::string_view position,
                                      std::string_view device, const QuestionMeasure& measure) {
    if (position.empty()) return std::nullopt;
    const auto page = document.position_page(crengine::document::Position(std::string(position)));
    if (!page) {
        say("sync: the other device's position does not resolve in this copy of the book (" + page.error().text() +
            "), so nothing is offered.");
        return std::nullopt;
    }
    return view::Question{std::string(position), "Reading progress", question_text(*page, device, measure)};
}

void open_sync(sync::Sync& s, const crengine::document::Document& document, const fs::path& book,
               std::uint32_t page_count, view::View& view, const sync::Sync::Waiter& waiter,
               const QuestionMeasure& measure) {
    const auto here = document.position();
    // Without a position here the string is empty, so a sidecar position that is not empty counts
    // as a different place further down.
    const std::string open_position = here ? here->as_str() : std::string();
    const auto page = document.current_page();
    const double local = kosync::percent_of(page ? *page : 0, page_count);

    if (const auto pulled = s.pull(book, waiter)) {
        const auto stored = orvell_records::store::modified_in(s.data_dir, book.string());
        const sync::Book record = sync::load_book_in(s.data_dir, book);
        const auto verdict = kosync::judge(*pulled, open_position, local, static_cast<std::int64_t>(stored),
                                           s.account.device_id, record.declined);
        char percent[32];
        // The percentage arrives as a fraction: 0.425 is logged as 42.5%.
        std::snprintf(percent, sizeof percent, "%.1f", pulled->percentage * 100);
        say("sync: the server has " + std::string(percent) + "% from " + sync::quoted_name(pulled->device) + ": " +
            std::string(kosync::name(verdict)));
        // Other verdicts are only logged. A device name made of nothing but spaces trims to empty
        // and is shown as "a reader".
        if (verdict == kosync::Pulled::Ahead) {
            const std::string_view device = text::trim(pulled->device);
            // The name is the peer's: shown with nothing hidden in it, and
            // short enough to leave the question its end.
            view.question = ask_for(document, pulled->progress, device.empty() ? "a reader" : device, measure);
        }
    }

    if (const auto sidecar = sync::sidecar_ahead(book, s.data_dir); sidecar && *sidecar != open_position) {
        const sync::Book record = sync::load_book_in(s.data_dir, book);
        // The declined position is compared as a string, so the same place is not offered twice
        // while a different sidecar position is. The record is loaded here again because this
        // check also runs when the pull gave nothing.
        if (*sidecar != record.declined) {
            say("sync: KOReader's sidecar is newer than this reader's record.");
            // A sidecar position that does not resolve leaves the server's
            // offer standing rather than dropping both.
            if (auto q = ask_for(document, *sidecar, "KOReader", measure)) view.question = std::move(q);
        } else {
            say("sync: KOReader's page was already offered and declined.");
        }
    }
}

void start_sync(sync::Sync& s, const crengine::document::Document& document, const fs::path& book,
                std::uint32_t page_count, view::View& view, const sync::Sync::Waiter& waiter,
                const QuestionMeasure& measure) {
    // open_sync runs even when sync is not usable, since the sidecar check needs no answer from
    // the server.
    if (s.usable()) say(s.shared_as());
    open_sync(s, document, book, page_count, view, waiter, measure);
}

}  // namespace velmar_reader::app
