// The seam between the UI thread and the network service thread: the
// service starts with a fresh Status record and a command channel of 16
// places; the UI thread offers commands (never waiting), copies the record
// once per loop turn, and stops the service, which waits for the thread.
//
//     NetworkHandle h = start_network({books, data_dir, ipv4, 53317});
//     send_command(h, command::Refresh{});
//     snapshot_status(h, copy);
//     stop_network(std::move(h));   // or drop it
#pragma once

#include <memory>
#include <thread>

#include "dozuvurez/util/rt.h"
#include "network/command.h"
#include "network/status.h"

namespace velmar_dozuvurez {

class NetworkHandle {
public:
    NetworkHandle() = default;
    NetworkHandle(std::thread thread, StatusHandle status, dozuvurez::rt::Sender<NetworkCommand> commands)
        : thread_(std::move(thread)), status_(std::move(status)), commands_(std::move(commands)) {}
    NetworkHandle(NetworkHandle&&) noexcept = default;
    NetworkHandle& operator=(NetworkHandle&& o) noexcept;
    ~NetworkHandle();

    const StatusHandle& status() const { return status_; }

private:
    friend void send_command(const NetworkHandle&, NetworkCommand);
    friend void stop_network(NetworkHandle);
    void stop();

    std::thread thread_;
    StatusHandle status_;
    dozuvurez::rt::Sender<NetworkCommand> commands_;
};

inline constexpr std::size_t kCommandPlaces = 16;

NetworkHandle start_network(NetworkConfig config);
// Dropped silently when the channel is full or the task has ended.
void send_command(const NetworkHandle& handle, NetworkCommand command);
void snapshot_status(const NetworkHandle& handle, Status& copy);
// Sends Shutdown (waiting for a place when full) and waits for the thread;
// the task's stop sequence bounds the wait.
void stop_network(NetworkHandle handle);

// The service thread's body.
void network_thread(NetworkConfig config, dozuvurez::rt::Receiver<NetworkCommand> commands, StatusHandle status);

}  // namespace velmar_dozuvurez
