// The network task: the whole DozuvUrez service of the app. It makes the
// identity and the Inbox ready, starts the protocol server and discovery,
// announces the device, then serves commands, server events, finished
// transfer tasks and a 2-second tick until it is told to stop (or the UI
// goes away) or the server fails.
//
// Engine holds what the task decides on; run() is the task around it. The
// tests drive an Engine directly with the server's events.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "dozuvurez/discovery/discovery.h"
#include "dozuvurez/http/server/server.h"
#include "dozuvurez/util/rt.h"
#include "game/identity.h"
#include "network/command.h"
#include "network/send.h"
#include "network/status.h"
#include "network/task_set.h"

namespace velmar_dozuvurez::network {

namespace srv = dozuvurez::http::server;

inline constexpr std::uint64_t kKeptFree = 1048576;         // never promised to an offer
inline constexpr std::uint64_t kFileLimit = 4294967296ull;  // a file this large or larger is refused
inline constexpr std::size_t kMaxFiles = 1000;
inline constexpr std::size_t kMaxPeers = 100;

// The one offer waiting for the user's answer.
struct PendingRequest {
    std::chrono::steady_clock::time_point arrival;
    std::string session_id;
    dozuvurez::model::RegisterDtoV2 sender;
    dozuvurez::model::IdMap<dozuvurez::model::FileDto> files;
    dozuvurez::rt::OneshotSender<std::optional<std::set<std::string>>> answer;
    std::uint32_t count = 0;
    std::uint64_t total = 0;
};

class Engine {
public:
    using SpaceFn = std::function<dozuvurez::Result<Space>(const std::filesystem::path&)>;

    Engine(dozuvurez::rt::Executor ex, StatusHandle status, std::filesystem::path books, std::filesystem::path inbox,
           Identity identity);

    // Optional parts: without them the engine still decides, it only cannot
    // end server sessions, announce or list peers.
    void set_server(srv::AppState state) { server_ = std::move(state); }
    void set_discovery(dozuvurez::discovery::Discovery d) { discovery_ = std::move(d); }
    // Where the room for an offer is asked (tests put a fixed figure there).
    void set_space(SpaceFn f) { space_ = std::move(f); }

    // Shutdown is not handled here (run() stops).
    dozuvurez::rt::Task<void> on_command(NetworkCommand c);
    // ListenerFailed is not handled here (run() ends with it).
    dozuvurez::rt::Task<void> on_event(srv::ServerEvent e);
    void on_finished(std::optional<TaskResult> result);
    dozuvurez::rt::Task<void> on_tick();
    // The stop: cancel the transfer and refuse a waiting offer; later wait
    // (bounded) for the transfer tasks, abort the rest and wait for them.
    void begin_stop();
    dozuvurez::rt::Task<void> end_tasks();
    // Lets go of everything at once, without waiting.
    void abandon();

    TaskSet& tasks() { return tasks_; }
    bool pending() const { return pending_.has_value(); }
    const std::string& session_id() const { return session_id_; }
    std::uint32_t expected() const { return expected_; }
    std::uint32_t finished() const { return finished_; }

    // The peer list as the tick builds it from the discovery's devices.
    static std::vector<Peer> peer_list(const std::vector<dozuvurez::discovery::store::StoredDevice>& devices);

private:
    void on_offer(srv::event::UploadRequest& r);
    dozuvurez::rt::Task<void> on_file(srv::event::FileUpload& f);
    void refuse_pending();
    dozuvurez::rt::Task<void> end_server_session();
    void start_send(command::Send& s);

    dozuvurez::rt::Executor ex_;
    StatusHandle status_;
    std::filesystem::path books_;
    std::filesystem::path inbox_;
    Identity identity_;
    std::optional<srv::AppState> server_;
    std::optional<dozuvurez::discovery::Discovery> discovery_;
    SpaceFn space_;

    std::optional<PendingRequest> pending_;
    std::string session_id_;
    std::uint32_t expected_ = 0;
    std::uint32_t finished_ = 0;
    bool some_failed_ = false;
    dozuvurez::rt::CancellationToken cancel_;
    std::chrono::steady_clock::time_point last_progress_;
    std::uint64_t last_count_ = 0;
    // The device store's generation last copied into the peer list; none
    // before the first tick.
    std::optional<std::uint64_t> peers_generation_;
    // Tries of each file of the receive session, by file id.
    std::map<std::string, int> tries_;
    TaskSet tasks_;
    OutgoingSlot slot_ = std::make_shared<OutgoingSession>();
};

// The task itself; nothing after an orderly stop, else the error that ended
// it (start-up or a server failure).
dozuvurez::rt::Task<dozuvurez::Result<void>> run(NetworkConfig config, dozuvurez::rt::Receiver<NetworkCommand> commands,
                                                 StatusHandle status);

}  // namespace velmar_dozuvurez::network
