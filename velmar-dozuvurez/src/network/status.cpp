/*
 * Turns the situations of the network service into the words, flags and percentage that the UI
 * thread reads. Text built from peers or errors is mostly composed before update takes the mutex,
 * so the lock is held for little more than moves and assignments. request_pending, transferring
 * and ready say what the UI may offer, and the Engine reads transferring back to decide what it
 * may start. Each update writes just the fields its situation changes; the others keep what the
 * update before left there, so the order of calls matters.
 */
#include "network/status.h"

#include <fmt/format.h>

#include <limits>

#include "game/summary.h"
#include "orvell_platform/visible.h"

namespace velmar_dozuvurez {

namespace {
// Names come from peers and from the card: what would hide or reorder part
// of one is shown as its code.
std::string shown(std::string_view name) { return orvell_platform::text::reveal_hidden(name); }
}  // namespace

// 50 of 200 gives 5000 / 200 = 25, and 200 of 200 gives 100, held down to 99. A total of 0 is
// divided as 1, so an empty file cannot divide by zero. A product past 64 bits becomes the largest
// value instead of wrapping round.
std::uint32_t progress_percent(std::uint64_t done, std::uint64_t total) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(done, std::uint64_t{100}, &product)) product = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t p = product / std::max<std::uint64_t>(total, 1);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(p, 99));
}

// Copies the whole record under the mutex, so title, detail and flags in the copy belong to the
// same moment.
Status SharedStatus::snapshot() const {
    std::lock_guard lock(mu_);
    return s_;
}

bool SharedStatus::transferring() const {
    std::lock_guard lock(mu_);
    return s_.transferring != 0;
}

// Counts progress reports, not bytes. Engine::on_tick compares it with the count it saw last to
// tell a slow transfer from a stalled one.
std::uint64_t SharedStatus::progress_count() const {
    std::lock_guard lock(mu_);
    return s_.progress_count;
}

// The sizes are compared first, so same_peers is reached only with two lists of equal length.
bool SharedStatus::same_peers_as(const std::vector<Peer>& peers) const {
    std::lock_guard lock(mu_);
    return peers.size() == s_.peers.size() && same_peers(peers, s_.peers);
}

void SharedStatus::show_send_progress(std::uint64_t sent, std::uint64_t size) {
    std::uint32_t p = progress_percent(sent, size);
    update([&](Status& s) {
        s.progress = p;
        ++s.progress_count;
    });
}

// The file name is written again with every report, because show_finished puts a result text into
// detail while other files of the transfer may still be running.
void SharedStatus::show_receive_progress(std::uint64_t received, std::uint64_t size, std::string_view file_name) {
    std::uint32_t p = progress_percent(received, size);
    std::string detail = shown(file_name);
    update([&](Status& s) {
        s.detail = std::move(detail);
        s.progress = p;
        ++s.progress_count;
    });
}

// Leaves transferring and progress as they are: show_waiting_for_receiver has already set them for
// this send.
void SharedStatus::show_sending(std::string_view alias, std::string_view file_name) {
    std::string title = fmt::format("Sending to {}\u2026", shown(alias));
    std::string detail = shown(file_name);
    update([&](Status& s) {
        s.title = std::move(title);
        s.detail = std::move(detail);
    });
}

void SharedStatus::show_ready() {
    update([](Status& s) {
        s.title = "Ready to receive";
        s.detail = "Open DozuvUrez on the other device, on the same Wi-Fi, and choose Orvell.";
        s.ready = 1;
    });
}

// The request flag falls and the transfer flag rises in one update, so no snapshot shows the
// moment between them.
void SharedStatus::show_receiving() {
    update([](Status& s) {
        s.title = "Receiving files\u2026";
        s.request_pending = 0;
        s.transferring = 1;
        s.progress = 0;
    });
}

// Follows show_receiving when the acceptance could not be delivered, and takes back the
// transferring flag set there.
void SharedStatus::show_sender_gone() {
    update([](Status& s) {
        s.title = "The sender is no longer waiting";
        s.transferring = 0;
    });
}

void SharedStatus::show_declined() {
    update([](Status& s) {
        s.title = "Transfer declined";
        s.detail.clear();
        s.request_pending = 0;
    });
}

void SharedStatus::show_cancelled() {
    update([](Status& s) {
        s.title = "Transfer cancelled";
        s.detail = "Files already received remain in Books / Inbox.";
        s.request_pending = 0;
        s.transferring = 0;
    });
}

void SharedStatus::show_cannot_open(const dozuvurez::Error& error) {
    std::string text = error.chain();
    update([&](Status& s) {
        s.title = "Could not open this file";
        s.detail = std::move(text);
    });
}

void SharedStatus::show_waiting_for_receiver(std::string_view alias) {
    std::string title = fmt::format("Waiting for {}\u2026", shown(alias));
    update([&](Status& s) {
        s.title = std::move(title);
        s.detail = "Accept the transfer on the other device.";
        s.transferring = 1;
        s.progress = 0;
    });
}

void SharedStatus::show_no_room() {
    update([](Status& s) {
        s.title = "There is not enough room for this transfer";
        s.detail = "Free some space or send fewer files. Individual files must be smaller than 4 GB.";
    });
}

void SharedStatus::show_cannot_accept() {
    update([](Status& s) {
        s.title = "Could not accept this transfer";
        s.detail = "Send individual files with ordinary names, up to 1,000 at a time.";
    });
}

void SharedStatus::show_request(std::string_view alias, const dozuvurez::model::IdMap<dozuvurez::model::FileDto>& files,
                                std::uint64_t total) {
    std::string title = fmt::format("Receive from {}?", shown(alias));
    std::string detail = request_summary(files, total);
    update([&](Status& s) {
        s.title = std::move(title);
        s.detail = std::move(detail);
        s.request_pending = 1;
    });
}

void SharedStatus::show_receiver_cancelled() {
    update([](Status& s) {
        s.title = "The receiver cancelled";
        s.detail.clear();
        s.transferring = 0;
    });
}

// For an offer still waiting for an answer, hence request_pending; show_sender_cancelled is for a
// transfer already accepted, hence transferring.
void SharedStatus::show_sender_withdrew() {
    update([](Status& s) {
        s.title = "The sender cancelled";
        s.detail.clear();
        s.request_pending = 0;
    });
}

void SharedStatus::show_sender_cancelled() {
    update([](Status& s) {
        s.title = "The sender cancelled";
        s.transferring = 0;
    });
}

void SharedStatus::show_finished(std::string_view result, std::uint32_t finished, std::uint32_t expected,
                                 bool some_failed) {
    // With 1 of 3 files finished only detail changes and the transfer stays open. At 3 of 3 the
    // title, the 100 and the cleared flag come together, and one earlier failure is enough to
    // change the title.
    update([&](Status& s) {
        if (finished >= expected) {
            s.title = some_failed ? "Some files could not be transferred" : "Transfer complete";
            s.progress = 100;
            s.transferring = 0;
        }
        s.detail = result;
    });
}

// The title changes at the first failure, but transferring stays set until the last file is
// counted, so the remaining files can go on.
void SharedStatus::show_failed(std::string_view error, std::uint32_t finished, std::uint32_t expected) {
    update([&](Status& s) {
        s.title = "Transfer failed";
        s.detail = error;
        if (finished >= expected) s.transferring = 0;
    });
}

void SharedStatus::show_stalled() {
    update([](Status& s) {
        s.title = "The transfer stopped responding";
        s.detail = "Check Wi-Fi on both devices, then try again.";
        s.transferring = 0;
    });
}

// Raises change_count even for an equal list, so the caller asks same_peers_as first.
void SharedStatus::show_peers(std::vector<Peer> peers) {
    update([&](Status& s) { s.peers = std::move(peers); });
}

void SharedStatus::show_request_expired() {
    update([](Status& s) {
        s.title = "Transfer request expired";
        s.detail = "Send the files again when you are ready.";
        s.request_pending = 0;
    });
}

void SharedStatus::show_unavailable(const dozuvurez::Error& error) {
    std::string text = error.chain();
    update([&](Status& s) {
        s.title = "DozuvUrez is unavailable";
        s.detail = std::move(text);
        s.ready = 0;
        s.transferring = 0;
    });
}

}  // namespace velmar_dozuvurez
