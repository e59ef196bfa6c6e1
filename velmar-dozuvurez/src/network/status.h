// The record through which the network service tells the UI thread what is
// going on. The network task and its transfer tasks change it only through
// the show_* updates below, one per situation, each under the record's
// mutex and each raising change_count; the UI thread copies it once per
// loop turn (snapshot).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dozuvurez/model/dto.h"
#include "dozuvurez/util/error.h"
#include "network/peer.h"

namespace velmar_dozuvurez {

struct Status {
    std::uint64_t progress_count = 0;
    std::uint64_t change_count = 0;
    std::string title = "Getting DozuvUrez ready\u2026";
    std::string detail;
    std::vector<Peer> peers;
    std::uint32_t progress = 0;
    std::uint8_t ready = 0;
    std::uint8_t request_pending = 0;
    std::uint8_t transferring = 0;

    bool operator==(const Status&) const = default;
};

// done × 100 / max(total, 1), saturating, never above 99: only a finished
// transfer shows 100.
std::uint32_t progress_percent(std::uint64_t done, std::uint64_t total);

class SharedStatus {
public:
    Status snapshot() const;

    void show_send_progress(std::uint64_t sent, std::uint64_t size);
    void show_receive_progress(std::uint64_t received, std::uint64_t size, std::string_view file_name);
    void show_sending(std::string_view alias, std::string_view file_name);
    void show_ready();
    void show_receiving();
    void show_sender_gone();
    void show_declined();
    void show_cancelled();
    void show_cannot_open(const dozuvurez::Error& error);
    void show_waiting_for_receiver(std::string_view alias);
    void show_no_room();
    void show_cannot_accept();
    void show_request(std::string_view alias, const dozuvurez::model::IdMap<dozuvurez::model::FileDto>& files,
                      std::uint64_t total);
    void show_receiver_cancelled();
    void show_sender_withdrew();
    void show_sender_cancelled();
    void show_finished(std::string_view result, std::uint32_t finished, std::uint32_t expected, bool some_failed);
    void show_failed(std::string_view error, std::uint32_t finished, std::uint32_t expected);
    void show_stalled();
    void show_peers(std::vector<Peer> peers);
    void show_request_expired();
    void show_unavailable(const dozuvurez::Error& error);

    // Reads under the lock, for the task's own decisions.
    bool transferring() const;
    std::uint64_t progress_count() const;
    // Whether peers equal the held list.
    bool same_peers_as(const std::vector<Peer>& peers) const;

private:
    template <class F>
    void update(F&& f) {
        std::lock_guard lock(mu_);
        f(s_);
        ++s_.change_count;
    }
    mutable std::mutex mu_;
    Status s_;
};

using StatusHandle = std::shared_ptr<SharedStatus>;

}  // namespace velmar_dozuvurez
