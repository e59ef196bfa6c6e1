// The powered-off face, prepared ahead of time: the program that halts the
// device has no time to compose one, so the reader leaves face-off.pgm on
// the card whenever what it would show has changed.
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "velmar_ui/services/face.h"
#include "orvell_records/readerface.h"
#include "velmar_ui/services/sleepimages_pictures.h"

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace velmar_ui::face {
using orvell_formats::face::Grey;
using orvell_formats::face::read_pgm;
using orvell_records::face::cover_path;
using orvell_records::face::face_path;
using orvell_records::face::Facts;

namespace {

namespace files = orvell_platform::files;
namespace fs = std::filesystem;
using orvell_platform::ErrorKind;

constexpr mode_t folder_mode = 0755;  // as the reader's other folders

void say(const std::string& text) {
    orvell_platform_linux::log::say(orvell_platform_linux::log::prefix() + "face: " + text);
}

// A text file read whole; a file that is not UTF-8 is as unreadable as one
// that cannot be opened.
orvell_platform::Result<std::string> read_text(const fs::path& path) {
    auto body = files::read_whole(path);
    if (body && !orvell_platform::text::is_valid_utf8(*body)) {
        return orvell_platform::fail(ErrorKind::InvalidData, "the file is not UTF-8 text");
    }
    return body;
}

// Any failure gives nothing and logs nothing, unlike `load`, which reports every failure but a
// missing file.
std::optional<Facts> record_of(const fs::path& face_folder) {
    auto body = read_text(face_path(face_folder));
    if (!body) return std::nullopt;
    return Facts::parse(*body);
}

// The selected sleep picture when the options ask for pictures.
std::optional<sleepimages::Selected> picture(const Options& options, const fs::path& pictures) {
    if (!options.sleep_screen_images) return std::nullopt;
    return sleepimages::selected(pictures);
}

// Both parts are in the key, so a change of picture or of book makes the note differ. Picture "7"
// with digest "ab12" gives "custom:7:ab12", and with an empty digest still the non-empty
// "custom:7:".
std::string custom_digest(std::string_view id, std::string_view digest) {
    return "custom:" + std::string(id) + ":" + std::string(digest);
}

// Looks at the link itself and not its target, so a dangling link still counts as standing.
bool stands(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

// Nothing means the write was done; a value is the message of what went wrong, which `prerender`
// passes on.
std::optional<std::string> atomically(const fs::path& path, std::string_view bytes) {
    return orvell_records::readerface::atomically(path, bytes);
}

// Only the record decides whether there is a book. A cover that is missing, unreadable or not a
// picture costs the cover alone, and the book is returned without it.
std::optional<Book> load(const fs::path& face_folder, const fs::path& state_folder) {
    const fs::path conf = face_path(face_folder);
    auto body = read_text(conf);
    if (!body) {
        // A missing record is the ordinary case of no book, so it is not logged; the missing cover
        // below is treated alike.
        if (body.error().kind != ErrorKind::NotFound) {
            say("cannot read " + conf.string() + ": " + body.error().message + ". The face falls back to the splash.");
        }
        return std::nullopt;
    }
    Book book{Facts::parse(*body), std::nullopt};
    const fs::path cover = cover_path(state_folder);
    auto bytes = files::read_whole(cover);
    if (!bytes) {
        if (bytes.error().kind != ErrorKind::NotFound)
            say("cannot read " + cover.string() + ": " + bytes.error().message);
        return book;
    }
    auto grey = read_pgm(*bytes);
    if (!grey) {
        say(cover.string() + " is not a picture this can read: " + grey.error().text() +
            ". The card takes the title and the author instead.");
        return book;
    }
    book.cover = std::move(*grey);
    return book;
}

// Puts the selected sleep picture in the cover's place and keeps the book's other facts. Without a
// book the picture is shown with default facts. If the picture cannot be read or parsed, the book
// comes back with its own cover.
std::optional<Book> artwork_book(const fs::path& face_folder, const fs::path& state_folder, const Options& options,
                                 const fs::path& pictures) {
    std::optional<Book> book = load(face_folder, state_folder);
    if (auto sel = picture(options, pictures)) {
        auto bytes = files::read_whole(sel->file);
        if (bytes) {
            if (auto grey = read_pgm(*bytes)) {
                // The book is moved from only once the picture has parsed, so the fallback at the
                // end still finds it whole.
                Book shown = book ? std::move(*book) : Book{};
                shown.facts.digest = custom_digest(sel->id, shown.facts.digest);
                shown.cover = std::move(*grey);
                return shown;
            }
        }
    }
    return book;
}

// Builds the note that a face made now should have, without composing anything. Nothing is
// returned when there is neither a picture nor a record and the text is wanted: then no face
// should exist.
std::optional<Made> wanted(const fs::path& face_folder, const Options& options, const fs::path& pictures) {
    Made note;
    std::uint32_t percent = 0;
    if (auto sel = picture(options, pictures)) {
        Facts record = record_of(face_folder).value_or(Facts{});
        note.digest = custom_digest(sel->id, record.digest);
        percent = record.percent;
    } else if (auto record = record_of(face_folder)) {
        note.digest = record->digest;
        percent = record->percent;
    } else if (options.sleep_without_text) {
        // A fixed digest, since `off_face_is_current` never accepts an empty one.
        note.digest = "no-book";
    } else {
        return std::nullopt;
    }
    // A face without text does not show the percent, so it is noted as 0. Reading on from 41 to 42
    // percent then leaves the face current, where a face with text has to be made again.
    note.percent = options.sleep_without_text ? 0 : percent;
    note.covers_full_screen = options.covers_full_screen;
    note.sleep_without_text = options.sleep_without_text;
    return note;
}

bool off_face_is_current(const fs::path& face_folder, const fs::path& state_folder, const Options& options,
                         const fs::path& pictures) {
    const std::optional<Made> want = wanted(face_folder, options, pictures);
    const bool there = stands(off_path(state_folder));
    // When no face is wanted, being current means that no picture stands there.
    if (!want) return !there;
    const std::optional<Made> have = made(state_folder);
    if (!have) return false;
    // The note alone is not enough, as the picture may have been removed. An empty digest cannot
    // tell one book from another, so it never counts as current.
    return !want->digest.empty() && *want == *have && there;
}

// Returns a sentence for the log or the caller in every case, success and failure alike. There are
// three outcomes: a composed face, blank paper when there is no book and no text is wanted, or the
// removal of the old picture and note.
std::string prerender(const fs::path& face_folder, const fs::path& state_folder, const Options& options,
                      const fs::path& pictures, const std::function<bool()>& give_up) {
    const fs::path picture_path = off_path(state_folder);
    const fs::path note_path = made_path(state_folder);
    if (auto book = artwork_book(face_folder, state_folder, options, pictures)) {
        // The cover goes into the scene, not a copy of it, and goes once it
        // is drawn: a page-sized cover is 1.4 MB beside the canvas and its
        // picture file at the peak of this work.
        const bool with_cover = book->cover.has_value();
        Scene scene{book->facts, std::move(book->cover), options.covers_full_screen, options.sleep_without_text,
                    State::PoweredOff};
        // Moving from an optional leaves it holding an emptied picture; the reset makes it hold
        // none.
        book->cover.reset();
        // An empty std::function throws when called, so it selects the overload that cannot be
        // given up.
        const std::optional<Grey> composed = give_up ? compose(scene, give_up) : compose(scene);
        scene.cover.reset();
        if (!composed) {
            // Nothing has been written at this point, so the earlier picture and its note still
            // belong together.
            return "the powered-off face of " + orvell_platform::text::quoted(book->facts.title) +
                   " was given up before it was finished, so " + picture_path.string() + " stays as it was";
        }
        const Grey& canvas = *composed;
        if (auto r = files::make_dirs(state_folder, folder_mode); !r) {
            return "cannot make " + state_folder.string() + ": " + r.error().message;
        }
        // The picture is written before the note. If the work stops between the two, the old note
        // still describes the old face; the other order would let a new note vouch for an old
        // picture.
        if (auto e = atomically(picture_path, canvas.pgm())) return *e;
        // The percent follows the same rule as in `wanted`; if the two differed, a face just made
        // could be judged out of date.
        Made note{book->facts.digest, options.sleep_without_text ? 0 : book->facts.percent, options.covers_full_screen,
                  options.sleep_without_text};
        const std::string title = orvell_platform::text::quoted(book->facts.title);
        if (auto e = atomically(note_path, note.render())) {
            return picture_path.string() + " is the powered-off face of " + title + ", but " + *e;
        }
        return picture_path.string() + " is the powered-off face of " + title +
               (with_cover ? "" : ", which has no cover");
    }
    if (options.sleep_without_text) {
        if (auto r = files::make_dirs(state_folder, folder_mode); !r) return r.error().message;
        if (auto e = atomically(picture_path, Grey::paper(canvas_width, canvas_height).pgm())) return *e;
        // `wanted` has a note whenever the text is off, if only the one with "no-book".
        if (auto note = wanted(face_folder, options, pictures)) {
            if (auto e = atomically(note_path, note->render())) return *e;
        }
        return "the clean powered-off face has no cover";
    }
    const int removed = ::unlink(picture_path.c_str());
    // Saved at once, because the second unlink may overwrite errno.
    const int code = errno;
    ::unlink(note_path.c_str());
    if (removed == 0) {
        return "no face.conf any more, so " + picture_path.string() + " was removed and the halt draws the splash";
    }
    // Having no picture to remove is the normal state without a book, not a failure.
    if (code == ENOENT) return "no face.conf, so the halt draws the splash";
    return "no face.conf and " + picture_path.string() +
           " could not be removed: " + orvell_platform::os_error_text(code);
}

}  // namespace velmar_ui::face
