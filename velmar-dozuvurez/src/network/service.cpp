#include "network/service.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <future>
#include <memory>

#include "dozuvurez/util/blocking.h"
#include "network/task.h"

namespace velmar_dozuvurez {

namespace rt = dozuvurez::rt;

namespace {

// How long the network's end waits for file jobs still on the pool: a
// stop must end the program within seconds.
constexpr auto kJobsLetGo = std::chrono::seconds(3);

}  // namespace

NetworkHandle& NetworkHandle::operator=(NetworkHandle&& o) noexcept {
    if (this != &o) {
        stop();
        thread_ = std::move(o.thread_);
        status_ = std::move(o.status_);
        commands_ = std::move(o.commands_);
    }
    return *this;
}

NetworkHandle::~NetworkHandle() { stop(); }

void NetworkHandle::stop() {
    if (!thread_.joinable()) return;
    for (;;) {
        auto r = commands_.try_send(command::Shutdown{});
        if (r != rt::TrySend::Full) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Gone with the sender: a task that missed the Shutdown sees the channel
    // closed, which means the same.
    commands_ = rt::Sender<NetworkCommand>();
    thread_.join();
}

NetworkHandle start_network(NetworkConfig config) {
    auto status = std::make_shared<SharedStatus>();
    auto [tx, rx] = rt::channel<NetworkCommand>(kCommandPlaces);
    std::thread t(network_thread, std::move(config), std::move(rx), status);
    return NetworkHandle(std::move(t), std::move(status), std::move(tx));
}

void send_command(const NetworkHandle& handle, NetworkCommand command) {
    (void)handle.commands_.try_send(std::move(command));
}

void snapshot_status(const NetworkHandle& handle, Status& copy) {
    if (handle.status()) copy = handle.status()->snapshot();
}

void stop_network(NetworkHandle handle) { handle.stop(); }

void network_thread(NetworkConfig config, rt::Receiver<NetworkCommand> commands, StatusHandle status) {
    dozuvurez::Result<void> result;
    {
        auto owned = std::make_unique<boost::asio::io_context>();
        auto& ctx = *owned;
        auto work = boost::asio::make_work_guard(ctx);
        std::vector<std::thread> workers;
        for (int i = 0; i < 2; ++i) workers.emplace_back([&ctx] { ctx.run(); });
        std::promise<dozuvurez::Result<void>> done;
        auto ended = done.get_future();
        rt::asio::co_spawn(rt::asio::make_strand(ctx), network::run(std::move(config), std::move(commands), status),
                           [&done](std::exception_ptr e, dozuvurez::Result<void> r) {
                               if (e) r = dozuvurez::fail("the network service stopped unexpectedly");
                               done.set_value(std::move(r));
                           });
        result = ended.get();
        if (!result) status->show_unavailable(result.error());
        // What still runs is dropped with the run time.
        work.reset();
        ctx.stop();
        for (auto& w : workers) w.join();
        // A file job still out on the blocking pool hands its result back to
        // this context when it ends, stopped or not: the context stays until
        // every job let go of it. One that never comes back (a card that
        // stopped answering) leaves the context to the process's end.
        if (!rt::blocking_let_go(kJobsLetGo)) (void)owned.release();
    }
}

}  // namespace velmar_dozuvurez
