// The book details card: opened on its synopsis tab, the book's own
// description cleaned and wrapped, and the book file's details.
#pragma once

#include <filesystem>

#include "crengine/document.h"
#include "view/view.h"

namespace velmar_reader::app {

// Opens the details card on its synopsis tab: the synopsis is read from
// the book once, the file's details anew each time.
void open_details(view::View& view, const crengine::document::Document& document, const std::filesystem::path& book);

}  // namespace velmar_reader::app
