// The user's sleep pictures: which prepared picture is shown now, choosing
// the next one at sleep, and keeping the prepared set in step with the
// picture folder (whose names, stamps and order are in sleepimages.h).
//
// Only prepared pictures are ever shown; the conversion of a source into
// its panel-sized PGM is the reader's fit mode, run by the session between
// prepare (which says what to convert next) and publish (which moves the
// result into place). Failures are only ever an empty result: nothing is
// logged here.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "velmar_ui/services/sleepimages.h"

namespace velmar_ui::sleepimages {

// The picture shown now: its stamp and its prepared PGM.
struct Selected {
    std::string id;
    std::filesystem::path file;

    bool operator==(const Selected&) const = default;
};

// Nothing when the folder or its working folder is a symbolic link, when
// "current" holds no identifier, or its PGM is not a regular file.
std::optional<Selected> selected(const std::filesystem::path& folder);

// Chooses the picture to show at sleep and records it in "current" (and,
// with rotate, its source in "last"): without rotate the current picture
// stays while it is intact; with rotate the next source after the last one
// shown, wrapping around. Returns the prepared PGM to show.
std::optional<std::filesystem::path> import(const std::filesystem::path& folder, bool rotate);

// One conversion to run: the source picture and the PGM it should become.
struct Job {
    std::filesystem::path source;
    std::filesystem::path prepared;  // folder/.orvell-sleep/{stamp}.pgm
    std::string stamp;

    bool operator==(const Job&) const = default;
};

// Keeps the prepared pictures of the next 16 sources in rotation order (15
// and the current one), deletes the rest and leftovers of conversions, and
// names the conversion needed soonest. failed holds the stamps whose
// conversion failed; those of sources that are gone are dropped from it.
std::optional<Job> prepare(const std::filesystem::path& folder, std::set<std::string>& failed);

// Moves a finished conversion into place when its source has not changed
// since (same stamp) and the output is a whole prepared picture.
bool publish(const std::filesystem::path& source, const std::filesystem::path& prepared,
             const std::string& expected_stamp, const std::filesystem::path& output);

}  // namespace velmar_ui::sleepimages
