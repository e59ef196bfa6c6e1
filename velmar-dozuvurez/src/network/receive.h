// Receiving one file of an accepted transfer into the Inbox: the body goes
// to a hidden temporary file created there exclusively, its size and
// (when offered) SHA-256 are checked, the data is synced, and only then is
// the file renamed to its offered name or the first free numbered variant,
// by a rename that never replaces anything. Nothing partial is left behind
// on any way out, and a name that breaks the name rule is never placed.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "dozuvurez/http/server/server.h"
#include "dozuvurez/model/dto.h"
#include "dozuvurez/model/transfer.h"
#include "dozuvurez/util/error.h"
#include "dozuvurez/util/rt.h"
#include "network/status.h"

namespace velmar_dozuvurez::network {

using BodyChunk = dozuvurez::model::transfer::Bytes;
// What a transfer task ends with: its result text, or its error.
using TaskResult = std::expected<std::string, dozuvurez::Error>;

// The temporary files of uploads begin with this; the chooser hides them
// (dot names) and a new start of the service clears what a crash left.
inline constexpr std::string_view kUploadPrefix = ".orvell-upload-";

// The room on the file system that holds a path: the bytes available to
// unprivileged users and the size of the blocks it hands out (a FAT
// cluster, 32 KiB on the Kobo's card).
struct Space {
    std::uint64_t bytes = 0;
    std::uint64_t block = 0;
};
dozuvurez::Result<Space> available_space(const std::filesystem::path& path);

// What the offered files take on such a file system: each its size rounded
// up to whole blocks and one block more (its directory entry, the blocks a
// file system keeps for itself), so that many small files cannot eat the
// space kept free. Without a block size (0) only the bytes count. Saturates
// at the largest 64-bit value.
std::uint64_t room_needed(const dozuvurez::model::IdMap<dozuvurez::model::FileDto>& files, std::uint64_t block);

// Removes the file, ignoring every failure.
void remove_temp_file(const std::filesystem::path& path);

// Renames temp into inbox as name, "name (1).ext", ... up to 9,999; then
// syncs the Inbox folder so the new name survives a power loss. The final
// path, or an error.
dozuvurez::Result<std::filesystem::path> place_received_file(const std::filesystem::path& temp,
                                                             const std::filesystem::path& inbox, std::string_view name);

// Removes the regular files named kUploadPrefix... in inbox, which only an
// interrupted upload leaves (a crash, a power cut); how many went.
std::size_t remove_leftover_uploads(const std::filesystem::path& inbox);

// A sender whose file arrived with the wrong checksum may send it again
// (three tries in all): until its last try, that is no result yet.
inline constexpr int kChecksumTries = 3;
inline constexpr std::string_view kChecksumMismatch = "The file checksum did not match";
inline constexpr std::string_view kMayBeSentAgain = "The file checksum did not match; it may be sent again";

// One file's body from the server into the Inbox. The success text is
// "Saved {} in Books / Inbox" with the final name; the outcome also goes to
// done (nothing on success, else the error with its causes). A checksum
// mismatch before the sender's last try ends with kMayBeSentAgain.
dozuvurez::rt::Task<TaskResult> receive_file(dozuvurez::model::FileDto file, std::filesystem::path inbox,
                                             dozuvurez::rt::Receiver<BodyChunk> body,
                                             dozuvurez::rt::OneshotSender<dozuvurez::http::server::Outcome> done,
                                             dozuvurez::rt::CancellationToken cancel, StatusHandle status,
                                             bool last_try = true);

}  // namespace velmar_dozuvurez::network
