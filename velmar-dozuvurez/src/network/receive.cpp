/*
 * Moves one upload from a channel of byte pieces into a named Inbox file, with helpers for free
 * space, naming and clean-up. receive_file() does the transfer in an inner coroutine, so that each
 * of its early exits comes back to one closing section that closes the descriptor, reports the
 * outcome and deletes what was not placed. The file jobs run on the blocking pool and share one
 * TempFile, whose placed flag tells whether its path still has to be deleted.
 */
#include "network/receive.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <limits>
#include <memory>

#include "dozuvurez/util/blocking.h"
#include "dozuvurez/util/bytes.h"
#include "game/name_rule.h"
#include "network/timings.h"
#include "orvell_platform/error.h"
#include "orvell_platform/text.h"
#include "orvell_platform/visible.h"
#include "orvell_platform_linux/log.h"

namespace velmar_dozuvurez::network {

namespace rt = dozuvurez::rt;
using dozuvurez::Error;
using Clock = std::chrono::steady_clock;

namespace {

Error os_error(int e) { return Error(orvell_platform::os_error_text(e)); }

// The temporary file of one upload. Blocking jobs on the pool hold it too,
// so the descriptor and the file go only when the last holder is done: an
// upload stopped from outside (aborted, or dropped at shutdown) still
// removes its partial data.
struct TempFile {
    std::filesystem::path path;
    int fd = -1;
    // True once the path must no longer be deleted: the file was renamed, was not created by this
    // upload, or has already been removed.
    bool placed = false;
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!placed) remove_temp_file(path);
    }
};

// What one look at the body channel found. Silent on the first look leads to a wait; Silent again
// after that wait means the time bound passed.
enum class Next { Piece, End, Cancelled, Silent };

}  // namespace

dozuvurez::Result<Space> available_space(const std::filesystem::path& path) {
    struct statvfs st {};
    // c_str() ends at the first NUL, so without this check statvfs would measure a different,
    // shorter path.
    if (path.native().find('\0') != std::string::npos) return std::unexpected(os_error(EINVAL));
    if (::statvfs(path.c_str(), &st) != 0) return std::unexpected(os_error(errno));
    Space s;
    // f_bavail counts blocks of the fragment size.
    s.block = static_cast<std::uint64_t>(st.f_frsize);
    // A product beyond 64 bits becomes the largest value; wrapped around, a huge file system would
    // look almost full.
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(st.f_bavail), s.block, &s.bytes))
        s.bytes = std::numeric_limits<std::uint64_t>::max();
    return s;
}

std::uint64_t room_needed(const dozuvurez::model::IdMap<dozuvurez::model::FileDto>& files, std::uint64_t block) {
    constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t total = 0;
    for (const auto& [id, f] : files) {
        std::uint64_t one = f.size;
        if (block > 0) {
            // With 32768-byte blocks, a 40000-byte file counts 1 full block, 1 for the remainder
            // and 1 extra: 3 blocks, or 98304 bytes. An empty file still counts one block.
            const std::uint64_t blocks = f.size / block + (f.size % block != 0 ? 1 : 0) + 1;
            if (__builtin_mul_overflow(blocks, block, &one)) return kAll;
        }
        if (__builtin_add_overflow(total, one, &total)) return kAll;
    }
    return total;
}

void remove_temp_file(const std::filesystem::path& path) { (void)::unlink(path.c_str()); }

dozuvurez::Result<std::filesystem::path> place_received_file(const std::filesystem::path& temp,
                                                             const std::filesystem::path& inbox,
                                                             std::string_view name) {
    // Checked before any path is built from the name; a refused name leaves the temporary file
    // where it was, for the caller to remove.
    if (!is_ordinary_file_name(name))
        return dozuvurez::fail("Unsupported file name. Send individual files with ordinary names.");
    const std::filesystem::path offered{std::string(name)};
    const std::string stem = orvell_platform::text::lossy_utf8(offered.stem().native());
    std::string ext = orvell_platform::text::lossy_utf8(offered.extension().native());
    // extension() includes its dot, which the format string below adds again. "a.tar.gz" has the
    // stem "a.tar" and the extension "gz", so its first variant is "a.tar (1).gz".
    if (!ext.empty()) ext.erase(0, 1);
    for (int i = 0; i < 10000; ++i) {
        std::string candidate = i == 0                    ? std::string(name)
                                : offered.has_extension() ? fmt::format("{} ({}).{}", stem, i, ext)
                                                          : fmt::format("{} ({})", stem, i);
        auto dest = inbox / candidate;
        // RENAME_NOREPLACE makes the test for an existing file and the rename one step, so a file
        // that appears in between is not overwritten. Only EEXIST moves on to the next number;
        // other errors end the search.
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0) {
            // The new name is only durable once the folder is: without this a
            // power cut can lose a file the screen reported saved. FAT may
            // refuse a folder's sync (EINVAL); its rename is then all we have.
            int dir = ::open(inbox.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // errno is saved here because the close below may change it.
            int err = dir < 0 ? errno : (::fsync(dir) != 0 ? errno : 0);
            if (dir >= 0) ::close(dir);
            if (err != 0 && err != EINVAL) return std::unexpected(os_error(err));
            return dest;
        }
        if (errno != EEXIST) return std::unexpected(os_error(errno));
    }
    return dozuvurez::fail("Too many files with this name.");
}

// Call this only while no receive_file() works in the same inbox: a running upload's file has the
// same prefix and would be unlinked too, and its later rename would fail. A folder that cannot be
// opened counts as 0 removed.
std::size_t remove_leftover_uploads(const std::filesystem::path& inbox) {
    int dfd = ::open(inbox.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return 0;
    // On success the stream owns dfd and closedir() closes it, while fstatat and unlinkat may
    // still use it. Only a failed fdopendir leaves it to be closed by hand.
    DIR* d = ::fdopendir(dfd);
    if (d == nullptr) {
        ::close(dfd);
        return 0;
    }
    std::size_t removed = 0;
    while (dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (!n.starts_with(kUploadPrefix)) continue;
        struct stat st {};
        // A symbolic link is examined itself, not its target, so links and folders that bear the
        // prefix are skipped.
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlinkat(dfd, e->d_name, 0) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

// The parameters are taken by value because the coroutine's frame must own them across
// suspensions. body_of may capture them by reference, since this frame waits for it to end.
rt::Task<TaskResult> receive_file(dozuvurez::model::FileDto file, std::filesystem::path inbox,
                                  rt::Receiver<BodyChunk> body,
                                  rt::OneshotSender<dozuvurez::http::server::Outcome> done,
                                  rt::CancellationToken cancel, StatusHandle status, bool last_try) {
    const Timings t = timings();
    auto temp = std::make_shared<TempFile>();
    temp->path = inbox / fmt::format("{}{}", kUploadPrefix, dozuvurez::util::random_uuid());

    auto body_of = [&]() -> rt::Task<TaskResult> {
        auto open_job = [temp] {
            // The job stores the descriptor in TempFile itself, so it still gets closed if the
            // waiting coroutine is dropped meanwhile.
            temp->fd = ::open(temp->path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            return temp->fd < 0 ? errno : 0;
        };
        // A failed exclusive create names an existing file: it is not ours.
        if (int e = co_await rt::blocking(std::move(open_job)); e != 0) {
            temp->placed = true;
            co_return std::unexpected(os_error(e));
        }
        std::uint64_t received = 0;
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(nullptr, &EVP_MD_CTX_free);
        // Without an offered hash, digest stays null and both the updates and the final comparison
        // are skipped.
        if (file.sha256) {
            digest.reset(EVP_MD_CTX_new());
            EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
        }
        auto last_report = Clock::now();
        for (;;) {
            // When a piece and the cancel are both there, either may be seen
            // first, so neither can starve the other.
            BodyChunk piece;
            // With a piece and a cancel both waiting, a true draw gives Cancelled and a false one
            // takes the piece. try_recv() comes before finished(), so a piece that is still
            // available is taken before the end is reported.
            auto poll = [&] {
                const bool cancel_first = rt::random_bit();
                if (cancel_first && cancel.is_cancelled()) return Next::Cancelled;
                if (auto p = body.try_recv()) {
                    piece = std::move(*p);
                    return Next::Piece;
                }
                if (body.finished()) return Next::End;
                return cancel.is_cancelled() ? Next::Cancelled : Next::Silent;
            };
            Next next = poll();
            if (next == Next::Silent) {
                using rt::operator||;
                // Nothing is taken by this wait; after it either something is
                // there or the bound passed.
                (void)co_await (body.readable() || cancel.cancelled() || rt::sleep(t.body_piece));
                // Looking again, instead of asking which wait ended first, keeps all decisions in
                // poll. The bound starts afresh with each wait, so it limits the gap between
                // pieces, not the length of the transfer.
                next = poll();
            }
            if (next == Next::Cancelled) co_return std::unexpected(Error("Cancelled"));
            if (next == Next::Silent) co_return std::unexpected(Error("The connection stopped responding"));
            if (next == Next::End) break;
            const std::string& bytes = *piece;
            std::uint64_t total = 0;
            if (__builtin_add_overflow(received, bytes.size(), &total))
                co_return std::unexpected(Error("File size overflow"));
            // Tested before hashing and writing, so the file cannot outgrow its offer: with 100
            // bytes offered and 90 received, a piece of 20 makes 110 and none of it is written.
            if (total > file.size) co_return std::unexpected(Error("The sender sent more data than expected"));
            if (digest) EVP_DigestUpdate(digest.get(), bytes.data(), bytes.size());
            // The job holds its own temp and piece, so the descriptor and the bytes outlast a
            // coroutine dropped during the write.
            auto write_job = [temp, piece] { return dozuvurez::util::write_all(temp->fd, *piece); };
            if (int e = co_await rt::blocking(std::move(write_job)); e != 0) co_return std::unexpected(os_error(e));
            received = total;
            if (Clock::now() - last_report > t.report) {
                status->show_receive_progress(received, file.size, file.file_name);
                last_report = Clock::now();
            }
        }
        // Excess data was refused in the loop, so this catches a short body. An offered size of 0
        // passes without any piece.
        if (received != file.size) co_return std::unexpected(Error("The transfer ended before the whole file arrived"));
        if (digest) {
            unsigned char d[EVP_MAX_MD_SIZE];
            unsigned n = 0;
            EVP_DigestFinal_ex(digest.get(), d, &n);
            // Compared before the sync and the rename, so a file with a wrong hash never gets its
            // final name.
            if (!dozuvurez::util::same_digest(*file.sha256, dozuvurez::util::hex_lower(d, n)))
                co_return std::unexpected(Error(std::string(last_try ? kChecksumMismatch : kMayBeSentAgain)));
        }
        auto sync_job = [temp] {
            int e = ::fsync(temp->fd) != 0 ? errno : 0;
            ::close(temp->fd);
            // Marks the descriptor as closed; a second close could hit an unrelated file that was
            // given the same number.
            temp->fd = -1;
            return e;
        };
        if (int e = co_await rt::blocking(std::move(sync_job)); e != 0) co_return std::unexpected(os_error(e));
        // The last look at the cancel: once the rename job starts, a later cancel no longer
        // changes the result.
        if (cancel.is_cancelled()) co_return std::unexpected(Error("Cancelled"));
        auto place_job = [temp, inbox, name = file.file_name]() -> dozuvurez::Result<std::filesystem::path> {
            auto placed = place_received_file(temp->path, inbox, name);
            // Set within the job, so the rename is recorded even if nobody waits for its result
            // any more.
            if (placed) temp->placed = true;
            return placed;
        };
        auto placed = co_await rt::blocking(std::move(place_job));
        if (!placed) co_return std::unexpected(placed.error());
        // The file keeps the name as offered; the notice shows what it hides.
        co_return fmt::format("Saved {} in Books / Inbox",
                              orvell_platform::text::reveal_hidden(placed->filename().native()));
    };

    TaskResult result = co_await body_of();
    // Needed for the error exits that leave the descriptor open; after a completed sync it is
    // already -1 and nothing happens.
    auto close_job = [temp] {
        if (temp->fd >= 0) ::close(temp->fd);
        temp->fd = -1;
    };
    co_await rt::blocking(std::move(close_job));
    // Sent only after body_of has ended, so success is not reported before the file has its final
    // name.
    done.send(result ? dozuvurez::http::server::Outcome::success()
                     : dozuvurez::http::server::Outcome::failure(result.error().chain()));
    if (!temp->placed) {
        remove_temp_file(temp->path);
        // Keeps TempFile's destructor from unlinking the same path a second time.
        temp->placed = true;
    }
    co_return result;
}

}  // namespace velmar_dozuvurez::network
