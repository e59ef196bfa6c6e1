// The over-the-air build listing: a small JSON document at the update
// address that offers one build for this device family, fetched with the
// root's "bin/curl", checked, and on request downloaded, verified by the
// outside verifier, matched against the listing and moved into
// "books/Updates".
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "machinery/channel.h"
#include "orvell_platform/profile.h"

namespace velmar_launcher::features::updates {

struct UpdateOffer {
    std::uint64_t size = 0;  // bytes of the package file
    std::uint64_t build = 0;
    std::string url;
    std::string version;
    friend bool operator==(const UpdateOffer&, const UpdateOffer&) = default;
};

// What the job sends: progress (the download file's size), verifying, then
// exactly one of failure, offer (after a check) and downloaded (the path of
// the package now in "books/Updates").
struct Progress {
    std::uint64_t bytes = 0;
};
struct Verifying {};
struct Failure {
    std::string text;
};
struct Offered {
    UpdateOffer offer;
};
struct Downloaded {
    std::filesystem::path file;
};
using UpdateJobMessage = std::variant<Progress, Verifying, Failure, Offered, Downloaded>;

inline constexpr std::size_t kListingLimit = 65536;
inline constexpr std::uint64_t kLargestBuild = 1073741824;
inline constexpr std::uint64_t kSpareBytes = 67108864;

// Whether the session may fetch from the address: https with a host, or,
// with local tests allowed, plain http to a private IPv4 address.
bool address_allowed(std::string_view address, bool local_test);
std::expected<UpdateOffer, std::string> parse_listing(std::string_view bytes, std::string_view platform,
                                                      bool local_test);
// "remarkable-1" (reMarkable 1 and 2) or "remarkable-paper-pure".
std::optional<std::string_view> platform_word(const orvell_platform::DeviceProfile* profile);
// 5 times the build's size and 64 MiB more: room for the download and a
// safe rollback.
bool enough_space(std::uint64_t available, std::uint64_t size);

struct UpdateJob {
    std::filesystem::path root;
    std::optional<UpdateOffer> offer;  // none: check the listing
    std::shared_ptr<std::atomic<bool>> cancel;
    const orvell_platform::DeviceProfile* profile = nullptr;
};

machinery::Receiver<UpdateJobMessage> start_update_job(UpdateJob job);
// The job's body, on the calling thread.
void run_update_job(const UpdateJob& job, machinery::Sender<UpdateJobMessage>& out);

}  // namespace velmar_launcher::features::updates
