/*
 * Offers one file to a peer and, once accepted, streams it there. send_file() opens the file,
 * sends the offer and starts pump_file(), which reads pieces into a small channel that the
 * upload's body drains, so the network sets the pace of the reading. Both watch the same
 * cancellation token and share the descriptor through OpenFile. check_send_path() is a separate
 * step that belongs before send_file(), which opens the path just as given.
 */
#include "network/send.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>

#include "dozuvurez/http/client/client.h"
#include "dozuvurez/http/client/v2.h"
#include "dozuvurez/util/blocking.h"
#include "dozuvurez/util/bytes.h"
#include "network/timings.h"
#include "orvell_platform/error.h"
#include "orvell_platform/text.h"
#include "orvell_platform/visible.h"

namespace velmar_dozuvurez::network {

namespace rt = dozuvurez::rt;
namespace hc = dozuvurez::http::client;
using dozuvurez::Error;
using Clock = std::chrono::steady_clock;

namespace {

Error os_error(int e) { return Error(orvell_platform::os_error_text(e)); }

constexpr std::size_t kPiece = 65536;

// Whether child lies inside parent, compared component by component.
bool inside(const std::filesystem::path& parent, const std::filesystem::path& child) {
    // By components, "/books2/a" is not inside "/books", though a plain string prefix test would
    // say so. A path counts as inside itself.
    auto p = parent.begin(), c = child.begin();
    for (; p != parent.end(); ++p, ++c) {
        if (c == child.end() || *p != *c) return false;
    }
    return true;
}

}  // namespace

OpenFile::~OpenFile() {
    if (fd >= 0) ::close(fd);
}

// Both paths are resolved first, so ".." and symbolic links are gone before the comparison: a link
// in the books folder that points outside it is refused. A missing file already fails in
// canonical() with the system's error. Callers should go on with the returned, resolved path.
dozuvurez::Result<std::filesystem::path> check_send_path(const std::filesystem::path& books,
                                                         const std::filesystem::path& file) {
    std::error_code ec;
    auto root = std::filesystem::canonical(books, ec);
    if (ec) return std::unexpected(os_error(ec.value()));
    auto real = std::filesystem::canonical(file, ec);
    if (ec) return std::unexpected(os_error(ec.value()));
    struct stat st {};
    if (!inside(root, real) || ::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return dozuvurez::fail("Choose a file on your Orvell.");
    return real;
}

// Returns no result of its own: a read error travels through the channel as an item, while the end
// of the file, a cancel or a failed send just ends the loop. tx belongs to this coroutine and goes
// with it.
rt::Task<void> pump_file(std::shared_ptr<OpenFile> file, rt::Sender<UploadChunk> tx, rt::CancellationToken cancel,
                         StatusHandle status, std::uint64_t size) {
    const Timings t = timings();
    std::uint64_t sent = 0;
    auto last_report = Clock::now();
    for (;;) {
        struct Read {
            std::string bytes;
            int err = 0;
        };
        auto read_job = [file] {
            Read r;
            r.bytes.resize(kPiece);
            for (;;) {
                ssize_t n = ::read(file->fd, r.bytes.data(), r.bytes.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) r.err = errno;
                // The buffer is cut to what was read. A short read is passed on as a smaller
                // piece, and 0 bytes at the end of the file leave it empty.
                r.bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
                return r;
            }
        };
        // The cancel is looked at before and after each read, in an order
        // drawn afresh each time, so a fast file cannot starve it.
        if (rt::random_bit() && cancel.is_cancelled()) co_return;
        using rt::operator||;
        // Index 0 is the finished read, index 1 the cancel. The job holds its own reference to the
        // file, so the descriptor stays open for a read that is still running when the cancel
        // wins.
        auto got = co_await (rt::blocking(std::move(read_job)) || cancel.cancelled());
        if (got.index() == 1) co_return;
        Read r = std::move(std::get<0>(got));
        if (cancel.is_cancelled()) co_return;
        if (r.err != 0) {
            (void)co_await tx.send(std::unexpected(os_error(r.err)));
            co_return;
        }
        // Errors were handled above, so an empty piece can only mean the end of the file.
        if (r.bytes.empty()) co_return;
        sent += r.bytes.size();
        if (!co_await tx.send(dozuvurez::model::transfer::make_bytes(std::move(r.bytes)))) co_return;
        if (Clock::now() - last_report > t.report) {
            status->show_send_progress(sent, size);
            last_report = Clock::now();
        }
    }
}

rt::Task<TaskResult> send_file(Peer peer, Identity identity, rt::CancellationToken cancel, StatusHandle status,
                               OutgoingSlot slot, std::filesystem::path path) {
    const Timings t = timings();
    // Refused before the file is opened or the peer contacted.
    if (peer.https == 0)
        co_return std::unexpected(Error("Enable encryption in DozuvUrez on the other device, then refresh."));

    struct Opened {
        std::shared_ptr<OpenFile> file;
        std::uint64_t size = 0;
        int err = 0;
    };
    auto open_job = [path] {
        Opened o;
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            o.err = errno;
            return o;
        }
        // OpenFile takes over the descriptor before fstat, so it is also closed when fstat fails.
        o.file = std::make_shared<OpenFile>(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            o.err = errno;
            return o;
        }
        // Read from the open descriptor, not the path, so it belongs to the very file the pump
        // reads. It serves as the offered size, the body's length and the total for progress.
        o.size = static_cast<std::uint64_t>(st.st_size);
        return o;
    };
    Opened opened = co_await rt::blocking(std::move(open_job));
    if (opened.err != 0) co_return std::unexpected(os_error(opened.err));
    if (!path.has_filename()) co_return std::unexpected(Error("File has no name"));
    const std::string name = orvell_platform::text::lossy_utf8(path.filename().native());

    const std::string file_id = dozuvurez::util::random_uuid();
    dozuvurez::model::PrepareUploadRequestDtoV2 offer;
    offer.info = register_info(identity).dto();
    // The same id is the map key and the DTO's own id; the receiver's token for the upload is
    // looked up under it later.
    offer.files[file_id] = dozuvurez::model::FileDto{
        file_id, name, opened.size, "application/octet-stream", std::nullopt, std::nullopt, std::nullopt};

    auto client = hc::build_client(identity.private_key, identity.certificate, peer.fingerprint, std::nullopt);
    if (!client) co_return std::unexpected(Error(client.error().chain()));

    using rt::operator||;
    auto prepared = co_await (
        hc::v2::prepare_upload(offer, peer.address, std::nullopt, std::nullopt, *client, cancel, peer.port, true) ||
        rt::sleep(t.prepare));
    // The answer has three layers: index 1 means the time bound passed, an error means the request
    // failed, and an empty value means the receiver did not accept.
    if (prepared.index() == 1)
        co_return std::unexpected(Error("The other device did not answer. Try again when it is ready."));
    auto answer = std::move(std::get<0>(prepared));
    if (!answer) co_return std::unexpected(Error(answer.error().chain()));
    if (!*answer) co_return std::unexpected(Error("The receiver did not accept this file"));
    const auto session = (*answer)->session_id;
    // The session id exists only from here on, so the slot is filled now, before the upload
    // starts.
    slot->set(peer.address, session);
    auto token = (*answer)->files.find(file_id);
    if (token == (*answer)->files.end()) co_return std::unexpected(Error("The receiver skipped this file"));

    status->show_sending(peer.alias, name);
    // Two pieces of 65536 bytes may wait here, 131072 bytes in all, so a large file is not read
    // into memory ahead of a slow receiver.
    auto [tx, rx] = rt::channel<UploadChunk>(2);
    auto ex = co_await rt::asio::this_coro::executor;
    auto pump = rt::spawn(ex, pump_file(opened.file, std::move(tx), cancel, status, opened.size));
    auto body = hc::Body::stream(std::make_unique<hc::ChannelBody>(std::move(rx)), opened.size);
    auto uploaded = co_await (hc::v2::upload(std::nullopt, *client, peer.address, session, file_id, token->second,
                                             cancel, std::move(body), peer.port, true) ||
                              rt::sleep(t.upload));
    // Needed whichever side of the wait ended first: after a timeout or an error the pump may
    // still be reading or waiting to send. The join makes sure it has ended before this coroutine
    // goes on.
    pump.abort();
    co_await pump.join();
    // Index 0 only says that the upload ended before the bound; its own result must be good as
    // well.
    if (uploaded.index() == 0 && std::get<0>(uploaded))
        co_return fmt::format("Sent {} to {}", orvell_platform::text::reveal_hidden(name),
                              orvell_platform::text::reveal_hidden(peer.alias));

    // Whatever the receiver answers, or if it stays silent, the send is over.
    (void)co_await (hc::v2::cancel(peer.address, session, *client, peer.port, true) || rt::sleep(t.cancel));
    // The upload's result from before the cancel request picks the error text; the receiver's
    // reply to the cancel has no part in it.
    if (uploaded.index() == 1) co_return std::unexpected(Error("Transfer timed out"));
    co_return std::unexpected(Error(std::get<0>(uploaded).error().chain()));
}

}  // namespace velmar_dozuvurez::network
