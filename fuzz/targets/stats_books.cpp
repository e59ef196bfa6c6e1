// The statistics app's list of books as it reads the reader's Home records
// from the card, and each listed book's card made from its records: the
// input as a record under a digest's name and under another name, and
// again after a first line naming a file that is there (a record's later
// lines replace its earlier ones), so most inputs reach the cards.
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz.h"
#include "game/booklist.h"
#include "game/statsmodel.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace fs = std::filesystem;
    namespace sm = velmar_stats::statsmodel;
    const fs::path input = as_file(bytes, ".home");
    const fs::path dir = input.parent_path();
    const std::string digest(64, 'a');
    std::ofstream(dir / (digest + ".home"), std::ios::binary) << "path=" << input.native() << "\n" << bytes;
    std::ofstream(dir / (digest + ".read"), std::ios::binary) << bytes;
    std::ofstream(dir / "odd name.home", std::ios::binary) << bytes;
    sm::StatsModel model;
    model.books = sm::BookList::read(dir);
    model.reader_data = dir;
    for (std::size_t i = 0; i < model.books.size(); ++i) (void)sm::card_at(model, i);
}
