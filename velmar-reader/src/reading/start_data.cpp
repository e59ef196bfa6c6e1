#include "reading/start_data.h"

#include "say.h"
#include "orvell_records/store.h"

namespace velmar_reader::app {

std::vector<std::string> reading_data_lines(const std::filesystem::path& state_dir,
                                            const std::filesystem::path& data_dir) {
    std::vector<std::string> lines = orvell_records::store::fallback_warnings();
    // Reading state belongs on the card, pictures the engine can make again
    // on p1; with one folder for both each call returns at once.
    for (auto& line : orvell_records::store::migrate(state_dir, data_dir)) lines.push_back(std::move(line));
    for (auto& line : orvell_records::store::migrate_cache(data_dir, state_dir)) lines.push_back(std::move(line));
    if (state_dir != std::filesystem::path(kBuiltInStateDir))
        lines.push_back("reading state: " + state_dir.string() + " (on the card, survives a p1 flash)");
    for (const auto& line : lines) say(line);
    return lines;
}

}  // namespace velmar_reader::app
