// catalogues.tab, the Get books page's list of catalogues: read from the
// card, and what is saved from it reads back as itself.
#include <cstdlib>
#include <fstream>

#include "fuzz.h"
#include "features/catalogues/opds/catalogues.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace opds = velmar_launcher::opds;
    const auto data = orvell_fuzz::as_file(bytes, "").parent_path() / "data";
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    std::ofstream(data / "catalogues.tab", std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
    const auto list = opds::load_catalogues(data);
    if (opds::save_catalogues(data, list)) return;  // nothing to compare
    const auto again = opds::load_catalogues(data);
    if (again.size() != list.size()) std::abort();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (again[i].name != list[i].name || again[i].url != list[i].url) std::abort();
}
