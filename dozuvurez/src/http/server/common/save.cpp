/*
 * Receives an upload and stores it as a file or passes it to another consumer. receive_body reads
 * the request body, hashes it where a digest was offered and sends the pieces into a channel; for
 * a file target the other end is write_file, run as a task of its own by spawn_writer. Dropping
 * the sender marks the end of the data, and the outcome comes back through a oneshot. The sender
 * must therefore be gone before the outcome is awaited, or both sides would wait for each other.
 */
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "../internal.h"
#include "dozuvurez/util/blocking.h"
#include "dozuvurez/util/bytes.h"
#include "dozuvurez/util/log.h"
#include "orvell_platform/error.h"
#include "orvell_platform/files.h"

namespace dozuvurez::http::server::common::save {

namespace {

constexpr std::string_view kTarget = "dozuvurez::http::server::common::save";
constexpr std::size_t kBuffer = 524288;
// Counted in pieces, not bytes: a producer quicker than the disk is held back once this many are
// queued.
constexpr std::size_t kQueue = 16;

std::string os_error(int e) { return orvell_platform::os_error_text(e); }

// UTIME_OMIT tells futimens to leave that one time as it is, so a sender may offer just one of the
// two.
timespec to_timespec(const std::optional<model::transfer::FileTime>& t) {
    timespec ts{};
    if (!t) {
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    ts.tv_sec = static_cast<time_t>(t->seconds);
    ts.tv_nsec = static_cast<long>(t->nanos);
    return ts;
}

}  // namespace

rt::Task<Outcome> write_file(std::string path, SaveDetails details, std::optional<rt::Sender<std::uint64_t>> progress,
                             rt::Receiver<model::transfer::Bytes>& chunks) {
    // The bytes go to a hidden temporary of this upload's own beside the
    // path and reach the path by a rename once they are all there, synced
    // and as offered: a stopped, short or wrong upload leaves no part of a
    // file under the name, and a second upload to the same name at the same
    // moment never writes into this one's. The rename replaces a link at
    // the path rather than writing through it.
    using orvell_platform::files::StagedFile;
    struct Opened {
        std::shared_ptr<StagedFile> file;
        std::string err;
    };
    auto job1 = [&path] {
        const std::filesystem::path target(path);
        orvell_platform::files::WriteOptions options;
        // The temporary sits in the target's own directory because a rename does not work across
        // file systems. For "a.txt" the name asked for is ".a.txt.part".
        options.temp_path = target.parent_path() / ("." + target.filename().string() + ".part");
        auto staged = StagedFile::open(target, options);
        if (!staged)
            return Opened{nullptr,
                          staged.error().os_code != 0 ? os_error(staged.error().os_code) : staged.error().message};
        return Opened{std::make_shared<StagedFile>(std::move(*staged)), {}};
    };
    Opened f = co_await rt::blocking(std::move(job1));
    if (!f.file) co_return Outcome::failure("Failed to create " + path + ": " + f.err);
    const int fd = f.file->fd();

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(nullptr, &EVP_MD_CTX_free);
    if (details.sha256) {
        digest.reset(EVP_MD_CTX_new());
        EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
    }
    auto buffer = std::make_shared<std::string>();
    buffer->reserve(kBuffer);
    std::uint64_t total = 0;
    while (auto chunk = co_await chunks.recv()) {
        total += (*chunk)->size();
        // Checked before the piece is buffered, so an upload that runs over is refused at once and
        // its excess is not written.
        if (total > details.size)
            co_return Outcome::failure("Expected " + std::to_string(details.size) + " bytes, received at least " +
                                       std::to_string(total));
        if (digest) EVP_DigestUpdate(digest.get(), (*chunk)->data(), (*chunk)->size());
        buffer->append(**chunk);
        // The piece is appended first, so a write can be larger than kBuffer: 524000 bytes held
        // plus a piece of 1000 go out as 525000 in one call.
        if (buffer->size() >= kBuffer) {
            // The job shares ownership of the file and the buffer, which keeps the descriptor open
            // and the bytes in place for as long as the job exists.
            auto job2 = [fd, file = f.file, buffer] { return util::write_all(fd, *buffer); };
            int err = co_await rt::blocking(std::move(job2));
            if (err != 0) co_return Outcome::failure("Failed to write file: " + os_error(err));
            buffer->clear();
        }
        // The result is dropped: a progress report that cannot be delivered must not stop the
        // upload. The total counts bytes received, some of which may still be in the buffer.
        if (progress) (void)progress->try_send(total);
    }
    // Writes what stayed below kBuffer; an upload smaller than that is written here in full.
    auto job3 = [fd, file = f.file, buffer] { return util::write_all(fd, *buffer); };
    int err = co_await rt::blocking(std::move(job3));
    if (err != 0) co_return Outcome::failure("Failed to flush file: " + os_error(err));
    // An upload cut off by its sender ends the loop like a finished one, so this comparison is
    // what tells them apart before the commit.
    if (total != details.size)
        co_return Outcome::failure("Expected " + std::to_string(details.size) + " bytes, received " +
                                   std::to_string(total));
    if (digest) {
        unsigned char d[32];
        unsigned n = 0;
        EVP_DigestFinal_ex(digest.get(), d, &n);
        // Returning here skips the commit, so a file with the wrong digest does not reach its
        // name.
        if (!util::same_digest(*details.sha256, util::hex_lower(d, n))) co_return Outcome::failure("Checksum mismatch");
    }
    struct Finish {
        int times_err = 0;
        std::string save_err;
    };
    auto job4 = [file = f.file, &details] {
        Finish r;
        if (details.modified || details.accessed) {
            // futimens takes the access time first and the modification time second. The times are
            // set through the descriptor before the commit, so the file appears under its name
            // already carrying them.
            timespec ts[2] = {to_timespec(details.accessed), to_timespec(details.modified)};
            if (::futimens(file->fd(), ts) != 0) r.times_err = errno;
        }
        // The bytes are on the card, under their name, before anyone is
        // told they are saved.
        if (auto placed = file->commit(); !placed)
            r.save_err = placed.error().os_code != 0 ? os_error(placed.error().os_code) : placed.error().message;
        return r;
    };
    Finish fin = co_await rt::blocking(std::move(job4));
    // Times that could not be set are just logged; the upload fails on a commit error alone.
    if (fin.times_err != 0) log::warn(kTarget, "Could not set file timestamps: {}", os_error(fin.times_err));
    if (!fin.save_err.empty()) co_return Outcome::failure("Failed to save " + path + ": " + fin.save_err);
    co_return Outcome::success();
}

// Starts write_file as a task and returns the two ends the producer needs: the sender for the
// pieces and the receiver for the outcome. The coroutine takes its values as parameters, not
// captures, because the lambda object is gone once the spawning expression ends, while parameters
// live in the coroutine's frame.
std::pair<rt::Sender<model::transfer::Bytes>, rt::OneshotReceiver<Outcome>> spawn_writer(
    const rt::Executor& ex, std::string path, SaveDetails details, std::optional<rt::Sender<std::uint64_t>> progress) {
    auto [tx, rx] = rt::channel<model::transfer::Bytes>(kQueue);
    auto [done_tx, done_rx] = rt::oneshot<Outcome>();
    rt::spawn(ex,
              [](std::string path, SaveDetails details, std::optional<rt::Sender<std::uint64_t>> progress,
                 rt::Receiver<model::transfer::Bytes> rx, rt::OneshotSender<Outcome> done) -> rt::Task<void> {
                  // After an early failure the receiver is destroyed before the outcome is sent,
                  // so a producer still sending learns that nobody reads any more.
                  Outcome o = co_await write_file(std::move(path), std::move(details), std::move(progress), rx);
                  { auto closed = std::move(rx); }
                  done.send(std::move(o));
              }(std::move(path), std::move(details), std::move(progress), std::move(rx), std::move(done_tx)));
    return {std::move(tx), std::move(done_rx)};
}

// Returns a code and a message: 0 for success, 1 for a failed or aborted upload, 2 for a digest
// that does not match. A file target also gets the outcome through its own done channel.
rt::Task<std::pair<int, std::string>> receive_body(BodyReader& body, UploadTarget target, SaveDetails details) {
    auto ex = co_await boost::asio::this_coro::executor;
    rt::Sender<model::transfer::Bytes> chunks;
    rt::OneshotReceiver<Outcome> outcome;
    std::optional<rt::OneshotSender<Outcome>> done;
    const bool file = std::holds_alternative<FileTarget>(target);
    if (file) {
        auto& ft = std::get<FileTarget>(target);
        // The writer gets a copy of the details and checks size and digest itself, since it has to
        // decide before the commit. The digest computed below serves to choose the code in the
        // answer.
        auto [tx, rx] = spawn_writer(ex, ft.path, details, std::move(ft.progress));
        chunks = std::move(tx);
        outcome = std::move(rx);
        done = std::move(ft.done);
    } else {
        auto& st = std::get<StreamTarget>(target);
        chunks = std::move(st.chunks);
        outcome = std::move(st.result);
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(nullptr, &EVP_MD_CTX_free);
    if (details.sha256) {
        digest.reset(EVP_MD_CTX_new());
        EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
    }
    bool aborted = false;
    std::uint64_t total = 0;
    for (;;) {
        auto piece = co_await body.next();
        if (!piece) break;
        if (!*piece) {
            log::warn(kTarget, "Error reading upload body of file: {}", piece->error().chain());
            aborted = true;
            break;
        }
        std::string bytes = std::move(**piece);
        if (bytes.empty()) continue;
        if (digest) EVP_DigestUpdate(digest.get(), bytes.data(), bytes.size());
        total += bytes.size();
        // A failed send means the consumer has stopped reading, for instance the writer after a
        // disk error.
        if (!co_await chunks.send(model::transfer::make_bytes(std::move(bytes)))) {
            aborted = true;
            break;
        }
        // Nothing past the offered size is read: the consumer has what it
        // needs to refuse, and the connection closes after the answer.
        if (total > details.size) {
            aborted = true;
            break;
        }
    }
    { auto end_of_data = std::move(chunks); }

    std::pair<int, std::string> result;
    if (aborted) {
        result = {1, "Upload aborted"};
        // The writer's message says more than the general one. If 40 of 100 bytes came before the
        // body broke off, the sender's end makes the writer finish with "Expected 100 bytes,
        // received 40". A stream consumer is not waited for here.
        if (file) {
            auto o = co_await outcome.recv();
            if (o && !o->ok) result.second = o->message;
        }
    } else {
        auto o = co_await outcome.recv();
        // The whole body came: whether it is what was offered is known
        // whatever the consumer made of it. A consumer that checks the
        // digest itself (and so fails a wrong file rather than keep it)
        // still leaves the sender its retries of a mismatch.
        std::optional<std::string> mismatch;
        if (o && digest) {
            unsigned char d[32];
            unsigned n = 0;
            EVP_DigestFinal_ex(digest.get(), d, &n);
            std::string computed = util::hex_lower(d, n);
            if (!util::same_digest(*details.sha256, computed)) mismatch = computed;
        }
        // The consumer went away without giving an outcome, so nothing is known about the data and
        // the upload counts as aborted.
        if (!o) {
            result = {1, "Upload aborted"};
        } else if (!o->ok && !mismatch) {
            log::warn(kTarget, "Failed to process file: {}", o->message);
            // Reached when the digest matched or none was offered, so the fault lies with the
            // consumer and its message is passed on.
            result = {1, o->message};
        } else if (mismatch) {
            if (!o->ok) log::warn(kTarget, "Failed to process file: {}", o->message);
            log::warn(kTarget, "Checksum mismatch: expected {}, got {}", *details.sha256, *mismatch);
            result = {2, "Checksum mismatch"};
        } else {
            result = {0, ""};
        }
    }
    // The receiver of done sees success or a message; the difference between codes 1 and 2 stays
    // with the returned pair.
    if (done) done->send(result.first == 0 ? Outcome::success() : Outcome::failure(result.second));
    co_return result;
}

}  // namespace dozuvurez::http::server::common::save
