/*
 * Unpacks a signed package archive into a new directory, or reads just its manifest. The archive
 * is read once from front to back: manifest.json, then manifest.minisig, then the payload.
 * read_into checks the signature before it parses the manifest, and then holds each payload member
 * to the size, hash and mode listed there. read_package owns the target directory and removes it
 * if any step fails. peek_manifest checks no signature, so its result is only what the package
 * says of itself.
 */
#include "orvell_packages/package.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <system_error>

#include "child.h"
#include "tar.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/int128.h"
#include "orvell_formats/sha256.h"

namespace orvell_packages {
namespace fs = std::filesystem;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::fail_errno;
using orvell_platform::UniqueFd;

namespace {

constexpr std::size_t kChunk = 65536;

std::unexpected<Error> refuse(std::string message) { return fail(ErrorKind::InvalidData, std::move(message)); }

// The lead byte gives n, the number of bytes that must follow, and the first bits of cp. Text that
// ends in the middle of a character is refused; empty text passes.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            n = 1, cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            n = 2, cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            if (i + k >= s.size()) return false;
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3f);
        }
        // The smallest code point allowed for each n, which refuses overlong forms: C0 AF decodes
        // to 2F, below 80. E2 82 AC gives 2, then 82, then 20AC, and passes. The surrogate range
        // D800 to DFFF is refused as well.
        const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += n + 1;
    }
    return true;
}

// Moves on by what each write took, as a write may be short. With n = 0 it succeeds without a
// call.
Status write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return {};
}

Status write_new_file(const fs::path& path, std::string_view bytes) {
    // O_EXCL means the name must be new, so a file already there is never overwritten.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) return fail_errno(errno);
    return write_all(fd.get(), bytes.data(), bytes.size());
}

// The package file opened for reading when it is a regular file of at most
// limit bytes. The open does not wait: a named pipe in its place would
// block it until a writer came, with the worker's lock held.
Result<UniqueFd> open_package(const fs::path& file, const char* not_regular, std::uint64_t limit) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return fail_errno(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail_errno(errno);
    if (!S_ISREG(st.st_mode)) return refuse(not_regular);
    // peek_manifest passes UINT64_MAX, which no file size can exceed, so this test then never
    // refuses.
    if (static_cast<std::uint64_t>(st.st_size) > limit) return refuse("Package archive is too large");
    // O_NONBLOCK was wanted for the open alone; it is cleared so that later reads run in the
    // ordinary blocking way.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail_errno(errno);
    return fd;
}

// Removes a directory tree when dropped, unless kept.
struct RemoveOnFailure {
    fs::path dir;
    // read_package sets this on success. signature_bytes_are_trusted never does, so its scratch
    // directory goes whatever the outcome.
    bool keep = false;
    ~RemoveOnFailure() {
        if (keep) return;
        // The error is dropped on purpose: a throw from a destructor would end the program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// One payload member into place: streamed through a fixed buffer while it
// is hashed, checked against the signed entry, flushed, given its mode.
Status extract_member(tar::Reader& reader, const PayloadFile& entry, const fs::path& dest) {
    std::error_code ec;
    fs::create_directories(dest.parent_path(), ec);
    if (ec) return fail_errno(ec.value());
    // The umask still cuts 0666 here; the listed mode comes only after the contents have matched.
    UniqueFd fd(::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) return fail_errno(errno);
    std::vector<char> buf(kChunk);
    orvell_formats::sha256::Hasher hasher;
    std::uint64_t count = 0;
    for (;;) {
        auto n = reader.read(buf.data(), buf.size());
        if (!n) return std::unexpected(n.error());
        if (*n == 0) break;
        hasher.update(std::string_view(buf.data(), *n));
        count += *n;
        if (auto w = write_all(fd.get(), buf.data(), *n); !w) return w;
    }
    // The bytes are already in the file when the hash is known. A mismatch is passed up to
    // read_package, whose guard then removes the whole directory.
    if (count != entry.size || hasher.finish_hex() != entry.sha256) return refuse("Payload checksum does not match");
    if (::fsync(fd.get()) != 0) return fail_errno(errno);
    if (::fchmod(fd.get(), entry.mode) != 0) return fail_errno(errno);
    // Closed by hand so that an error from close is seen; release() prevents a second close.
    if (::close(fd.release()) != 0) return fail_errno(errno);
    return {};
}

Result<PackageManifest> read_into(int file, const fs::path& directory, const fs::path& verifier,
                                  const std::vector<fs::path>& keys) {
    tar::Reader reader(file);
    auto first = reader.next();
    if (!first) return std::unexpected(first.error());
    // A successful but empty result from next() means the archive has ended.
    if (!*first) return refuse("Missing manifest");
    auto first_name = member_path(**first);
    if (!first_name) return std::unexpected(first_name.error());
    if (*first_name != "manifest.json") return refuse("Manifest must be first");
    auto manifest_text = read_header_member(reader, **first, kManifestLimit);
    if (!manifest_text) return std::unexpected(manifest_text.error());

    auto second = reader.next();
    if (!second) return std::unexpected(second.error());
    if (!*second) return refuse("Missing signature");
    auto second_name = member_path(**second);
    if (!second_name) return std::unexpected(second_name.error());
    if (*second_name != "manifest.minisig") return refuse("Signature must be second");
    auto signature = read_header_member(reader, **second, kSignatureLimit);
    if (!signature) return std::unexpected(signature.error());

    // The verifier is a separate program that reads files, so both texts must be on disk before it
    // runs.
    if (auto w = write_new_file(directory / "manifest.json", *manifest_text); !w) return std::unexpected(w.error());
    if (auto w = write_new_file(directory / "manifest.minisig", *signature); !w) return std::unexpected(w.error());
    // The directory is ours alone (mode 0700, made just now), so the bytes
    // the verifier reads are the bytes parsed below.
    if (!signature_is_trusted(verifier, directory, keys)) return refuse("Package signature is not trusted");

    // Comes after the signature check, so the sizes, hashes and modes used from here on are signed
    // ones.
    auto manifest = parse_manifest(*manifest_text);
    if (!manifest) return std::unexpected(manifest.error());
    std::uint64_t total = 0;
    for (const auto& f : manifest->files) total += f.size;  // at most kPayloadLimit
    // Done before any payload is written, so a full disk is reported early. The reserve is asked
    // for on top of the payload.
    if (auto room = ensure_free_space(directory, total + kStorageReserve); !room) return std::unexpected(room.error());

    std::map<std::string, const PayloadFile*, std::less<>> by_name;
    // Archive names carry a prefix that manifest paths lack: "bin/x" is looked up as
    // "payload/bin/x". The map points into manifest->files, so that vector must not change while
    // the map is in use.
    for (const auto& f : manifest->files) by_name.emplace("payload/" + f.path, &f);
    std::set<std::string, std::less<>> extracted;
    for (;;) {
        auto member = reader.next();
        if (!member) return std::unexpected(member.error());
        if (!*member) break;
        auto name = member_path(**member);
        if (!name) return std::unexpected(name.error());
        // Folders and links are refused too; extract_member makes the parent folders itself.
        // Without the repeat test a second copy would replace the first, as the file is opened
        // with O_TRUNC.
        if (!(*member)->regular() || extracted.contains(*name)) return refuse("Only unique regular files are allowed");
        auto it = by_name.find(*name);
        if (it == by_name.end()) return refuse("Unexpected archive member");
        const PayloadFile& entry = *it->second;
        // The size in the archive header is compared before anything is written; extract_member
        // then counts the bytes it really gets.
        if ((*member)->size != entry.size) return refuse("Payload size does not match");
        // The name equals a manifest path that passed is_safe_relative_path, so it has no ".."
        // part and stays below the directory.
        if (auto done = extract_member(reader, entry, directory / *name); !done) return std::unexpected(done.error());
        extracted.insert(*name);
    }
    // Each extracted name is listed and counted once, and manifest paths are unique, so equal
    // counts mean that no file is missing.
    if (extracted.size() < manifest->files.size()) return refuse("Package is missing payload files");
    return manifest;
}

}  // namespace

// The name is returned as it stands, not normalised, so "./manifest.json" does not match
// "manifest.json" in the callers.
Result<std::string> member_path(const tar::Member& member) {
    if (!valid_utf8(member.name)) return refuse("Invalid archive path");
    return member.name;
}

Result<std::string> read_header_member(tar::Reader& reader, const tar::Member& member, std::size_t limit) {
    // Refuses on the declared size before reading; the loop below also bounds the bytes that
    // really arrive.
    if (!member.regular() || member.size > limit) return refuse("Invalid package header");
    std::string out;
    std::vector<char> buf(kChunk);
    for (;;) {
        // Asks for one byte past the limit, so that too much data shows up: with limit 10 and 10
        // bytes held it asks for 1, and getting it is refused below.
        auto n = reader.read(buf.data(), std::min(buf.size(), limit + 1 - out.size()));
        if (!n) return std::unexpected(n.error());
        if (*n == 0) break;
        out.append(buf.data(), *n);
        if (out.size() > limit) return refuse("Package header is too large");
    }
    return out;
}

Status ensure_free_space(const fs::path& path, std::uint64_t needed) {
    const std::string& text = path.native();
    // c_str() would end at a zero byte, and statvfs would then measure a different, shorter path.
    if (text.find('\0') != std::string::npos) return fail(ErrorKind::InvalidInput, "Invalid storage path");
    struct statvfs st {};
    if (::statvfs(text.c_str(), &st) != 0) return fail_errno(errno);
    // The product of block count and block size may not fit in 64 bits, so it is taken in 128.
    // f_bavail leaves out blocks reserved for privileged users.
    const orvell_platform::u128 available = static_cast<orvell_platform::u128>(st.f_bavail) * st.f_frsize;
    if (available < needed) return fail(ErrorKind::Other, "Not enough free storage for installation and recovery");
    return {};
}

// One key that accepts is enough, and an empty key list trusts nothing. The directory must already
// hold both manifest.json and manifest.minisig.
bool signature_is_trusted(const fs::path& verifier, const fs::path& directory, const std::vector<fs::path>& keys) {
    for (const auto& key : keys) {
        auto ran = child::run({verifier.string(), "-Vm", (directory / "manifest.json").string(), "-x",
                               (directory / "manifest.minisig").string(), "-p", key.string()},
                              child::Streams::Null);
        // A verifier that cannot start, fails or dies trusts nothing; the
        // next key gets its chance.
        if (ran && ran->exited && ran->status == 0) return true;
    }
    return false;
}

// An error means that the scratch files could not be set up; a signature that no key accepts is a
// plain false.
Result<bool> signature_bytes_are_trusted(const fs::path& verifier, std::string_view manifest,
                                         std::string_view signature, const std::vector<fs::path>& keys,
                                         const fs::path& scratch_parent) {
    // mkdtemp writes the chosen name over the six X characters, so it needs a string it can
    // change. The directory is created with mode 0700.
    std::string name = (scratch_parent / "verify-XXXXXX").string();
    if (!::mkdtemp(name.data())) return fail_errno(errno);
    RemoveOnFailure scratch{name};
    if (auto w = write_new_file(scratch.dir / "manifest.json", manifest); !w) return std::unexpected(w.error());
    if (auto w = write_new_file(scratch.dir / "manifest.minisig", signature); !w) return std::unexpected(w.error());
    return signature_is_trusted(verifier, scratch.dir, keys);
}

Result<PackageManifest> read_package(const fs::path& file, const fs::path& directory, const fs::path& verifier,
                                     const std::vector<fs::path>& keys) {
    auto fd = open_package(file, "Not a regular package file", kArchiveLimit);
    if (!fd) return std::unexpected(fd.error());
    // The guard comes after mkdir on purpose: if the directory already exists, this fails with
    // EEXIST and what was there is not removed. The parent directory must exist.
    if (::mkdir(directory.c_str(), 0700) != 0) return fail_errno(errno);
    RemoveOnFailure guard{directory};
    auto manifest = read_into(fd->get(), directory, verifier, keys);
    if (manifest) guard.keep = true;
    return manifest;
}

Result<PackageManifest> peek_manifest(const fs::path& file) {
    // The session only peeks: no size limit beyond what the reader checks.
    auto fd = open_package(file, "Not a package file", UINT64_MAX);
    if (!fd) return std::unexpected(fd.error());
    tar::Reader reader(fd->get());
    auto first = reader.next();
    if (!first) return std::unexpected(first.error());
    if (!*first) return refuse("Missing manifest");
    auto name = member_path(**first);
    if (!name) return std::unexpected(name.error());
    if (*name != "manifest.json") return refuse("Manifest must be first");
    auto text = read_header_member(reader, **first, kManifestLimit);
    if (!text) return std::unexpected(text.error());
    return parse_manifest(*text);
}

}  // namespace orvell_packages
