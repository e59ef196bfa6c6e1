#include "reading/acts_wiki.h"

#include <algorithm>

#include "orvell_platform/text.h"
#include "reading/loop.h"
#include "say.h"
#include "view/publish.h"

namespace velmar_reader::app {

namespace {

// Opens the card for the request and starts its fetch; a cached answer or
// a message fills the card at once.
void open_card(Reading& r, const std::variant<wikipedia::Request, wikipedia::Message>& made, std::string title) {
    if (const auto* m = std::get_if<wikipedia::Message>(&made)) {
        // Nothing to ask: the card says why.
        r.wiki.page = wikipedia::Page::loading(std::move(title), false);
        r.wiki.page->finish(*m);
        r.dirty = true;
        return;
    }
    const auto& request = std::get<wikipedia::Request>(made);
    r.wiki.page = wikipedia::Page::loading(request.phrase, request.whole);
    if (!r.wiki.fetch) {
        r.wiki.page->finish(wikipedia::Message{"Cannot prepare a Wikipedia lookup."});
        r.dirty = true;
        return;
    }
    const wikipedia::Outcome outcome = r.wiki.fetch->start(request);
    if (const auto* a = std::get_if<wikipedia::Answer>(&outcome))
        r.wiki.page->finish(*a);
    else if (const auto* m = std::get_if<wikipedia::Message>(&outcome))
        r.wiki.page->finish(*m);
    r.dirty = true;
}

}  // namespace

void start_wikipedia(Reading& r, const std::filesystem::path& data_dir) {
    r.wiki.fetch = std::make_unique<wikipedia::Fetch>(data_dir / "wikipedia");
}

void look_up_wikipedia(Reading& r, const std::string& selected) {
    say("the encyclopedia look-up of " + orvell_platform::text::quoted(selected));
    // One look-up card at a time.
    r.view->dict_card.reset();
    open_card(r, wikipedia::make_request(selected, false), selected);
}

void wiki_closed(Reading& r) {
    if (r.wiki.fetch) r.wiki.fetch->cancel();
    r.wiki.page.reset();
    r.dirty = true;
}

void wiki_more(Reading& r) {
    // Only a card that shows an article can read on: a message or a card
    // still loading has no title to ask for.
    if (!r.wiki.page || !r.wiki.page->loaded || r.wiki.page->whole) return;
    const std::string title = r.wiki.page->title;
    open_card(r, wikipedia::make_request(title, true), title);
}

void wiki_stepped(Reading& r, std::int32_t step) {
    if (r.wiki.page && r.wiki.page->step(step)) r.dirty = true;
}

void poll_wikipedia(Reading& r) {
    if (!r.wiki.fetch || !r.wiki.fetch->busy()) return;
    wikipedia::Outcome outcome = r.wiki.fetch->poll();
    if (std::holds_alternative<std::monostate>(outcome)) return;
    if (!r.wiki.page) return;  // closed while it ran
    if (auto* a = std::get_if<wikipedia::Answer>(&outcome))
        r.wiki.page->finish(std::move(*a));
    else
        r.wiki.page->finish(std::get<wikipedia::Message>(outcome));
    r.dirty = true;
}

bool wiki_fetching(const Reading& r) { return r.wiki.fetch && r.wiki.fetch->busy(); }

bool near_wiki_step(const wikipedia::Page& page, std::uint32_t height, std::uint32_t y) {
    // The card's box as the window lays it out: the whole article fills
    // the window, a summary is at most 840 high and sits 31 above the foot.
    const std::int64_t h = height;
    const std::int64_t card_h = page.whole ? h : std::min<std::int64_t>(h, 840);
    const std::int64_t card_y = page.whole ? 0 : std::max<std::int64_t>(0, h - card_h - 31);
    const std::int64_t bar_top = card_y + card_h - 120, bar_bottom = card_y + card_h;
    return std::int64_t{y} + 50 >= bar_top && std::int64_t{y} < bar_bottom + 50;
}

void publish_wiki_card(Reading& r) {
    publish_wikipedia(*r.window, r.wiki.page ? &*r.wiki.page : nullptr, r.width, r.height);
}

}  // namespace velmar_reader::app
