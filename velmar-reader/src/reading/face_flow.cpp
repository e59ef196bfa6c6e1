/*
 * Gathers what is known of a book, has the engine draw the covers that are wanted, and writes them
 * with the reading position for the sleeping face and for Home. A FaceWork carries everything from
 * step to step: facts_of fills it, face_part moves it on by its next counter, and write_files uses
 * it up at the end. After the first frame write_face runs those parts in one go, while a caller of
 * begin_face and face_part can do other work between them. At a leaving the drawing is skipped and
 * the facts go straight to the files. Failures are logged and the work goes on.
 */
#include "reading/face_flow.h"

#include <optional>
#include <string>

#include "orvell_platform/files.h"
#include "reading/leaving.h"
#include "say.h"
#include "orvell_records/book_facts.h"
#include "orvell_formats/grey_picture.h"
#include "orvell_records/readerface.h"
#include "orvell_records/store.h"
#include "view/pages.h"

namespace velmar_reader::app {

namespace {

namespace fs = std::filesystem;
namespace rf = orvell_records::readerface;
using Plate = std::vector<std::uint8_t>;

// No cover becomes a removal, not a keep. Keep is what FaceWork starts with, so it stands for a
// cover that was never asked for, while remove means the engine was asked and gave nothing.
rf::Change change_of(std::optional<crengine::document::Grey> grey) {
    if (!grey) return rf::Change::remove();
    return rf::Change::put(grey->width, grey->height, std::vector<std::uint8_t>(grey->data.begin(), grey->data.end()));
}

// The stored thumbnail on the details sheet's plate; none (said, except for
// a file that is simply not there) when it cannot be.
std::optional<Plate> plate_of_file(const fs::path& thumb) {
    auto bytes = orvell_platform::files::read_whole(thumb);
    if (!bytes) {
        // A missing file is the ordinary state of a book without a stored thumbnail, so it stays
        // out of the log; other read errors are said.
        if (bytes.error().kind != orvell_platform::ErrorKind::NotFound)
            say("cannot read " + thumb.string() + ": " + bytes.error().text());
        return std::nullopt;
    }
    auto picture = orvell_formats::face::read_pgm(*bytes);
    if (!picture) {
        say(thumb.string() + " is not a picture this can read: " + picture.error().text());
        return std::nullopt;
    }
    auto plated = rf::plate(rf::thumb_width, rf::thumb_height, picture->width, picture->height, picture->pixels);
    if (!plated) {
        say(thumb.string() + " will not go on the sheets' plate: " + plated.error().text());
        return std::nullopt;
    }
    return std::move(*plated);
}

// Keeps the window's image and view.book_picture in step: the flag is true only once an image has
// been handed to the window. A missing plate and a plate that will not become an image both end in
// the lower half.
void set_book_picture(const readerui::ReaderWindow& window, view::View& view, const std::optional<Plate>& plate) {
    if (plate) {
        auto image = view::Thumb::image(*plate, rf::thumb_width, rf::thumb_height);
        if (image) {
            window.set_cover_image(*image);
            view.book_picture = true;
            return;
        }
        say("the cover would not go into an image: " + image.error().text());
    }
    // The empty image replaces whatever cover was set before, so an earlier picture cannot stay on
    // the card when this one fails.
    window.set_cover_image(QImage());
    view.book_picture = false;
}

}  // namespace

namespace {

// Facts, the face's own record read, and (after the first frame) what is
// wanted drawn.
FaceWork facts_of(const fs::path& book, const view::View& view, const fs::path& data_dir, const fs::path& state_dir,
                  bool at_exit) {
    FaceWork w;
    w.path = book.string();
    w.facts.path = w.path;
    w.facts.title = view.place.title;
    w.facts.author = view.author;  // the book's own, or calibre's where calibre sent it
    w.facts.digest = orvell_records::store::digest_of(w.path);
    w.facts.percent = view.place.percent();
    w.thumb = orvell_records::store::thumb_file_for_in(state_dir, w.path);

    // A face record that cannot be read counts as the face of no book, so
    // the cover is drawn again.
    std::string face_digest;
    if (auto text = orvell_platform::files::read_whole(rf::face_path(data_dir)))
        face_digest = orvell_records::face::Facts::parse(*text).digest;

    // At a leaving both flags keep their false default and both changes stay at keep, so
    // write_files renews the records without a cover having been drawn.
    if (!at_exit) {
        const rf::Wanted wanted = rf::wanted(state_dir, w.thumb, w.facts.digest, face_digest);
        w.cover_wanted = wanted.cover;
        w.thumb_wanted = wanted.thumb;
    }
    return w;
}

// Expects both changes in the work to be settled, since they are handed on as they stand. The
// window and the view are touched only when at_exit is clear.
void write_files(FaceWork& w, const readerui::ReaderWindow& window, view::View& view, const fs::path& data_dir,
                 const fs::path& state_dir, bool at_exit) {
    // The problems come back as a list, so a failure with the face is logged and Home's record is
    // still attempted below.
    for (const std::string& problem : rf::write(data_dir, state_dir, w.cover, w.facts)) say(problem);
    const std::string percent = std::to_string(w.facts.percent);
    // A removal matches neither branch and gets no line here; ask_engine_for_cover has already
    // said why there is no cover.
    if (w.cover.kind == rf::Change::Put)
        say("wrote " + std::to_string(w.cover.width) + "x" + std::to_string(w.cover.height) +
            " of cover into the cache and face.conf at " + percent + " per cent");
    else if (w.cover.kind == rf::Change::Keep)
        say("the cover in the cache is already this book's, so nothing was rendered; face.conf says " + percent +
            " per cent");

    orvell_records::store::save_home_in(data_dir, state_dir, w.path, w.facts, w.thumb_change);

    if (!at_exit) {
        // There are three ways to the card's picture. A thumbnail just drawn is plated from
        // memory, one that was not wanted is read from its stored file, and one that was wanted
        // but not given leaves the plate empty, which clears the picture.
        std::optional<Plate> plate;
        if (w.thumb_change.kind == rf::Change::Put) {
            auto plated = rf::plate(rf::thumb_width, rf::thumb_height, w.thumb_change.width, w.thumb_change.height,
                                    w.thumb_change.pixels);
            if (plated)
                plate = std::move(*plated);
            else
                say("the cover would not fit the sheets' plate: " + plated.error().text());
        } else if (!w.thumb_wanted) {
            plate = plate_of_file(w.thumb);
        }
        set_book_picture(window, view, plate);
    }

    // The wish is tested before the change: a thumbnail that was not wanted has its change at keep
    // and would otherwise be logged as missing.
    const char* words = !w.thumb_wanted                          ? "with the thumbnail it already had"
                        : w.thumb_change.kind == rf::Change::Put ? "with a thumbnail"
                                                                 : "with no thumbnail";
    say("Home's record for this book is " + orvell_records::store::home_file_for_in(data_dir, w.path).string() +
        " at " + percent + " per cent, " + words);
}

}  // namespace

// The percent is taken here and not read again by the later parts, so pages turned between them do
// not show in the records this work writes.
FaceWork begin_face(const fs::path& book, const view::View& view, const fs::path& data_dir,
                    const fs::path& state_dir) {
    return facts_of(book, view, data_dir, state_dir, false);
}

// Skips the parts that are not wanted within the same call. With no cover wanted but a thumbnail
// wanted, the first call takes next from 0 through 1 to 2, draws the thumbnail and reports more;
// the second writes the files and reports none left. The caller must stop there, as another call
// would write the files again.
FacePart face_part(FaceWork& w, crengine::document::Document& doc, const readerui::ReaderWindow& window,
                   view::View& view, const fs::path& data_dir, const fs::path& state_dir) {
    // A part with nothing to draw gives its turn to the next.
    if (w.next == 0) {
        w.next = 1;
        if (w.cover_wanted) {
            // A cover the engine refuses still counts as this part done: it becomes a removal, and
            // the next call goes on to the thumbnail.
            w.cover = change_of(ask_engine_for_cover(doc, rf::face_cover_width, rf::face_cover_height));
            return {"the sleep face's cover", true};
        }
    }
    if (w.next == 1) {
        w.next = 2;
        if (w.thumb_wanted) {
            w.thumb_change = change_of(ask_engine_for_cover(doc, rf::thumb_width, rf::thumb_height));
            return {"Home's thumbnail", true};
        }
    }
    write_files(w, window, view, data_dir, state_dir, false);
    w.next = 3;
    return {"the sleep face's and Home's records", false};
}

void write_face(crengine::document::Document& doc, const fs::path& book, const readerui::ReaderWindow& window,
                view::View& view, const fs::path& data_dir, const fs::path& state_dir, bool is_document, bool at_exit) {
    // Decided before at_exit is looked at, so a document clears the book picture at a leaving too.
    if (is_document) {
        say(book.string() +
            " is a document, so no face, no Home record and no thumbnail were written for it; the sleeping "
            "face is still the last book's");
        set_book_picture(window, view, std::nullopt);
        return;
    }
    if (at_exit) {
        // The engine is not asked for anything on this path; doc goes unused.
        FaceWork w = facts_of(book, view, data_dir, state_dir, true);
        write_files(w, window, view, data_dir, state_dir, true);
        return;
    }
    FaceWork w = begin_face(book, view, data_dir, state_dir);
    // Ends after three calls at most: the cover, the thumbnail and the files, the last being the
    // one that reports no more.
    while (face_part(w, doc, window, view, data_dir, state_dir).more) {
    }
}

}  // namespace velmar_reader::app
