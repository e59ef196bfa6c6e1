// The file side of SEND_BOOK, DELETE_BOOK and GET_BOOK_FILE_SEGMENT.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "lib.h"
#include "library.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/text.h"

namespace velmar_ravidura::library {

namespace fs = std::filesystem;
using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::fail_errno;
using orvell_platform::Result;
using orvell_platform::Status;
using orvell_platform::UniqueFd;

namespace {

std::vector<std::string_view> parts_of(std::string_view lpath) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t slash = lpath.find('/', pos);
        parts.push_back(lpath.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos));
        if (slash == std::string_view::npos) break;
        pos = slash + 1;
    }
    return parts;
}

// The folder of a safe lpath, opened one part at a time below the books root
// without following a link anywhere, and the file's name in it.
struct Place {
    UniqueFd dir;
    std::string name;
    fs::path folder;
    fs::path file;
};

struct PlaceError {
    fs::path folder;  // the folder that could not be made or opened
    Error error;
};

std::expected<Place, PlaceError> open_place(const fs::path& root, std::string_view lpath, bool create) {
    const auto parts = parts_of(lpath);
    Place p;
    p.folder = root;
    p.dir.reset(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!p.dir) return std::unexpected(PlaceError{root, Error::from_errno(errno)});
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string part(parts[i]);
        p.folder /= part;
        if (create && ::mkdirat(p.dir.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
            return std::unexpected(PlaceError{p.folder, Error::from_errno(errno)});
        UniqueFd next(::openat(p.dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return std::unexpected(PlaceError{p.folder, Error::from_errno(errno)});
        p.dir = std::move(next);
    }
    p.name = std::string(parts.back());
    p.file = p.folder / p.name;
    return p;
}

// The list is kept by lpath: a book is found without a look at the others.
std::optional<BookEntry> listed(CalibreSession& s, std::string_view lpath) { return offered(s).find(lpath); }

std::string q(std::string_view s) { return orvell_platform::text::quoted(s); }

Status refuse(CalibreSession& s, const std::string& message) {
    return proto::send(s.connection, CalibreOpcode::ERROR, {{"message", message}});
}

// A name for the book while its bytes arrive, in the book's own folder:
// hidden (so neither the walk nor calibre sees it) and marked as the
// daemon's own, so that the sweep at the start can never take a person's
// file for one (a "Dune.sequel.part" is somebody's). Made with O_EXCL so
// that it never takes over a file.
constexpr std::string_view kTemporaryPrefix = ".velmar-calibred-incoming.";
constexpr std::size_t kTemporaryRandom = 12;

Result<std::pair<UniqueFd, std::string>> make_temporary(int dir) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    int last = EEXIST;
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[kTemporaryRandom];
        if (::getrandom(random, sizeof random, 0) != sizeof random) return fail_errno(errno);
        std::string temp(kTemporaryPrefix);
        for (unsigned char r : random) temp += kChars[r % 36];
        UniqueFd fd(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd) return std::pair{std::move(fd), temp};
        last = errno;
        if (last != EEXIST) break;
    }
    return fail_errno(last);
}

}  // namespace

bool is_temporary_name(std::string_view name) {
    if (!name.starts_with(kTemporaryPrefix) || name.size() != kTemporaryPrefix.size() + kTemporaryRandom) return false;
    const std::string_view random = name.substr(kTemporaryPrefix.size());
    return std::all_of(random.begin(), random.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

namespace {

Status write_file(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

std::size_t sweep_temporaries(const fs::path& books) {
    // Only where a book may be received: every folder below the root but
    // hidden ones and the system folder, never through a link.
    std::size_t removed = 0;
    std::vector<UniqueFd> stack;
    stack.emplace_back(::open(books.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (!stack.empty()) {
        UniqueFd folder = std::move(stack.back());
        stack.pop_back();
        if (!folder) continue;
        DIR* dir = ::fdopendir(::dup(folder.get()));
        if (!dir) continue;
        std::vector<std::string> stale;
        while (dirent* e = ::readdir(dir)) {
            const std::string_view name = e->d_name;
            const bool ours = is_temporary_name(name);
            if ((name.starts_with('.') && !ours) || name == SYSTEM_FOLDER) continue;
            struct stat st {};
            if (::fstatat(folder.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                if (ours) continue;
                stack.emplace_back(::openat(folder.get(), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            } else if (S_ISREG(st.st_mode) && ours) {
                stale.emplace_back(name);
            }
        }
        ::closedir(dir);
        for (const std::string& name : stale) {
            if (::unlinkat(folder.get(), name.c_str(), 0) == 0) ++removed;
        }
    }
    return removed;
}

void sweep_and_say(const fs::path& books) {
    calibre_store::remove_temporaries(books);
    if (const std::size_t n = sweep_temporaries(books); n > 0)
        say("removed " + std::to_string(n) + " unfinished book file(s) that a stopped transfer left in " +
            books.string());
}

bool is_safe_lpath(std::string_view lpath) {
    if (lpath.empty() || lpath.size() > 1024 || lpath.starts_with('/')) return false;
    if (lpath.find('\\') != std::string_view::npos || lpath.find('\0') != std::string_view::npos) return false;
    for (std::string_view part : parts_of(lpath)) {
        // A part beginning with "." is a hidden file or folder (or "." and
        // ".."): never a book, and nothing calibre has any business in.
        if (part.empty() || part.starts_with('.') || part == SYSTEM_FOLDER) return false;
    }
    return true;
}

std::optional<fs::path> path_of(const fs::path& root, std::string_view lpath) {
    if (!is_safe_lpath(lpath)) return std::nullopt;
    fs::path p = root;
    for (std::string_view part : parts_of(lpath)) p /= std::string(part);
    return p;
}

bool is_storable_lpath(std::string_view lpath) {
    if (!is_safe_lpath(lpath)) return false;
    const auto ext = lower_extension(parts_of(lpath).back());
    return ext && std::find(ACCEPTED_EXTENSIONS.begin(), ACCEPTED_EXTENSIONS.end(), *ext) != ACCEPTED_EXTENSIONS.end();
}

Status receive_book(CalibreSession& s, const nlohmann::json& args) {
    std::string lpath = proto::text_arg(args, "lpath");
    const std::string asked_lpath = lpath;
    const std::uint64_t length = proto::unsigned_arg(args, "length").value_or(0);
    const std::int64_t this_book = proto::int_arg(args, "thisBook").value_or(0);
    const std::int64_t total_books = proto::int_arg(args, "totalBooks").value_or(1);

    if (!is_storable_lpath(lpath)) {
        say("calibre offered a book at " + q(lpath) + ", which is not a place on this device");
        return refuse(s, lpath + " is not a name this device can store a book under");
    }
    // What calibre knows the book by, kept with the book as it lands.
    std::optional<calibre_store::KeptBook> metadata;
    if (const auto m = args.is_object() ? args.find("metadata") : args.end(); m != args.end()) {
        if (auto k = calibre_store::from_calibre(*m))
            metadata = std::move(*k);
        else
            say("the metadata calibre sent with " + q(lpath) + " is not kept: " + k.error().message);
    }
    // The book and its record must both fit. Written so that no length
    // calibre names can wrap the sum around.
    const std::uint64_t free = measure_space(s.config.books).free;
    const std::uint64_t record = metadata ? calibre_store::room_for(*metadata) : 0;
    if (length > free || free - length < ROOM_MARGIN_BYTES + record) {
        say("there is no room for " + q(lpath) + " (" + std::to_string(length) + " bytes" +
            (metadata ? ", " + std::to_string(record) + " for its metadata" : std::string()) + ", " +
            std::to_string(free) + " free)");
        return refuse(s, "There is no room on this device for " + lpath + ".");
    }
    // The same calibre book sent again (its title changed, so calibre's
    // name for the file did too) replaces the file it sent before, which
    // keeps its name and the reader's state of it, rather than lying
    // beside it as a second copy.
    const auto here = listed(s, lpath);
    if (metadata && !(here && here->kept && here->kept->uuid == metadata->uuid)) {
        if (auto earlier = s.store.same_book(metadata->uuid, lpath)) {
            const auto book = listed(s, *earlier);
            if (book && book->kept && book->kept->uuid == metadata->uuid) {
                say("calibre sent " + q(metadata->title) + " again: it replaces " + q(*earlier) +
                    " rather than lie beside it as " + q(lpath));
                lpath = *earlier;
            }
        }
    }
    auto place = open_place(s.config.books, lpath, true);
    if (!place) {
        say("cannot make " + place.error().folder.string() + ": " + place.error().error.message);
        return refuse(s, lpath + " could not be written.");
    }
    // Only the book this device offered under that name may be replaced;
    // anything else there (a file of another kind, a link, a folder, a book
    // that arrived since the list was made) stays.
    const bool replace = listed(s, lpath).has_value();
    struct stat st {};
    if (::fstatat(place->dir.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (!replace || !S_ISREG(st.st_mode))) {
        say("calibre offered a book at " + q(lpath) + ", where this device keeps something else");
        return refuse(s, "There is already something else at " + lpath + " on this device.");
    }
    auto temp = make_temporary(place->dir.get());
    if (!temp) {
        say("cannot write a temporary file in " + place->folder.string() + ": " + temp.error().message);
        return refuse(s, lpath + " could not be written.");
    }
    auto& [file, temp_name] = *temp;
    std::optional<std::int64_t> staged;
    auto drop_temp = [&] {
        (void)::unlinkat(place->dir.get(), temp_name.c_str(), 0);
        if (staged) s.store.drop(*staged);
    };

    // The record is on the card before calibre is told to send the book: a
    // card that cannot take it refuses the book while calibre can still
    // hear why, and a book is never kept without what calibre knows it by.
    if (metadata) {
        metadata->lpath = lpath;
        metadata->size = length;
        // The reader's state of this path, which a replaced book keeps.
        const auto before = listed(s, lpath);
        calibre_store::take_synced(*metadata, args["metadata"], s.settings.read_column, s.settings.read_date_column,
                                   before && before->is_read, before ? before->last_read : std::nullopt);
        auto kept = s.store.stage(*metadata);
        if (!kept) {
            drop_temp();
            if (kept.error().os_code == ENOSPC) return refuse(s, "There is no room on this device for " + lpath + ".");
            return refuse(s, lpath + " could not be written.");
        }
        staged = *kept;
    }

    // calibre takes the lpath of this answer as the book's.
    const nlohmann::json accepted = lpath == asked_lpath ? nlohmann::json::object() : nlohmann::json{{"lpath", lpath}};
    if (auto sent = proto::send(s.connection, CalibreOpcode::OK, accepted); !sent) {
        drop_temp();
        return sent;
    }

    std::uint64_t copied = 0;
    Status ok;
    {
        const std::size_t waiting = static_cast<std::size_t>(std::min<std::uint64_t>(length, s.receive.size()));
        if (waiting > 0) {
            ok = write_file(file.get(), std::string_view(s.receive).substr(0, waiting));
            s.receive.erase(0, waiting);
            if (ok) copied = waiting;
        }
    }
    std::vector<char> buffer(s.config.packet);
    // Progress is counted from a mark that moves once read_progress more
    // bytes (or the rest) are in; the mark may not grow older than the
    // stall limit.
    const ConnectionLimits limits = s.connection.limits();
    auto mark_time = std::chrono::steady_clock::now();
    std::uint64_t mark = copied;
    while (ok && copied < length && !STOP_REQUESTED.load()) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - copied));
        auto n = s.connection.read_some(std::span(buffer.data(), want));
        if (!n && !is_retry(n.error())) {
            ok = std::unexpected(n.error());
            continue;
        }
        if (n && *n == 0) break;
        const auto now = std::chrono::steady_clock::now();
        if (n) {
            ok = write_file(file.get(), std::string_view(buffer.data(), *n));
            if (!ok) continue;
            copied += *n;
            if (copied - mark >= std::min<std::uint64_t>(limits.read_progress, length - mark)) {
                mark = copied;
                mark_time = now;
                continue;
            }
        }
        if (now - mark_time >= limits.read_stall) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - mark_time).count();
            ok = fail(Error{ErrorKind::TimedOut,
                            copied == mark
                                ? "calibre stopped sending " + q(lpath)
                                : "calibre sent " + q(lpath) + " too slowly (" + std::to_string(copied - mark) +
                                      " bytes in " + std::to_string(seconds) + " s)",
                            ETIMEDOUT});
        }
    }
    // The bytes reach the card before the name does.
    if (ok && copied == length && ::fsync(file.get()) != 0) ok = fail_errno(errno);
    if (::close(file.release()) != 0 && ok) ok = fail_errno(errno);
    if (!ok) {
        drop_temp();
        return ok;
    }
    if (copied < length) {
        drop_temp();
        say(q(lpath) + " stopped after " + std::to_string(copied) + " of " + std::to_string(length) +
            " bytes, so nothing was kept");
        return {};
    }
    const int renamed = replace ? ::renameat(place->dir.get(), temp_name.c_str(), place->dir.get(), place->name.c_str())
                                : ::renameat2(place->dir.get(), temp_name.c_str(), place->dir.get(),
                                              place->name.c_str(), RENAME_NOREPLACE);
    if (renamed != 0) {
        const Error e = Error::from_errno(errno);
        drop_temp();
        say("cannot put " + place->file.string() + " in place: " + e.message);
        // calibre expects no answer after the bytes; only a closed
        // connection tells it that the book did not arrive.
        return fail(Error{e.kind, place->file.string() + " could not be put in place", e.os_code});
    }
    (void)::fsync(place->dir.get());
    if (staged) {
        if (auto kept = s.store.place(*staged, lpath); !kept) {
            // Never a book without its record: calibre, told by the closed
            // connection that the book did not arrive, sends it again.
            s.store.drop(*staged);
            (void)::unlinkat(place->dir.get(), place->name.c_str(), 0);
            (void)::fsync(place->dir.get());
            renew(s, lpath);
            say("the metadata of " + q(lpath) + " could not be kept, so the book was removed again");
            return fail(
                Error{kept.error().kind, lpath + " could not be kept: " + kept.error().message, kept.error().os_code});
        }
    } else {
        // Whatever was kept described the file this one replaced.
        (void)s.store.erase(lpath);
    }
    // calibre counts books from 0; the peer's number may be any integer, so
    // the one added must not overflow it.
    const std::string ordinal =
        this_book >= 0 ? std::to_string(static_cast<std::uint64_t>(this_book) + 1) : std::to_string(this_book + 1);
    // The path holds calibre's lpath, which may hold any character.
    say("took book " + ordinal + " of " + std::to_string(total_books) + ": " + q(place->file.string()) + " (" +
        std::to_string(length) + " bytes)");
    renew(s, lpath);
    return {};
}

Status remove_books(CalibreSession& s, const nlohmann::json& args) {
    if (auto sent = proto::send(s.connection, CalibreOpcode::OK, nlohmann::json::object()); !sent) return sent;
    const auto it = args.is_object() ? args.find("lpaths") : args.end();
    const nlohmann::json none = nlohmann::json::array();
    const nlohmann::json& lpaths = it != args.end() && it->is_array() ? *it : none;
    Status result;
    for (const auto& element : lpaths) {
        const std::string lpath = element.is_string() ? element.get<std::string>() : std::string();
        const auto book = listed(s, lpath);
        const std::string uuid = book ? book->uuid : std::string();
        if (!is_safe_lpath(lpath)) {
            say("calibre asked to remove " + q(lpath) + ", which is not a place on this device");
        } else if (!book) {
            // Only books this device offered are calibre's to remove.
            say("calibre asked to remove " + q(lpath) + ", which is not a book this device offered");
        } else {
            auto place = open_place(s.config.books, lpath, false);
            Error error;
            bool removed = false;
            if (!place) {
                error = place.error().error;
            } else if (::unlinkat(place->dir.get(), place->name.c_str(), 0) == 0 || errno == ENOENT) {
                removed = true;
            } else {
                error = Error::from_errno(errno);
            }
            const fs::path file = path_of(s.config.books, lpath).value_or(fs::path());
            if (removed) {
                (void)s.store.erase(lpath);
                say("removed " + file.string());
            } else {
                say("cannot remove " + file.string() + ": " + error.message);
                // An answer with the uuid would tell calibre the book is
                // gone. The rest of this request is left unanswered, so the
                // connection ends after it rather than fall out of step.
                s.finish_after_reply = true;
                result = refuse(s, lpath + " could not be removed.");
                break;
            }
        }
        if (auto sent = proto::send(s.connection, CalibreOpcode::OK, {{"uuid", uuid}}); !sent) return sent;
    }
    // One message for all the books calibre removes: the list is made anew
    // once for them.
    refresh(s);
    return result;
}

Status send_book_file(CalibreSession& s, const nlohmann::json& args) {
    const std::string lpath = proto::text_arg(args, "lpath");
    UniqueFd file;
    struct stat st {};
    std::optional<Place> place;
    if (is_safe_lpath(lpath) && listed(s, lpath).has_value()) {
        if (auto p = open_place(s.config.books, lpath, false)) {
            // Not blocking: a FIFO put in a book's place must not hang the
            // daemon; only a regular file is sent.
            file.reset(::openat(p->dir.get(), p->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (file && (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))) file.reset();
            place = std::move(*p);
        }
    }
    if (!file) {
        say("calibre asked for " + q(lpath) + ", which is not on this device");
        return proto::send(s.connection, CalibreOpcode::NOOP, nlohmann::json::object());
    }
    const std::uint64_t length = static_cast<std::uint64_t>(st.st_size);
    if (auto sent = proto::send(s.connection, CalibreOpcode::OK, {{"fileLength", length}}); !sent) return sent;
    std::vector<char> buffer(s.config.packet);
    std::uint64_t sent = 0;
    while (sent < length) {
        // Never more than announced: a file that grows meanwhile would
        // otherwise spill into the next message.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - sent));
        const ssize_t n = ::read(file.get(), buffer.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            say("cannot read " + place->file.string() + ": " + Error::from_errno(errno).message);
            break;
        }
        if (n == 0) break;
        if (auto w = s.connection.write_all(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !w) return w;
        sent += static_cast<std::uint64_t>(n);
    }
    say("sent " + std::to_string(sent) + " of " + std::to_string(length) + " bytes of " + place->file.string());
    if (sent < length) {
        // calibre waits for the announced bytes: only a reset connection
        // tells it the book is incomplete.
        s.connection.abort_on_close();
        return fail(Error{ErrorKind::UnexpectedEof, place->file.string() + " ended after " + std::to_string(sent) +
                                                        " of " + std::to_string(length) + " bytes"});
    }
    return {};
}

}  // namespace velmar_ravidura::library
