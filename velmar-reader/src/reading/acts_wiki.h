// The encyclopedia card of the reading mode: the look-up of a selected
// phrase, its fetch polled by the loop without waiting, the card's pages,
// the whole article on request, and the card closed with its fetch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "wikipedia/article.h"
#include "wikipedia/fetch.h"

namespace velmar_reader::app {

struct Reading;

// The card (none while it is closed) and the fetcher behind it.
struct WikiCard {
    std::unique_ptr<wikipedia::Fetch> fetch;  // made at start-up, on the data folder's "wikipedia"
    std::optional<wikipedia::Page> page;
};

// Makes the fetcher; its answers are kept in `data_dir`/"wikipedia".
void start_wikipedia(Reading& r, const std::filesystem::path& data_dir);

// The popup's encyclopedia look-up of the selected text: the card opens
// (over any dictionary card) with its answer, its message, or "Loading"
// while the fetch runs.
void look_up_wikipedia(Reading& r, const std::string& selected);
// The card closes and its fetch is stopped.
void wiki_closed(Reading& r);
// The card asks for the whole article of what it shows; only once the
// summary has come.
void wiki_more(Reading& r);
// The card's page moves by `step` within the card.
void wiki_stepped(Reading& r, std::int32_t step);

// The loop's poll of the fetch: a finished answer completes the card and
// the page is dirty. Never waits.
void poll_wikipedia(Reading& r);
// A fetch is running (the loop then waits 100 ms at most, and is not quiet).
bool wiki_fetching(const Reading& r);

// Whether a touch at `y` lies within 50 pixels of the card's step control
// (the band along the card's foot), for a window `height` high.
bool near_wiki_step(const wikipedia::Page& page, std::uint32_t height, std::uint32_t y);

// Publishes the card (or its absence) into the window before the page.
void publish_wiki_card(Reading& r);

}  // namespace velmar_reader::app
