/*
 * Lays out a session root in a temporary folder and fills it with books and reader's records, then
 * wires a Books state over it. The tests put their files in place first and call wire() after
 * that, since it already reads from the root. A record's file name is the digest of the book's
 * path, which ties the record to that path.
 */
#include "library_shelf.h"

#include "orvell_records/store.h"

namespace shelf {

Shelf::Shelf() {
    fs::create_directories(root / "books");
    fs::create_directories(root / "data");
    fs::create_directories(root / "cache");
    fs::create_directories(root / "prefs");
}

books::Options Shelf::options() {
    books::Options o;
    o.prefs = orvell_records::prefs::Store{.mounts = root / "no-mounts", .dir = root / "prefs", .card = std::nullopt};
    // Reads the member at each call, so a test moves time on by adding to now. The lambda holds
    // this, so the Shelf must neither move nor end while the state is in use.
    o.now = [this] { return now; };
    return o;
}

books::Books& Shelf::wire() {
    // A second call replaces the state, so a reference from an earlier one must not be used any
    // more.
    state = books::Books::wire(views(), root, options());
    return *state;
}

fs::path Shelf::add(const std::string& name, const launcher_test::Meta& meta) {
    const fs::path p = book_path(name);
    orvell_testing::put(p, launcher_test::epub(meta));
    return p;
}

fs::path Shelf::add_text(const std::string& name, const std::string& body) {
    const fs::path p = book_path(name);
    orvell_testing::put(p, body);
    return p;
}

void Shelf::read_record(const fs::path& book, std::int64_t modified, int percent) {
    const std::string digest = orvell_records::store::digest_of(book.native());
    const fs::path record = root / "data" / (digest + ".home");
    orvell_testing::put(record, "path=" + book.string() + "\ntitle=" + book.stem().string() +
                                    "\nauthor=\npercent=" + std::to_string(percent) + "\n");
    // Comes after put(), since writing the file would stamp it with the present time.
    launcher_test::set_mtime(record, modified);
}

void Shelf::finished_record(const fs::path& book) {
    const std::string digest = orvell_records::store::digest_of(book.native());
    orvell_testing::put(root / "data" / (digest + ".read"), "finished=yes\n");
}

std::vector<std::string> Shelf::titles() const {
    std::vector<std::string> out;
    for (const auto& r : library.library_rows) out.push_back(r.title);
    return out;
}

}  // namespace shelf
