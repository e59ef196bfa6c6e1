// The sleeping face's record and cover, Home's record of the book with its
// thumbnail, and the details card's picture of the book.
#pragma once

#include <filesystem>

#include "crengine/document.h"
#include "view/view.h"
#include "window/reader_window.h"

namespace velmar_reader::app {

// Writes face.conf (data_dir) with cover.pgm (state_dir), Home's record
// (data_dir) and the thumbnail (state_dir). After the first frame
// (at_exit clear) it renders the covers that are wanted and sets the
// window's book picture; at a leaving (at_exit set) it renders nothing,
// rewrites the records with the current percent and leaves the window
// alone. A book opened as a document writes nothing and clears the book
// picture. Every problem is logged; nothing here stops the reader.
void write_face(crengine::document::Document& doc, const std::filesystem::path& book,
                const readerui::ReaderWindow& window, view::View& view, const std::filesystem::path& data_dir,
                const std::filesystem::path& state_dir, bool is_document, bool at_exit);

}  // namespace velmar_reader::app
