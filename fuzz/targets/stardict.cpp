// A StarDict dictionary folder, one of its files from the input and the
// others well formed: the .ifo (stardict_ifo), the .idx (stardict_idx) or
// the dictzip body (stardict_dz), opened and looked up in as the reader
// does.
#include <filesystem>
#include <fstream>

#include "dict/dictionary.h"
#include "fuzz.h"

namespace {

namespace fs = std::filesystem;

void put(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// Three entries in StarDict's order, 32-bit offsets.
std::string index_of(std::string& dict) {
    std::string idx;
    for (const auto& [word, text] :
         {std::pair{"apple", "a round fruit"}, std::pair{"study", "to learn"}, std::pair{"zebra", "a striped horse"}}) {
        idx += word;
        idx += '\0';
        for (std::uint64_t v : {std::uint64_t{dict.size()}, std::uint64_t{std::string_view(text).size()}})
            for (int i = 3; i >= 0; --i) idx += static_cast<char>((v >> (8 * i)) & 0xff);
        dict += text;
    }
    return idx;
}

std::string ifo_for(std::size_t idx_size) {
    return "StarDict's dict ifo file\nversion=2.4.2\nbookname=Fuzz\nwordcount=3\nidxfilesize=" +
           std::to_string(idx_size) + "\nsametypesequence=m\n";
}

}  // namespace

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    const fs::path dir = as_file("", ".none").parent_path() / "dict";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    std::string dict;
    const std::string idx = index_of(dict);
    const std::string which = FUZZ_STARDICT_PART;
    if (which == "ifo") {
        put(dir / "d.ifo", bytes);
        put(dir / "d.idx", idx);
        put(dir / "d.dict", dict);
    } else if (which == "idx") {
        put(dir / "d.ifo", ifo_for(bytes.size()));
        put(dir / "d.idx", bytes);
        // Room for an entry past what the card's lines are made of, its
        // last byte not UTF-8 (read only by an entry the card shows whole).
        put(dir / "d.dict", std::string((320 << 10) - 1, 'x') + '\xff');
    } else {
        put(dir / "d.ifo", ifo_for(idx.size()));
        put(dir / "d.idx", idx);
        put(dir / "d.dict.dz", bytes);
    }
    auto d = velmar_reader::dict::Dictionary::open_reporting(dir);
    if (!d) return;
    for (const char* word : {"apple", "Study", "studies", "zebra", "zz", ""}) (void)d->look_up(word);
}
