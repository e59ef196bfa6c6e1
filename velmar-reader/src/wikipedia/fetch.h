// Looking a phrase up in the online encyclopedia without network work in
// the reader: the outside helper fetches one address into a private scratch
// folder, the event loop polls it without waiting, and every parsed answer
// is kept in a small cache on the card.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "orvell_platform/error.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/child.h"
#include "wikipedia/article.h"

namespace velmar_reader::wikipedia {

namespace fs = std::filesystem;

// The encyclopedia's REST endpoint: scheme, host and a final "/".
inline constexpr std::string_view kDefaultBase = "https://en.wikipedia.org/";
// How long one fetch may run before its helper is stopped; the helper's own
// limits (20 s for the answer, 5 s to connect) come well inside it.
inline constexpr std::chrono::seconds kFetchLimit{60};

// A request for the selected text, or the card's message when there is
// nothing (or too much) to look up.
std::variant<Request, Message> make_request(std::string_view selected, bool whole);
// Percent-encoding of every byte but ASCII letters, digits and - . _ ~.
std::string encode(std::string_view phrase);
std::string address(std::string_view base, const Request& request);
// A whole file of at most kMaxAnswer bytes.
orvell_platform::Result<std::string> read_bounded(const fs::path& path);

// Nothing yet, the answer, or a message for the card.
using Outcome = std::variant<std::monostate, Answer, Message>;

class Fetch {
public:
    explicit Fetch(fs::path cache_dir, std::string base = std::string(kDefaultBase));
    Fetch(const Fetch&) = delete;
    Fetch& operator=(const Fetch&) = delete;
    ~Fetch();

    // Starts a look-up (cancelling one that runs). Nothing: the answer comes
    // through poll. An answer from the cache, or a message, at once.
    Outcome start(const Request& request);
    // Never blocks: nothing while idle or running, else the finished
    // look-up's outcome.
    Outcome poll();
    // Stops a running helper with its group and forgets its files.
    void cancel();
    bool busy() const { return child_.has_value(); }

    // The helper program and the variables it is given.
    orvell_platform::NetworkHelper helper;
    std::chrono::milliseconds time_limit = kFetchLimit;
    const fs::path& scratch_dir() const { return scratch_; }

private:
    void store(const std::string& name, std::string_view bytes) const;

    fs::path cache_dir_;
    std::string base_;
    fs::path scratch_;
    std::optional<orvell_platform_linux::child::Child> child_;
    std::optional<Request> pending_;
};

}  // namespace velmar_reader::wikipedia
