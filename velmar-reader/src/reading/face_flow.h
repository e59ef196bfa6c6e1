// The sleeping face's record and cover, Home's record of the book with its
// thumbnail, and the details card's picture of the book.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "crengine/document.h"
#include "orvell_records/readerface.h"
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

// The same as write_face after the first frame for a book, made a part at a
// time so that a slow core turns a page between them: what is known of the
// face between its parts.
struct FaceWork {
    std::string path;
    orvell_records::readerface::Facts facts;
    std::filesystem::path thumb;
    bool cover_wanted = false, thumb_wanted = false;
    orvell_records::readerface::Change cover = orvell_records::readerface::Change::keep();
    orvell_records::readerface::Change thumb_change = orvell_records::readerface::Change::keep();
    // The part next done: the cover, the thumbnail, the files.
    std::uint8_t next = 0;
};

// The face's records read and what it wants drawn; nothing is drawn yet.
FaceWork begin_face(const std::filesystem::path& book, const view::View& view, const std::filesystem::path& data_dir,
                    const std::filesystem::path& state_dir);

// One part of the face: a cover drawn, or at the last the files written
// and the window's book picture set. The name of the part done, and
// whether any are left.
struct FacePart {
    const char* what;
    bool more;
};
FacePart face_part(FaceWork& work, crengine::document::Document& doc, const readerui::ReaderWindow& window,
                   view::View& view, const std::filesystem::path& data_dir, const std::filesystem::path& state_dir);

}  // namespace velmar_reader::app
