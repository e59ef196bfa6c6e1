/*
 * Runs the network service from start to stop: it prepares the identity and the Inbox, starts the
 * server and discovery, then loops over commands, server events, finished tasks and a timer. The
 * Engine holds what that loop decides on. An offer waits in pending_ until it is accepted,
 * declined, withdrawn, cancelled or expired; an accepted offer or a send then runs as tasks that
 * share the token cancel_. finished_ is counted against expected_ to know when the transfer is
 * over. One transfer runs at a time, and a new one gets a fresh token and fresh counters.
 */
#include "network/task.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <fmt/format.h>

#include "dozuvurez/util/net.h"
#include "game/name_rule.h"
#include "game/summary.h"
#include "network/timings.h"
#include "orvell_platform/error.h"
#include "orvell_platform_linux/log.h"

namespace velmar_dozuvurez::network {

namespace rt = dozuvurez::rt;
using dozuvurez::Error;
using Clock = std::chrono::steady_clock;

namespace {

// The root locale keeps the result the same whatever language the device is set to; Turkish rules,
// for one, would lower "I" differently.
std::string lower(const std::string& s) {
    std::string out;
    icu::UnicodeString::fromUTF8(s).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// Compares whole path components, so /card/Books2 is not inside /card/Books, as a comparison of
// text prefixes would claim. A path counts as inside itself. Both paths must be canonical, since
// links and ".." are not resolved here.
bool inside(const std::filesystem::path& parent, const std::filesystem::path& child) {
    auto p = parent.begin(), c = child.begin();
    for (; p != parent.end(); ++p, ++c) {
        if (c == child.end() || *p != *c) return false;
    }
    return true;
}

void say(const std::string& text) { orvell_platform_linux::log::say("DozuvUrez: " + text); }

}  // namespace

Engine::Engine(rt::Executor ex, StatusHandle status, std::filesystem::path books, std::filesystem::path inbox,
               Identity identity)
    : ex_(std::move(ex)),
      status_(std::move(status)),
      books_(std::move(books)),
      inbox_(std::move(inbox)),
      identity_(std::move(identity)),
      space_(available_space),
      last_progress_(Clock::now()) {}

// The limit is applied in the order of the devices given, before sorting. Lowered aliases are the
// sort keys, and the stable sort keeps peers with equal keys in their given order.
std::vector<Peer> Engine::peer_list(const std::vector<dozuvurez::discovery::store::StoredDevice>& devices) {
    std::vector<std::pair<std::string, Peer>> keyed;
    for (const auto& d : devices) {
        if (keyed.size() == kMaxPeers) break;
        Peer p = peer_row(d);
        keyed.emplace_back(lower(p.alias), std::move(p));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Peer> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out.push_back(std::move(k.second));
    return out;
}

// An empty answer is the refusal. The status is left to the caller, because a decline, an expiry
// and a stop each have their own outcome to show.
void Engine::refuse_pending() {
    if (!pending_) return;
    pending_->answer.send(std::nullopt);
    pending_.reset();
}

// Does nothing without a server or a receive session; start_send empties session_id_ for this
// reason.
rt::Task<void> Engine::end_server_session() {
    if (server_ && !session_id_.empty()) co_await server_->end_session(session_id_);
}

// Checks an offer and either refuses it at once or parks it in pending_ for the user. The answer
// is moved out of r only after every check has passed, so refuse can still use it until then.
void Engine::on_offer(srv::event::UploadRequest& r) {
    auto refuse = [&](void (SharedStatus::*show)()) {
        r.answer.send(std::nullopt);
        // During a running transfer a refused offer leaves its status alone.
        if (!status_->transferring()) ((*status_).*show)();
    };
    std::uint64_t total = 0;
    bool overflow = false;
    // A sum that does not fit 64 bits skips the room check, whose total would be meaningless, and
    // is left to the limits on file size and file count below.
    for (const auto& [id, f] : r.files) overflow = overflow || __builtin_add_overflow(total, f.size, &total);
    if (!overflow) {
        // Counted in the card's blocks: a thousand files of 15 bytes take a
        // thousand clusters, not 15 KB, and the space kept free must hold.
        // A file system that cannot be asked has no room at all.
        const Space space = space_(inbox_).value_or(Space{});
        // The subtraction is unsigned: with less free than kKeptFree it would wrap to a huge
        // number, so the room is taken as 0.
        const std::uint64_t room = space.bytes > kKeptFree ? space.bytes - kKeptFree : 0;
        if (room < room_needed(r.files, space.block)) return refuse(&SharedStatus::show_no_room);
    }
    for (const auto& [id, f] : r.files) {
        if (f.size >= kFileLimit) return refuse(&SharedStatus::show_no_room);
    }
    // tasks_ is asked as well as the flag, because a cancelled transfer clears transferring while
    // its tasks may still be winding down.
    if (status_->transferring() || pending_ || !tasks_.empty()) return refuse(&SharedStatus::show_cannot_accept);
    if (r.files.empty() || r.files.size() > kMaxFiles || any_unordinary_file_name(r.files))
        return refuse(&SharedStatus::show_cannot_accept);
    status_->show_request(r.info.alias, r.files, total);
    // From here pending_ owns the answer, and the sender waits until it is used. The arrival time
    // is what on_tick measures the expiry from.
    pending_ = PendingRequest{Clock::now(), r.session_id,        r.info,
                              r.files,      std::move(r.answer), static_cast<std::uint32_t>(r.files.size()),
                              total};
}

// Gives the server a channel for the file's content and starts the task that writes it to the
// Inbox. Files of another session, or after a cancel, get no target.
rt::Task<void> Engine::on_file(srv::event::FileUpload& f) {
    if (f.session_id != session_id_ || cancel_.is_cancelled()) co_return;
    auto [body_tx, body_rx] = rt::channel<BodyChunk>(2);
    auto [done_tx, done_rx] = rt::oneshot<srv::Outcome>();
    // When the server no longer waits for the target, no task starts and no try is counted.
    if (!f.answer.send(srv::StreamTarget{std::move(body_tx), std::move(done_rx)})) co_return;
    // A file id not seen before starts at 0. If the limit were 3, the first two tries would give
    // false and the third true, which tells receive_file that no further try follows.
    const bool last_try = ++tries_[f.file_id] >= kChecksumTries;
    tasks_.spawn(ex_, receive_file(f.file, inbox_, std::move(body_rx), std::move(done_tx), cancel_, status_, last_try));
}

// A send that comes while something else is running or waiting is dropped without a message. The
// path is checked before any state changes, so a file that cannot be opened leaves the counters
// and the token alone.
void Engine::start_send(command::Send& s) {
    if (status_->transferring() || pending_ || !tasks_.empty()) return;
    auto path = check_send_path(books_, s.file);
    if (!path) {
        status_->show_cannot_open(path.error());
        return;
    }
    // Forgets the previous send's session, so that a late cancel for it does not match this one.
    slot_->clear();
    last_progress_ = Clock::now();
    // A cancelled token stays cancelled, so each transfer needs a new one; tasks of the earlier
    // transfer keep the old.
    cancel_ = rt::CancellationToken();
    // A send has no session of this device's server: the stall watch and a
    // cancel must not end an older receive session.
    session_id_.clear();
    some_failed_ = false;
    expected_ = 1;
    finished_ = 0;
    status_->show_waiting_for_receiver(s.peer.alias);
    tasks_.spawn(ex_, send_file(s.peer, identity_, cancel_, status_, slot_, *path));
}

// Carries out one command of the user. Accept and Decline do nothing once the offer has gone,
// which can happen between the user's press and this call.
rt::Task<void> Engine::on_command(NetworkCommand c) {
    if (std::holds_alternative<command::Accept>(c)) {
        if (!pending_) co_return;
        PendingRequest p = std::move(*pending_);
        pending_.reset();
        last_progress_ = Clock::now();
        // The session, counters and token are in place before the answer goes out, because the
        // answer is what lets the sender begin its uploads. on_file compares against this session
        // id.
        session_id_ = p.session_id;
        some_failed_ = false;
        expected_ = p.count;
        finished_ = 0;
        tries_.clear();
        cancel_ = rt::CancellationToken();
        status_->show_receiving();
        std::set<std::string> ids;
        for (const auto& [id, f] : p.files) ids.insert(id);
        // Grants every file offered. If the sender has stopped waiting, the receiving status just
        // shown is replaced and the transfer flag cleared.
        if (!p.answer.send(std::move(ids))) status_->show_sender_gone();
    } else if (std::holds_alternative<command::Decline>(c)) {
        if (!pending_) co_return;
        refuse_pending();
        status_->show_declined();
    } else if (auto* s = std::get_if<command::Send>(&c)) {
        start_send(*s);
    } else if (std::holds_alternative<command::CancelTransfer>(c)) {
        // The token goes first so that running tasks begin to stop while the server session is
        // being ended. on_finished then stays quiet for them, and "Transfer cancelled" is not
        // overwritten.
        cancel_.cancel();
        co_await end_server_session();
        refuse_pending();
        status_->show_cancelled();
    } else if (std::holds_alternative<command::Refresh>(c)) {
        if (discovery_) co_await discovery_->announce();
    }
}

rt::Task<void> Engine::on_event(srv::ServerEvent e) {
    if (auto* r = std::get_if<srv::event::UploadRequest>(&e)) {
        on_offer(*r);
    } else if (auto* f = std::get_if<srv::event::FileUpload>(&e)) {
        co_await on_file(*f);
    } else if (auto* s = std::get_if<srv::event::SessionEnded>(&e)) {
        // An ordinary end of a session needs nothing here, as the finished tasks report the
        // result. A cancel for an older session is ignored.
        if (s->cancelled_by_sender && s->session_id == session_id_) {
            cancel_.cancel();
            status_->show_sender_cancelled();
        }
    } else if (auto* p = std::get_if<srv::event::PendingSessionClosed>(&e)) {
        if (pending_ && pending_->session_id == p->session_id) {
            // The session is already closed on the server's side, so the offer is dropped without
            // sending a refusal.
            pending_.reset();
            status_->show_sender_withdrew();
        }
    } else if (auto* c = std::get_if<srv::event::CancelRequest>(&e)) {
        auto sent = slot_->get();
        // Address and session must both match the running send; a cancel from another device or
        // for an earlier send changes nothing.
        if (sent && sent->first == c->client.text() && sent->second == c->session_id) {
            cancel_.cancel();
            status_->show_receiver_cancelled();
        }
    } else if (auto* reg = std::get_if<srv::event::Register>(&e)) {
        // This device's own registration is left out, so that it does not appear in its own list
        // of peers.
        if (reg->info.fingerprint == identity_.fingerprint || !discovery_) co_return;
        dozuvurez::discovery::DeviceInfo info{reg->info.alias,        reg->info.version,     reg->info.fingerprint,
                                              reg->client.text(),     reg->info.port,        reg->info.protocol,
                                              reg->info.device_model, reg->info.device_type, reg->info.download};
        (void)discovery_->shared()->record_peer(std::move(info));
    }
}

// Counts one ended task and shows its outcome: no result at all, an error, or the text of a
// success. With three files of which the second fails, some_failed_ is kept and the third ends the
// transfer as "Some files could not be transferred".
void Engine::on_finished(std::optional<TaskResult> result) {
    // The sender will try this file again: it is neither finished nor failed.
    if (result && !*result && result->error().message == kMayBeSentAgain) return;
    ++finished_;
    // Whoever cancelled has already shown the reason, so the outcome of a stopped task must not
    // replace it.
    if (cancel_.is_cancelled()) return;
    if (!result) {
        some_failed_ = true;
        status_->show_failed("Transfer interrupted", finished_, expected_);
    } else if (!*result) {
        some_failed_ = true;
        status_->show_failed(result->error().chain(), finished_, expected_);
    } else {
        status_->show_finished(**result, finished_, expected_, some_failed_);
    }
}

// Does the timed work: the stall watch, the peer list and the expiry of a waiting offer.
rt::Task<void> Engine::on_tick() {
    const Timings t = timings();
    const auto now = Clock::now();
    // Any change of the count restarts the stall clock, however few bytes it stood for.
    if (auto count = status_->progress_count(); count != last_count_) {
        last_count_ = count;
        last_progress_ = now;
    }
    // show_stalled clears transferring, so the next tick does not report the same stall again.
    if (status_->transferring() && now - last_progress_ > t.stall) {
        cancel_.cancel();
        co_await end_server_session();
        status_->show_stalled();
    }
    // The store is copied only when a sighting changed it: a busy network
    // must not cost a deep copy of every peer every tick.
    if (discovery_) {
        const std::uint64_t generation = discovery_->shared()->store.generation();
        if (generation != peers_generation_) {
            peers_generation_ = generation;
            auto peers = peer_list(discovery_->devices());
            if (!status_->same_peers_as(peers)) status_->show_peers(std::move(peers));
        }
    }
    // The clock is read again because ending the server session above may have taken time.
    if (pending_ && Clock::now() - pending_->arrival > t.request_expiry) {
        refuse_pending();
        status_->show_request_expired();
    }
}

void Engine::begin_stop() {
    cancel_.cancel();
    refuse_pending();
}

// Gives the tasks up to stop_tasks to end by themselves after begin_stop cancelled them, then
// aborts the rest. The second drain waits for the aborted ones to finish unwinding.
rt::Task<void> Engine::end_tasks() {
    const Timings t = timings();
    using rt::operator||;
    (void)co_await (tasks_.drain() || rt::sleep(t.stop_tasks));
    tasks_.abort_all();
    co_await tasks_.drain();
}

// The end after a failed listener: nothing is awaited, and the waiting offer is dropped without an
// answer.
void Engine::abandon() {
    cancel_.cancel();
    tasks_.abort_all();
    pending_.reset();
    slot_->clear();
}

rt::Task<dozuvurez::Result<void>> run(NetworkConfig config, rt::Receiver<NetworkCommand> commands,
                                      StatusHandle status) {
    const Timings t = timings();
    // This is the strand on which network_thread spawned the coroutine; the server, discovery and
    // the engine's tasks are started with it.
    auto ex = co_await rt::asio::this_coro::executor;

    auto identity = load_identity(config.data_dir, "Orvell", config.port);
    if (!identity) co_return std::unexpected(identity.error());

    const std::filesystem::path books(config.books);
    std::error_code ec;
    // Must come before canonical, which fails for a path that does not exist. An Inbox already
    // there is no error.
    std::filesystem::create_directories(books / "Inbox", ec);
    if (ec) co_return dozuvurez::fail(orvell_platform::os_error_text(ec.value()));
    auto inbox = std::filesystem::canonical(books / "Inbox", ec);
    if (ec) co_return dozuvurez::fail(orvell_platform::os_error_text(ec.value()));
    auto books_real = std::filesystem::canonical(books, ec);
    if (ec) co_return dozuvurez::fail(orvell_platform::os_error_text(ec.value()));
    // Both paths have their links resolved by now, so an Inbox that is a link to somewhere outside
    // books is refused here.
    if (!inside(books_real, inbox)) co_return dozuvurez::fail("The Inbox must be on the shared card.");
    // Hidden and never listed, what a crash or a power cut left mid-file
    // would otherwise fill the card for good.
    if (auto n = remove_leftover_uploads(inbox); n > 0)
        say(fmt::format("removed {} unfinished upload{} from Books / Inbox", n, n == 1 ? "" : "s"));

    auto [events_tx, events_rx] = rt::channel<srv::ServerEvent>(16);
    auto [server_stop, server_stop_rx] = rt::stop_signal();
    const DeviceInfo info = device_info(*identity);
    srv::ServerSettings settings;
    settings.address = boost::asio::ip::tcp::endpoint(config.ipv4, config.port);
    settings.identity = srv::Identity{identity->certificate, identity->private_key};
    settings.device =
        srv::ServerDeviceInfo{info.alias, info.version, info.fingerprint, info.device_model, info.device_type};
    // The receive tasks check each file's checksum themselves and never keep
    // a wrong file; the server checks it too, so that the sender hears 422
    // and may send the file again.
    settings.receive = srv::ReceiveSettings{std::nullopt, std::move(events_tx), true};
    settings.stop = std::move(server_stop_rx);
    // The server starts before discovery announces this device, so that a peer which answers finds
    // it listening.
    auto server = co_await srv::start(ex, std::move(settings));
    if (!server) co_return dozuvurez::fail(server.error().message);

    auto [discovery_stop, discovery_stop_rx] = rt::stop_signal();
    dozuvurez::discovery::DiscoveryConfig dc;
    dc.device = register_info(*identity).dto();
    dc.client = dozuvurez::discovery::ClientSettings{identity->private_key, identity->certificate, std::nullopt};
    dc.group_v4 = boost::asio::ip::make_address_v4("224.0.0.167");
    dc.port = config.port;
    dc.filter.allow = std::vector<std::string>{config.ipv4.to_string()};
    dc.answer = true;
    dc.stop = std::move(discovery_stop_rx);
    auto discovery = dozuvurez::discovery::Discovery::start(ex, std::move(dc));
    // Missing multicast is only logged; the service goes on.
    if (!discovery.multicast_running())
        say(fmt::format("No network interface available for multicast on port {}", config.port));

    co_await discovery.announce();
    status->show_ready();

    Engine engine(ex, status, books, inbox, *identity);
    engine.set_server(server->state);
    engine.set_discovery(discovery);
    // The first tick is due at once, so the first pass does not wait.
    auto next_tick = Clock::now();

    std::optional<Error> failure;
    for (;;) {
        using rt::operator||;
        // Nothing is taken while waiting; the sources are then looked at in
        // a rotating order from a random start, so none starves the others.
        if (Clock::now() < next_tick) {
            auto events_wait = [&]() -> rt::Task<void> {
                // Once the event channel is finished this wait must never complete, or the loop
                // could wake again and again with nothing to take.
                if (events_rx.finished()) co_await rt::forever();
                co_await events_rx.readable();
            };
            (void)co_await (commands.readable() || events_wait() || engine.tasks().readable() ||
                            rt::sleep(next_tick - Clock::now()));
        }
        // Two random bits give a start from 0 to 3. From 3 the order is 3, 0, 1, 2: timer,
        // commands, events, finished tasks. The first source with something to do ends the round,
        // so one pass handles at most one item.
        const int first = static_cast<int>((rt::random_bit() ? 1 : 0) + (rt::random_bit() ? 2 : 0));
        bool stop = false;
        for (int k = 0; k < 4; ++k) {
            const int source = (first + k) % 4;
            if (source == 0) {
                if (auto c = commands.try_recv()) {
                    if (std::holds_alternative<command::Shutdown>(*c))
                        stop = true;
                    else
                        co_await engine.on_command(std::move(*c));
                    break;
                }
                // A command channel that is closed and empty means the same as Shutdown.
                if (commands.finished()) {
                    stop = true;
                    break;
                }
            } else if (source == 1) {
                if (auto e = events_rx.try_recv()) {
                    // A failed listener ends the service with an error, which network_thread then
                    // shows as unavailable.
                    if (auto* f = std::get_if<srv::event::ListenerFailed>(&*e)) {
                        failure = Error(
                            fmt::format("Wi-Fi connection interrupted: {}. Close and reopen DozuvUrez.", f->error));
                        stop = true;
                    } else {
                        co_await engine.on_event(std::move(*e));
                    }
                    break;
                }
            } else if (source == 2) {
                if (auto r = engine.tasks().try_next()) {
                    engine.on_finished(std::move(*r));
                    break;
                }
            } else if (Clock::now() >= next_tick) {
                co_await engine.on_tick();
                // After a late tick the missed ones are not made up. With a tick of 100 ms, one
                // due at 1000 and done at 1350 gives max(1100, 1350) = 1350, not a burst of
                // overdue ticks.
                next_tick = std::max(next_tick + t.tick, Clock::now());
                break;
            }
        }
        if (stop) break;
    }

    if (failure) {
        // Nothing is waited for: the server is gone, and what still runs
        // ends with the run time.
        engine.abandon();
        co_return std::unexpected(*failure);
    }

    // The waiting offer gets its refusal before the server is told to stop.
    engine.begin_stop();
    // Both stops are signalled before either is waited for, so discovery can wind down during the
    // wait for the server. Each wait has its own limit, which keeps the whole stop bounded.
    discovery_stop.send({});
    server_stop.send({});
    using rt::operator||;
    (void)co_await (srv::join_tasks(*server) || rt::sleep(t.stop_server));
    co_await engine.end_tasks();
    (void)co_await (dozuvurez::discovery::join_tasks(discovery) || rt::sleep(t.stop_discovery));
    co_return dozuvurez::Result<void>{};
}

}  // namespace velmar_dozuvurez::network
