// What passes between the session and its catalogue helper "slate-opds":
// the requests, the two command lines, the progress lines of a download,
// the user's sentence for a failure, and the names of downloaded books.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmar_launcher::opds {

struct FetchRequest {
    enum class Kind : std::uint8_t { Open = 0, Search = 1, More = 2, Describe = 3 };
    Kind kind = Kind::Open;
    std::string address;
    std::string words;           // Search and Describe
    std::uint8_t direction = 0;  // More: 0 forward, 1 backward

    const std::string& url() const { return address; }
    friend bool operator==(const FetchRequest&, const FetchRequest&) = default;
};

struct Progress {
    std::optional<std::uint64_t> total;
    std::uint64_t done = 0;
    std::string title;
    std::string destination;

    // The title, three blanks, then the percentage or the size so far.
    std::string line() const;
    std::string amount_text() const;
    friend bool operator==(const Progress&, const Progress&) = default;
};

// ("progress", tab, done, tab, total or anything else) -> (done, total).
std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>> parse_progress_line(std::string_view line);
// The newest progress line in all the output received so far.
std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>> last_progress(std::string_view output);

std::string fetch_status_text(const FetchRequest& request);
std::string fetch_error_message(std::string_view standard_error);

std::string file_name_part(std::string_view text);
std::string catalogue_folder_name(std::string_view catalogue_name);
std::string download_label(std::string_view title, std::string_view author, std::string_view extension);
std::string epub2_only_message(std::string_view title);
std::string epub2_not_kept_message(std::string_view title);

// Every address handed to the helper passes this: http or https with a
// host, and nothing in it that is white space or a control character, so a
// feed's link can never become an option, a local file or another protocol
// for the fetching program. Nothing, or the refusal sentence.
std::optional<std::string> check_fetch_address(std::string_view address);

// The helper's argument vectors (program first), or the refusal of the
// address. expected_size is the acquisition link's length.
std::expected<std::vector<std::string>, std::string> fetch_command(const std::filesystem::path& root,
                                                                   std::string_view address,
                                                                   const std::filesystem::path& output);
std::expected<std::vector<std::string>, std::string> download_command(const std::filesystem::path& root,
                                                                      std::string_view address,
                                                                      const std::filesystem::path& output,
                                                                      std::optional<std::uint64_t> expected_size);

// The session's feed output file under the install root.
std::filesystem::path feed_output(const std::filesystem::path& root);

}  // namespace velmar_launcher::opds
