// What the catalogue helper hands the Get books page: a fetched feed (read
// into the browser and its rows), an OpenSearch description, the progress
// lines of a download and the error lines of a failure.
#include "fuzz.h"
#include "features/catalogues/catalogues.h"
#include "features/catalogues/opds/opensearch.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace opds = velmar_launcher::opds;
    namespace cat = velmar_launcher::features::catalogues;
    const std::string base = "http://127.0.0.1:8080/opds/";
    if (auto feed = opds::parse_feed(bytes, base)) {
        opds::GetBooks browser;
        browser.open_feed(base, *feed);
        cat::Page view;
        browser.show(view);
        for (std::uint32_t row = 0; row < opds::page_rows; ++row)
            if (const opds::Entry* e = browser.entry_at_row(row)) {
                if (auto link = e->download_link()) (void)opds::check_fetch_address(link->href);
                if (auto nav = e->navigation_link()) (void)opds::check_fetch_address(nav->href);
            }
    }
    if (auto templ = opds::parse_opensearch(bytes)) (void)opds::expand_search_template(*templ, "words");
    (void)cat::read_progress(bytes);
    (void)opds::fetch_error_message(bytes);
}
