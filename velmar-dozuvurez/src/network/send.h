// Sending one file from the card to one peer: an offer (prepare-upload),
// then the file's content to the session and token the receiver granted,
// and one cancel request when the upload does not succeed. Only to peers
// that serve HTTPS, with the peer's certificate pinned by its fingerprint.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "dozuvurez/util/rt.h"
#include "game/identity.h"
#include "network/peer.h"
#include "network/receive.h"
#include "network/status.h"

namespace velmar_dozuvurez::network {

// The running send's session on the receiver: (peer address, session id).
struct OutgoingSession {
    std::mutex mu;
    std::optional<std::pair<std::string, std::string>> value;

    void set(std::string address, std::string session) {
        std::lock_guard lock(mu);
        value.emplace(std::move(address), std::move(session));
    }
    void clear() {
        std::lock_guard lock(mu);
        value.reset();
    }
    std::optional<std::pair<std::string, std::string>> get() {
        std::lock_guard lock(mu);
        return value;
    }
};
using OutgoingSlot = std::shared_ptr<OutgoingSession>;

// One piece of the upload body, or the read error that ends it.
using UploadChunk = dozuvurez::Result<BodyChunk>;

// The file's canonical path when it is a regular file inside books (every
// link and ".." resolved first), else "Choose a file on your Orvell." or the
// error of making either path canonical.
dozuvurez::Result<std::filesystem::path> check_send_path(const std::filesystem::path& books,
                                                         const std::filesystem::path& file);

// "Sent {} to {}", or the error that ended the send.
dozuvurez::rt::Task<TaskResult> send_file(Peer peer, Identity identity, dozuvurez::rt::CancellationToken cancel,
                                          StatusHandle status, OutgoingSlot slot, std::filesystem::path path);

// An open file, closed when its last holder (the pump or a read still on
// the blocking pool) lets go.
struct OpenFile {
    int fd = -1;
    explicit OpenFile(int f) : fd(f) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
};

// Reads the file in 64 KiB pieces into the body channel until its end, a
// read error (handed on), the cancel, or the upload's going away.
dozuvurez::rt::Task<void> pump_file(std::shared_ptr<OpenFile> file, dozuvurez::rt::Sender<UploadChunk> tx,
                                    dozuvurez::rt::CancellationToken cancel, StatusHandle status, std::uint64_t size);

}  // namespace velmar_dozuvurez::network
