// The book's annotations file: where it lives and how it is replaced; the
// text format is the notes module's.
#include <cerrno>

#include "store_files.h"
#include "orvell_records/notes.h"
#include "orvell_records/store.h"

#include "orvell_platform/files.h"

namespace orvell_records::store {

namespace files = orvell_platform::files;

fs::path notes_file_for_in(const fs::path& dir, std::string_view book) { return dir / (digest_of(book) + ".notes"); }

fs::path notes_file_for(std::string_view book) { return notes_file_for_in(data_dir(), book); }

std::vector<notes::Annotation> load_notes_in(const fs::path& dir, std::string_view book) {
    fs::path path = notes_file_for_in(dir, book);
    auto r = files::read_whole(path);
    if (!r) {
        if (r.error().os_code != ENOENT) {
            store_files::say("cannot read " + path.string() + ": " + r.error().message +
                             ". This book opens with no annotations.");
            store_files::set_aside(path);
        }
        return {};
    }
    auto list = notes::parse(*r, path.string());
    // A mark written twice (by a build that could add one) is one mark: the
    // first stands, and the next save writes the file without the others.
    if (const std::size_t twins = notes::drop_twins(list))
        store_files::say(path.string() + " holds " + std::to_string(twins) +
                         " annotation(s) a second time; the first of each is kept");
    if (!notes::parse_strict(*r)) {
        // The lines left out are still someone's words: keep the file as it
        // was before the next save rewrites it without them.
        fs::path copy = path.string() + ".unreadable";
        if (files::write_whole(copy, *r)) {
            store_files::say(path.string() + " has lines this build cannot read; the file as it was is kept as " +
                             copy.string());
        }
    }
    return list;
}

std::vector<notes::Annotation> load_notes(std::string_view book) { return load_notes_in(data_dir(), book); }

orvell_platform::Status save_notes_in(const fs::path& dir, std::string_view book,
                                      const std::vector<notes::Annotation>& list) {
    std::string problem = store_files::write_state_quietly(dir, notes_file_for_in(dir, book), notes::render(list));
    if (problem.empty()) return {};
    return orvell_platform::fail(orvell_platform::Error::other(std::move(problem)));
}

orvell_platform::Status save_notes(std::string_view book, const std::vector<notes::Annotation>& list) {
    return save_notes_in(data_dir(), book, list);
}

}  // namespace orvell_records::store
