/*
 * Fills the view's details state from the open document and the book's path, then resets the card
 * to its first tab and page and closes the statistics.
 */
#include "reading/details_card.h"

#include <system_error>

#include "orvell_platform/text.h"
#include "say.h"

namespace velmar_reader::app {

namespace fs = std::filesystem;
namespace text = orvell_platform::text;

namespace {

// Counts code points, not bytes: a two-byte "é" is one. The loop ends only because decode_utf8
// moves i forward.
std::size_t characters(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) text::decode_utf8(s, i);
    return n;
}

// Bytes of multi-byte UTF-8 characters lie outside a to z and pass unchanged.
std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

void open_details(view::View& view, const crengine::document::Document& document, const fs::path& book) {
    // An empty synopsis counts as unread, so after a failure the next opening asks the engine
    // again.
    if (view.synopsis.empty()) {
        if (auto description = document.description()) {
            view.synopsis = details::synopsis(*description);
            say("the synopsis is " + std::to_string(characters(*description)) + " character(s) of description, " +
                std::to_string(view.synopsis.size()) + " line(s)");
        } else {
            say("the engine would not give the description (" + description.error().text() +
                "), so the Synopsis tab says the book carries none.");
        }
    }
    details::Facts file;
    if (auto language = document.language()) file.language = *language;
    file.file_name = text::lossy_utf8(book.filename().string());
    file.folder = text::lossy_utf8(book.parent_path().string());
    std::error_code ec;
    // With an error code this does not throw; a file that cannot be measured gets size 0.
    const auto size = fs::file_size(book, ec);
    file.size = ec ? 0 : static_cast<std::uint64_t>(size);
    const std::string extension = book.extension().string();
    // The extension keeps its dot: ".epub" becomes "EPUB", while "" and "." leave the format
    // unset.
    if (extension.size() > 1) file.format = upper_ascii(text::lossy_utf8(extension.substr(1)));
    view.details = std::move(file);
    view.details_tab = 0;
    view.details_page = 0;
    view.stats_open = false;
}

}  // namespace velmar_reader::app
