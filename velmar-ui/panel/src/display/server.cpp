// The display owner's server: claim, updates, waits, screenshots and the
// hold-over, one service step per turn of the session's loop.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <list>
#include <utility>

#include "orvell_platform/env.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/panel/display_server.h"
#include "velmar_ui/panel/fb.h"

namespace velmar_ui::display {
namespace {

using Clock = std::chrono::steady_clock;
using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::fail_errno;
using orvell_platform::UniqueFd;
namespace log = orvell_platform_linux::log;

void say(const std::string& text) { log::say("velmar-ui: display: " + text); }

// How long the listener rests after accept found no free descriptor, unless
// a connection closes first.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

// The cast truncates towards zero, so 1.9 ms becomes 1 and a deadline less than a millisecond away
// becomes 0.
std::int64_t whole_ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// One accepted client. Ids come from next_id and are not handed out again, so an id kept in the
// claim, a wait or a copied list can go stale but cannot match a later connection, as a reused
// descriptor number could.
struct Connection {
    std::uint64_t id = 0;
    // Bytes read but not yet decoded. A request that arrives in pieces stays here between steps
    // until kRequestSize bytes are present.
    std::string buffer;
    UniqueFd fd;
    std::uint32_t pid = 0;
    // When it last sent anything (or was taken).
    Clock::time_point last_heard{};
};

}  // namespace

// Writes the low byte of each two-byte pixel as an 8-bit binary PGM and returns the file's size in
// bytes, header included. The buffer must be exactly width * height * 2 bytes, otherwise nothing
// is written.
orvell_platform::Result<std::size_t> write_pgm(const std::filesystem::path& path, std::uint32_t width,
                                               std::uint32_t height, std::span<const std::uint8_t> pixels) {
    // Widened before multiplying, so the product is not cut to 32 bits and a short buffer cannot
    // match a wrapped size.
    const std::uint64_t want = std::uint64_t{width} * height * 2;
    if (pixels.size() != want) {
        return fail(ErrorKind::InvalidInput, "a shot of " + std::to_string(width) + "x" + std::to_string(height) +
                                                 " is " + std::to_string(want) + " bytes and this one is " +
                                                 std::to_string(pixels.size()));
    }
    if (auto parent = path.parent_path(); !parent.empty()) {
        if (auto made = orvell_platform::files::make_dirs(parent, 0755); !made) return fail(made.error());
    }
    std::string out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const std::size_t header = out.size();
    out.resize(header + pixels.size() / 2);
    for (std::size_t i = 0; i < pixels.size() / 2; ++i) {
        // The low byte of each little-endian pixel: bits 1 to 4 are the 16
        // levels the timing controller drives.
        out[header + i] = static_cast<char>(((pixels[2 * i] >> 1) & 0x0F) * 17);
    }
    orvell_platform::files::WriteOptions opts;
    opts.mode = 0644;
    opts.temp_suffix = {};  // two shots may race; each gets its own temporary
    opts.sync = false;
    if (auto w = orvell_platform::files::write_whole(path, out, opts); !w) return fail(w.error());
    return out.size();
}

// The client side of a screenshot: connects to the owner, sends one Shot request and waits for the
// one reply. The reply may be Refused, NotNow or Fault, and those come back as a successful
// Result, so the caller has to look at its kind.
orvell_platform::Result<Reply> take_shot(const std::filesystem::path& socket_path) {
    UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock) return fail_errno(errno);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The comparison is >= because strcpy also writes the terminating zero: a path as long as
    // sun_path would put that byte past its end.
    if (socket_path.native().size() >= sizeof addr.sun_path) return fail_errno(ENAMETOOLONG);
    std::strcpy(addr.sun_path, socket_path.c_str());
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return fail_errno(errno);
    struct timeval tv {
        kReplyTimeoutSeconds, 0
    };
    // Without a receive timeout, an owner that accepts the connection but never answers would hold
    // this call for good. The limit applies to receiving and does not shorten the connect.
    if (::setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return fail_errno(errno);
    Request shot;
    shot.kind = RequestKind::Shot;
    if (auto sent = send_frame(sock.get(), shot.encode()); !sent) return fail(sent.error());
    auto got = recv_reply_with_fd(sock.get());
    if (!got) return fail(got.error());
    return got->first;  // a stray descriptor closes with got
}

// Everything the server keeps between steps. The claim, the pending wait and the pending shot name
// their connection by id, and drop_client clears whichever of them belong to a connection before
// erasing it, so none of them outlives its client.
struct Server::State {
    std::optional<std::pair<std::uint64_t, std::uint32_t>> claim;         // connection id, pid
    std::optional<std::pair<std::uint64_t, std::uint32_t>> pending_wait;  // connection id, marker
    // When the hold-over is next looked at. Updates and mark_busy push it forward, and end_of_step
    // compares it with the start of the step.
    Clock::time_point busy_deadline;
    // A screenshot not yet taken. It is answered by the next accepted update from another
    // connection, or by end_of_step once the deadline has passed and the panel reports that it is
    // done.
    struct PendingShot {
        Clock::time_point deadline;
        std::uint64_t id;
        bool contended;
    };
    std::optional<PendingShot> pending_shot;
    std::shared_ptr<PanelSink> sink;
    std::uint64_t next_id = 1;
    std::filesystem::path socket_path;
    Options options;
    // Erasing from a list leaves its other elements in place, so dropping one connection does not
    // invalidate a pointer or reference held to another.
    std::list<Connection> connections;
    UniqueFd listener;
    // The server's own duplicate of the surface descriptor, sent along with the reply to Attach.
    UniqueFd surface;
    std::uint32_t width = 0, height = 0;
    bool stopping = false;
    bool busy = false;
    uid_t uid = ::geteuid();
    // Set while no descriptor is free for a new connection: the listener
    // stays readable then, so it is left out of the poll until a connection
    // closes or this time has passed.
    std::optional<Clock::time_point> accept_paused_until;
    // Set by keep_panel. While it is true, updates and new waits are answered NotNow, but attaches
    // and screenshots are still served.
    bool kept = false;
    // Remembers that at least one update was turned away while the panel was kept, until
    // take_kept_writes reads and clears it.
    bool kept_writes = false;
    std::uint64_t closed_for_room = 0;

    // The pointer holds until that connection is dropped. Since reply can drop it, code that goes
    // on after a reply looks the id up again.
    Connection* find(std::uint64_t id) {
        for (auto& c : connections)
            if (c.id == id) return &c;
        return nullptr;
    }

    // True once this server has stopped itself or the process-wide panel fault flag is set. From
    // then on handle answers Fault to whatever is asked.
    bool halted() const { return stopping || fb::panel_fault_seen(); }

    // Forgets a connection and all the owner owed it; erasing the entry closes the descriptor. An
    // unknown id is ignored, so calling this twice for one client does no harm.
    void drop_client(std::uint64_t id) {
        auto it =
            std::find_if(connections.begin(), connections.end(), [id](const Connection& c) { return c.id == id; });
        if (it == connections.end()) return;
        if (claim && claim->first == id) {
            say("the claim held by pid " + std::to_string(claim->second) + " was released when its socket closed");
            claim.reset();
        }
        if (pending_wait && pending_wait->first == id) pending_wait.reset();
        if (pending_shot && pending_shot->id == id) pending_shot.reset();
        connections.erase(it);
        accept_paused_until.reset();  // a descriptor is free again
    }

    // Sends one reply. A failed send drops the client, so the connection may be gone when this
    // returns. An id that is no longer connected is skipped without a word.
    void reply(std::uint64_t id, const Reply& r, bool with_surface = false) {
        Connection* c = find(id);
        if (!c) return;
        // The value -1 stands for no descriptor; the surface goes out when with_surface is set,
        // which Attach alone does.
        auto sent = send_frame(c->fd.get(), r.encode(), with_surface ? surface.get() : -1);
        if (!sent) {
            say("a reply could not be written to the client on this connection (" + sent.error().message +
                "); dropping it");
            drop_client(id);
        }
    }

    // Takes the pending screenshot now and answers its client with the file size and the contended
    // flag. With nothing pending it returns at once.
    void deliver_shot(bool contended) {
        if (!pending_shot) return;
        const std::uint64_t id = pending_shot->id;
        // Cleared before the reply, with the id copied first, so the slot is free for another
        // screenshot whether the write and the send succeed or not.
        pending_shot.reset();
        std::vector<std::uint8_t> buf(std::size_t{width} * height * 2);
        sink->snapshot(buf);
        auto written = write_pgm(options.shot_path, width, height, buf);
        if (!written) {
            say("the screenshot could not be written to " + options.shot_path.string() + " (" +
                written.error().message + ")");
            reply(id, Reply::of(ReplyKind::Refused));
            return;
        }
        reply(id, Reply::of(ReplyKind::Shot, static_cast<std::uint32_t>(*written), contended ? 1 : 0));
    }

    // Answers one request; an error is the step's (a failed panel).
    std::optional<Error> handle(Connection& c, const Request& req, Clock::time_point t_start,
                                Clock::time_point t_read) {
        const std::uint64_t id = c.id;
        // Checked for each request and not once per step: when one client's update fails the
        // panel, clients served later in the same step get Fault and do not reach the sink.
        if (halted()) {
            reply(id, Reply::of(ReplyKind::Fault));
            return std::nullopt;
        }
        switch (req.kind) {
            case RequestKind::Attach:
                (void)sink->is_parked();
                reply(id, Reply::attached(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)), true);
                return std::nullopt;
            case RequestKind::Update:
                return handle_update(c, req, t_start, t_read);
            case RequestKind::Wait:
                // A wait that passes these tests gets no reply here. It is stored, and end_of_step
                // sends Done with the same marker, or Fault, once the sink gives an answer.
                if (sink->is_parked() || kept) {
                    reply(id, Reply::of(ReplyKind::NotNow));
                } else if (claim && claim->first != id) {
                    say("a wait arrived from a connection that does not hold the claim (pid " +
                        std::to_string(claim->second) +
                        " holds it); refusing it rather than displacing the holder's own");
                    reply(id, Reply::of(ReplyKind::Busy, claim->second));
                } else if (pending_wait && pending_wait->first != id) {
                    say("a second wait arrived while another connection's is outstanding; refusing it rather than "
                        "displacing that one");
                    reply(id, Reply::of(ReplyKind::Refused));
                } else {
                    // A new wait from the same connection replaces its earlier one. If it sends
                    // marker 7 and then 9 before the panel is done, the one Done it gets carries
                    // 9.
                    pending_wait = {id, req.marker};
                }
                return std::nullopt;
            case RequestKind::Release:
                // Releasing a claim held by someone else, or none at all, changes nothing but is
                // still answered Done.
                if (claim && claim->first == id) claim.reset();
                reply(id, Reply::of(ReplyKind::Done));
                return std::nullopt;
            case RequestKind::Shot:
                if (sink->is_parked()) {
                    reply(id, Reply::of(ReplyKind::NotNow));
                } else if (pending_shot) {
                    say("a screenshot arrived while one was still waiting for its quiet window; refusing it rather than "
                        "displacing the one already pending");
                    reply(id, Reply::of(ReplyKind::Refused));
                } else {
                    // With no claim, or when the claim holder itself asks, the picture is taken at
                    // once. When another connection holds the claim, the shot waits for that
                    // client's next accepted update, so that it shows a frame just submitted, or
                    // for its window to run out.
                    const bool contended = claim && claim->first != id;
                    pending_shot = PendingShot{t_read + kShotWindow, id, contended};
                    if (!contended) deliver_shot(false);
                }
                return std::nullopt;
        }
        return std::nullopt;
    }

    // Passes one update to the sink if this connection holds the claim or can take it. The order
    // of tests matters: a parked or kept panel answers NotNow before the claim is looked at, so a
    // refused client does not end up owning the panel.
    std::optional<Error> handle_update(Connection& c, const Request& req, Clock::time_point t_start,
                                       Clock::time_point t_read) {
        const std::uint64_t id = c.id;
        if (sink->is_parked()) {
            reply(id, Reply::of(ReplyKind::NotNow));
            return std::nullopt;
        }
        if (kept) {
            kept_writes = true;
            reply(id, Reply::of(ReplyKind::NotNow));
            return std::nullopt;
        }
        if (!claim) {
            // The first update to get this far takes the claim. It lasts until a Release or until
            // the connection is dropped; an update that the sink then refuses does not give it
            // back.
            claim = {id, c.pid};
            say("the claim was taken by pid " + std::to_string(c.pid));
        } else if (claim->first != id) {
            reply(id, Reply::of(ReplyKind::Busy, claim->second));
            return std::nullopt;
        }
        const Clock::time_point t_hold = Clock::now();
        // Result needs a value to start from. Both branches below replace this placeholder, so its
        // empty message is not reported.
        orvell_platform::Result<std::uint32_t> driven = fail(ErrorKind::Other, "");
        if (options.bench == BenchFault::Drive) {
            say(std::string("ORVELL_DISPLAY_FAULT") +
                "=drive: failing this drive on purpose, as a missed deadline would. The panel was not asked for "
                "anything.");
            driven = fail(ErrorKind::TimedOut, "the bench asked for a drive fault");
        } else {
            driven = sink->update(Region{req.y, req.x, req.width, req.height}, req.waveform, req.mode);
        }
        const Clock::time_point t_submit = Clock::now();
        if (driven) {
            busy = true;
            // Counted from the moment the frame was read, and moved by each accepted update. With
            // a hold-over of 500 ms, updates at 0 and 300 ms put the deadline at 800 ms and not at
            // 500.
            busy_deadline = t_read + options.hold_over;
            // Another client's screenshot has been waiting for this update. It is delivered as not
            // contended, and before the Marker reply, so the updating client waits while the file
            // is written.
            if (pending_shot && pending_shot->id != id) deliver_shot(false);
            reply(id, Reply::of(ReplyKind::Marker, *driven));
            const Clock::time_point t_reply = Clock::now();
            say("owner: received " + std::to_string(whole_ms(t_read - t_start)) + ", hold " +
                std::to_string(whole_ms(t_hold - t_read)) + ", submit " + std::to_string(whole_ms(t_submit - t_read)) +
                ", reply " + std::to_string(whole_ms(t_reply - t_read)) +
                " (ms, and the last three are since the frame was read)");
            return std::nullopt;
        }
        // A timeout is the one drive error that ends the session: the flags are set, the client
        // gets Fault and the error travels up through pump. Other errors concern this request
        // alone, so the client gets Refused and the server carries on.
        if (driven.error().kind == ErrorKind::TimedOut) {
            stopping = true;
            fb::PANEL_FAULT.store(true);
            say("the drive failed (" + driven.error().message +
                "). The panel is parked and blanked; the session ends so stock can come back.");
            reply(id, Reply::of(ReplyKind::Fault));
            return driven.error();
        }
        say("the software TCON refused " + std::to_string(req.x) + "," + std::to_string(req.y) + " " +
            std::to_string(req.width) + "x" + std::to_string(req.height) + " (waveform " +
            std::to_string(req.waveform) + ", mode " + std::to_string(req.mode) + "): " + driven.error().message +
            ". This frame is in the surface and NOT on the glass.");
        reply(id, Reply::of(ReplyKind::Refused));
        return std::nullopt;
    }

    // Reads and answers everything a connection has sent; false when the
    // connection is gone.
    void serve(std::uint64_t id, Clock::time_point t_start, std::optional<Error>& step_error) {
        for (;;) {
            // Looked up again on each turn, because answering the previous request may have
            // dropped this connection.
            Connection* c = find(id);
            if (!c) return;
            while (c->buffer.size() < kRequestSize) {
                // Room for up to four requests per read. If two and a half arrive, two are
                // answered and the half stays in the buffer for the read that completes it.
                char tmp[4 * kRequestSize];
                ssize_t n = ::read(c->fd.get(), tmp, sizeof tmp);
                if (n > 0) {
                    c->buffer.append(tmp, static_cast<std::size_t>(n));
                    c->last_heard = Clock::now();
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                // The socket is empty for now, which is the usual way out. A partial request stays
                // buffered for a later step.
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
                drop_client(id);  // end of stream or a read error
                return;
            }
            std::span<const std::uint8_t> frame(reinterpret_cast<const std::uint8_t*>(c->buffer.data()), kRequestSize);
            // Decoded before the erase below, because frame points straight into the buffer.
            auto req = Request::decode(frame);
            c->buffer.erase(0, kRequestSize);
            const Clock::time_point t_read = Clock::now();
            if (!req) {
                say("a client sent a frame this owner cannot read (" + req.error().message +
                    "); refusing it and keeping the connection");
                reply(id, Reply::of(ReplyKind::Refused));
                // Requests have a fixed size, so an unreadable one has been removed whole and the
                // next still starts at the right byte.
                continue;
            }
            // Keeps the first error of the step and lets the loop go on, so the remaining requests
            // still get their Fault replies.
            if (auto err = handle(*c, *req, t_start, t_read); err && !step_error) step_error = std::move(err);
        }
    }

    // Takes the waiting connections until accept reports none left. Running out of descriptors is
    // not an error for the caller; it starts a pause of kAcceptRetry, during which this returns at
    // once.
    orvell_platform::Status accept_all() {
        if (accept_paused_until) {
            if (Clock::now() < *accept_paused_until) return {};
            accept_paused_until.reset();
        }
        for (;;) {
            int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                const int e = errno;
                // These concern the interrupted call or the one connection that failed before it
                // was taken, not the listener, so the next one is tried.
                if (e == EINTR || e == ECONNABORTED || e == EPROTO) continue;
                if (e == EAGAIN || e == EWOULDBLOCK) return {};
                if (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM) {
                    // The clients held are still served (and the closed
                    // ones reaped, which frees descriptors); the waiting
                    // connection is taken when there is room.
                    say("no descriptor is free to take a new connection (" + orvell_platform::os_error_text(e) +
                        "); serving the " + std::to_string(connections.size()) +
                        " connection(s) held and trying again shortly");
                    accept_paused_until = Clock::now() + kAcceptRetry;
                    return {};
                }
                return fail_errno(e);
            }
            // Owned from here on, so the early return and the continue below both close the
            // descriptor.
            UniqueFd conn(fd);
            const int flags = ::fcntl(fd, F_GETFL);
            // serve reads until the socket would block; on a blocking socket that last read would
            // stop the whole session on one quiet client.
            if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail_errno(errno);
            struct ucred cred {};
            socklen_t len = sizeof cred;
            std::uint32_t pid = 0;
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0) {
                // The socket is 0600, so only this user (or root) can reach
                // it; a peer of another user got here through a descriptor
                // it should not hold.
                if (cred.uid != uid && cred.uid != 0) {
                    say("a process of uid " + std::to_string(cred.uid) + " (pid " + std::to_string(cred.pid) +
                        ") is not this session's user; closing its connection");
                    continue;
                }
                pid = static_cast<std::uint32_t>(cred.pid);
            }
            // Room is made before the new entry is added, so the newcomer is not a candidate for
            // closing. If all the others are owed something, none is closed and the list grows
            // past max_connections.
            if (connections.size() >= options.max_connections) make_room();
            connections.push_back(Connection{next_id++, {}, std::move(conn), pid, Clock::now()});
        }
    }

    // Closes the connection idle the longest, keeping those the owner still
    // owes something (the claim, a wait, a screenshot): a client that opens
    // connection after connection never takes the session's descriptors,
    // and a live child is never the one closed for it.
    void make_room() {
        const Connection* oldest = nullptr;
        for (const auto& c : connections) {
            const bool owed = (claim && claim->first == c.id) || (pending_wait && pending_wait->first == c.id) ||
                              (pending_shot && pending_shot->id == c.id);
            if (!owed && (!oldest || c.last_heard < oldest->last_heard)) oldest = &c;
        }
        if (!oldest) return;
        ++closed_for_room;
        // Logged for the first closure and then for each thousandth, so a client that reconnects
        // in a loop does not flood the log.
        if (closed_for_room == 1 || closed_for_room % 1000 == 0)
            say("more than " + std::to_string(options.max_connections) +
                " connections; closing the one idle the longest (pid " + std::to_string(oldest->pid) + "), " +
                std::to_string(closed_for_room) + " so far");
        drop_client(oldest->id);
    }

    // The timed part of a step, run after the clients are served: first the outstanding wait, then
    // a screenshot whose window has passed, then the hold-over. A failure in one stops those after
    // it, since go_on is asked again before each.
    void end_of_step(Clock::time_point t_start, std::optional<Error>& step_error) {
        auto go_on = [&] { return !step_error && !halted(); };
        if (go_on() && pending_wait) {
            // Asked with a zero timeout so the step does not sit waiting for the panel; timeout_ms
            // brings the loop back while a wait is outstanding.
            auto done = sink->wait_done(std::chrono::milliseconds(0));
            if (!done) {
                // The binding copies the pair, so id and marker are still good after pending_wait
                // is reset.
                const auto [id, marker] = *pending_wait;
                stopping = true;
                fb::PANEL_FAULT.store(true);
                pending_wait.reset();
                say("the panel missed a deadline while a client waited (" + done.error().message +
                    "). The panel is parked and blanked.");
                reply(id, Reply::of(ReplyKind::Fault));
                step_error = done.error();
            } else if (*done) {
                const auto [id, marker] = *pending_wait;
                pending_wait.reset();
                reply(id, Reply::of(ReplyKind::Done, marker));
            }
        }
        if (go_on() && pending_shot && t_start >= pending_shot->deadline) {
            auto done = sink->wait_done(std::chrono::milliseconds(0));
            if (!done) {
                const std::uint64_t id = pending_shot->id;
                stopping = true;
                pending_shot.reset();
                fb::PANEL_FAULT.store(true);
                say("the panel missed a deadline while a screenshot was pending (" + done.error().message +
                    "). The panel is parked and blanked.");
                reply(id, Reply::of(ReplyKind::Fault));
                step_error = done.error();
            } else if (*done) {
                // The window passed without an accepted update from another client and the panel
                // is done, so the picture is taken with the contended flag as it was recorded.
                deliver_shot(pending_shot->contended);
            } else {
                // The panel is still working, so the screenshot gets another full window and is
                // not taken in the middle of an update.
                pending_shot->deadline = t_start + kShotWindow;
            }
        }
        if (go_on()) {
            auto [raised, released] = sink->hold_counts();
            // More holds raised than released while busy is false means a hold began without an
            // update or mark_busy here. The hold-over timer is started for it, so that it too
            // comes to be released.
            if (raised > released && !busy) {
                busy = true;
                busy_deadline = t_start + options.hold_over;
            }
        }
        if (go_on() && busy && t_start >= busy_deadline) {
            const bool ended = sink->release_if_due(t_start);
            // The deadline is moved even when nothing was released. Left in the past, it would
            // make timeout_ms return 0 and the session's loop spin.
            busy_deadline = t_start + options.hold_over;
            busy = !ended;
            auto [raised, released] = sink->hold_counts();
            // A hold may still be outstanding after the release, so the counts have the last word
            // on whether the timer keeps running.
            if (raised > released) busy = true;
        }
    }
};

Server::Server(std::unique_ptr<State> s) : s_(std::move(s)) {}
// The source is left with a null s_, which its destructor checks, so the socket file is removed
// once, by the server that now owns it. The other methods do not check, so a moved-from server can
// only be destroyed or assigned to.
Server::Server(Server&&) noexcept = default;
Server& Server::operator=(Server&& o) noexcept {
    if (this != &o) {
        // The server being replaced removes its own socket file first. Without the self-assignment
        // test above, this would unlink the path of a server still in use.
        if (s_ && !s_->socket_path.empty()) ::unlink(s_->socket_path.c_str());
        s_ = std::move(o.s_);
    }
    return *this;
}

Server::~Server() {
    if (s_ && !s_->socket_path.empty()) ::unlink(s_->socket_path.c_str());
}

orvell_platform::Result<Server> Server::bind(const std::filesystem::path& socket_path, std::shared_ptr<PanelSink> sink,
                                             const Surface& surface, std::uint32_t width, std::uint32_t height) {
    return bind(socket_path, std::move(sink), surface, width, height, Options{});
}

orvell_platform::Result<Server> Server::bind(const std::filesystem::path& socket_path, std::shared_ptr<PanelSink> sink,
                                             const Surface& surface, std::uint32_t width, std::uint32_t height,
                                             Options options) {
    // The folder is made 0755, not world-writable: nobody else may put a
    // socket of their own where the children look for the owner.
    if (auto parent = socket_path.parent_path(); !parent.empty()) {
        if (auto made = orvell_platform::files::make_dirs(parent, 0755); !made) return fail(made.error());
    }
    // A socket file left by an earlier run would make bind fail with EADDRINUSE. Finding none is
    // the normal case and not an error.
    if (::unlink(socket_path.c_str()) != 0 && errno != ENOENT) return fail_errno(errno);

    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (socket_path.native().size() >= sizeof addr.sun_path) return fail_errno(ENAMETOOLONG);
    std::strcpy(addr.sun_path, socket_path.c_str());
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener) return fail_errno(errno);
    // The socket is born 0600: no moment in which another user could
    // connect before the chmod below.
    const mode_t old_mask = ::umask(0177);
    const int rc = ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    // Saved before the mask is restored, so that bind's own error is the one reported.
    const int bind_errno = errno;
    ::umask(old_mask);
    if (rc != 0) return fail_errno(bind_errno);
    if (::listen(listener.get(), SOMAXCONN) != 0) return fail_errno(errno);
    const int flags = ::fcntl(listener.get(), F_GETFL);
    // accept_all loops until accept would block, so a blocking listener would hang the step once
    // the queue was empty.
    if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0) return fail_errno(errno);
    if (::chmod(socket_path.c_str(), 0600) != 0) return fail_errno(errno);

    // A duplicate refers to the same memory as the caller's surface but has its own lifetime, so
    // the server can go on handing it out whatever becomes of the caller's descriptor.
    UniqueFd dup(::fcntl(surface.fd(), F_DUPFD_CLOEXEC, 0));
    if (!dup) return fail_errno(errno);

    auto s = std::make_unique<State>();
    s->sink = std::move(sink);
    s->socket_path = socket_path;
    s->options = std::move(options);
    s->listener = std::move(listener);
    s->surface = std::move(dup);
    s->width = width;
    s->height = height;
    // Given a value from the start because timeout_ms may read it before busy is first set, when
    // the sink already has a hold raised.
    s->busy_deadline = Clock::now() + s->options.hold_over;
    return Server(std::move(s));
}

// The listener is first and the connections follow in list order. During an accept pause the first
// entry is -1, which poll ignores, so the positions do not shift. The list has to be built afresh
// for each poll, as a step can add or drop connections.
std::vector<int> Server::poll_fds() const {
    std::vector<int> fds{s_->accept_paused_until ? -1 : s_->listener.get()};
    for (const auto& c : s_->connections) fds.push_back(c.fd.get());
    return fds;
}

// The longest the loop may sleep before the next pump: the nearest deadline in milliseconds, 0 if
// one has passed, or -1 if there is none. With a wait outstanding and a screenshot due in 12 ms it
// is 12; with the wait alone it is 20.
std::int32_t Server::timeout_ms() const {
    const Clock::time_point now = Clock::now();
    std::int64_t t = s_->pending_wait ? 20 : -1;
    auto take = [&t, now](Clock::time_point deadline) {
        std::int64_t left = deadline <= now ? 0 : whole_ms(deadline - now);
        left = std::min<std::int64_t>(left, INT32_MAX);
        // A negative t means no limit yet, so the first deadline replaces it; a plain minimum
        // would keep the -1.
        t = t < 0 ? left : std::min(t, left);
    };
    if (s_->pending_shot) take(s_->pending_shot->deadline);
    if (s_->accept_paused_until) take(*s_->accept_paused_until);
    if (s_->busy) {
        take(s_->busy_deadline);
    } else {
        auto [raised, released] = s_->sink->hold_counts();
        // A hold raised without busy being set still has to wake the loop, because end_of_step is
        // where its timer gets started.
        if (raised > released) take(s_->busy_deadline);
    }
    return static_cast<std::int32_t>(t);
}

// One service step: accept, serve each client, then the timed work. All of it shares one t_start,
// so deadlines are judged against the start of the step. The error returned is the first of the
// step, after all clients have been served.
orvell_platform::Status Server::pump() {
    const Clock::time_point t_start = Clock::now();
    if (auto ok = s_->accept_all(); !ok) return ok;
    // Ids are copied because serving one client can drop it or another and change the list; serve
    // does nothing for an id that has gone.
    std::vector<std::uint64_t> ids;
    for (const auto& c : s_->connections) ids.push_back(c.id);
    std::optional<Error> step_error;
    for (std::uint64_t id : ids) s_->serve(id, t_start, step_error);
    s_->end_of_step(t_start, step_error);
    if (step_error) return fail(std::move(*step_error));
    return {};
}

void Server::raise() {
    if (s_->stopping || fb::panel_fault_seen()) return;
    s_->sink->raise();
    mark_busy();
}

void Server::mark_busy() {
    s_->busy = true;
    s_->busy_deadline = Clock::now() + s_->options.hold_over;
}

// Acts on a change of state only, so repeated calls do not repeat the log line. A wait accepted
// before the panel was kept is still completed by end_of_step.
void Server::keep_panel(bool kept) {
    if (kept == s_->kept) return;
    s_->kept = kept;
    say(kept ? "the session keeps the panel for its own page; clients wait"
             : "the session gives the panel back to its clients");
}

bool Server::panel_kept() const { return s_->kept; }

// Reads and clears in one go: three updates refused while the panel was kept give one true, and
// the next call gives false.
bool Server::take_kept_writes() { return std::exchange(s_->kept_writes, false); }

std::optional<std::uint32_t> Server::claim_pid() const {
    if (!s_->claim) return std::nullopt;
    return s_->claim->second;
}
std::size_t Server::connection_count() const { return s_->connections.size(); }
bool Server::stopping() const { return s_->stopping; }
const std::filesystem::path& Server::socket_path() const { return s_->socket_path; }

}  // namespace velmar_ui::display
