// How far the members of a book's ZIP are inflated: each by the bound of
// its kind and the book's, judged from its size in the directory before a
// byte of it is inflated, and never inflated past that size.
#include <cstdio>

#include "archive.h"
#include "loaders.h"
#include "zipped_book.h"
#include "obfuscation.h"
#include "orvell_formats/epub.h"
#include "orvell_formats/zip.h"
#include "orvell_platform_linux/log.h"

namespace crengine_shim {

namespace {

const char* kind_words(MemberKind kind) {
    switch (kind) {
        case MemberKind::Container:
            return "container file";
        case MemberKind::Package:
            return "package document";
        case MemberKind::Stylesheet:
            return "stylesheet";
        case MemberKind::Picture:
            return "picture";
        case MemberKind::Font:
            return "font";
        case MemberKind::Other:
            break;
    }
    return "file";
}

// What the path of an error of the system's ZIP reader is shown as: its
// sentence without the path it starts with.
std::string without_path(const std::string& message, const std::string& path) {
    return message.starts_with(path + ": ") ? message.substr(path.size() + 2) : message;
}

}  // namespace

std::string megabytes(std::uint64_t n) {
    char out[32];
    std::snprintf(out, sizeof out, "%.1f MB", double(n) / double(1 << 20));
    return out;
}

MemberKind member_kind(std::string_view name, std::string_view media_type) {
    if (name == orvell_formats::epub::kContainerPath) return MemberKind::Container;
    if (name == kEncryptionPath) return MemberKind::Package;
    if (media_type == "text/css" || ascii_ends_with(name, ".css")) return MemberKind::Stylesheet;
    if (media_type.starts_with("image/")) return MemberKind::Picture;
    if (media_type.starts_with("font/") || media_type.find("font") != std::string_view::npos) return MemberKind::Font;
    for (const char* ext : {".png", ".jpg", ".jpeg", ".gif", ".svg", ".webp", ".bmp", ".tif", ".tiff", ".jxr"})
        if (ascii_ends_with(name, ext)) return MemberKind::Picture;
    for (const char* ext : {".ttf", ".otf", ".ttc", ".woff", ".woff2", ".pfb", ".cff"})
        if (ascii_ends_with(name, ext)) return MemberKind::Font;
    return MemberKind::Other;
}

std::uint64_t member_most(MemberKind kind) {
    std::uint64_t own = kMemberMost;
    if (kind == MemberKind::Container) own = kContainerMost;
    if (kind == MemberKind::Package || kind == MemberKind::Stylesheet) own = kPackageMost;
    return std::min(own, most_text_bytes());
}

std::string member_past_most(const std::string& book, const std::string& name, MemberKind kind, std::uint64_t size) {
    return book + "'s " + kind_words(kind) + " " + name + " is " + megabytes(size) + ", more than the " +
           megabytes(member_most(kind)) + " this reader reads of one";
}

std::string member_past_most(const std::string& book, const std::string& name, MemberKind kind) {
    return book + "'s " + kind_words(kind) + " " + name + " comes to more than the " + megabytes(member_most(kind)) +
           " this reader reads of one";
}

bool MemberBudget::take(const std::string& name, std::uint64_t size) {
    if (full_) return false;
    const std::uint64_t most = most_text_bytes();
    if (size <= most && held_ <= most - size) {
        held_ += size;
        return true;
    }
    full_ = true;
    orvell_platform_linux::log::say("crengine: " + path_ + ": " + name +
                                    " and the files after it are left out of the book: its files besides the "
                                    "chapters come to more than the " +
                                    megabytes(most) + " this device has the memory to hold");
    return false;
}

orvell_formats::zip::ReadAt zip_reader(const OpenedFile& file) {
    return [&file](std::uint64_t at, std::size_t n) -> orvell_platform::Result<std::string> {
        std::string out;
        if (file.read_exactly(at, n, out)) {
            // The end of the file, read for the directory, holds the members
            // of a small archive and the last ones of any: kept for them.
            if (at > 0 && at + n == file.size()) file.keep(at, out);
            return out;
        }
        // As the system's reader says it of a file it reads itself.
        return orvell_platform::fail(orvell_platform::ErrorKind::UnexpectedEof,
                                     "cannot read " + std::to_string(n) + " bytes from byte " + std::to_string(at) +
                                         ": the file ends before them.");
    };
}

orvell_formats::zip::ReadAt zip_reader(std::string_view bytes) {
    return [bytes](std::uint64_t at, std::size_t n) -> orvell_platform::Result<std::string> {
        if (at > bytes.size() || n > bytes.size() - at)
            return orvell_platform::fail(orvell_platform::ErrorKind::UnexpectedEof,
                                         "cannot read " + std::to_string(n) + " bytes from byte " +
                                             std::to_string(at) + ": the file ends before them.");
        return std::string(bytes.substr(std::size_t(at), n));
    };
}

bool archive_reads(const std::string& path, const OpenedFile& file, Book& book,
                   std::optional<orvell_formats::zip::Archive>* directory, std::string_view bytes) {
    // A member is refused when it is read, so one the book does not need
    // (a file no chapter names) refuses nothing.
    constexpr auto at_read = orvell_formats::zip::Encrypted::AtRead;
    auto read = bytes.empty() ? orvell_formats::zip::Archive::open(file.size(), zip_reader(file), path, at_read)
                              : orvell_formats::zip::Archive::open(bytes.size(), zip_reader(bytes), path, at_read);
    if (!read) {
        const std::string shown = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        book.refusal = shown + " is damaged: " + without_path(read.error().message, path);
        return false;
    }
    if (directory) *directory = std::move(*read);
    return true;
}

bool open_zipped_book(const std::string& path, const OpenedFile& file, ZippedBook& out, Book& book,
                      std::string& error) {
    if (!archive_reads(path, file, book, &out.directory)) {
        error = book.refusal;
        return false;
    }
    for (const auto& e : out.directory->entries()) out.names.push_back(e.name);
    return true;
}

bool read_book_member(const ZippedBook& zipped, const OpenedFile& file, const std::string& path,
                      const std::string& name, Book& book, std::string& out, std::string& error) {
    const std::string shown = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const std::uint64_t most = most_text_bytes();
    auto refuse = [&](std::string sentence) {
        book.refusal = std::move(sentence);
        error = book.refusal;
        return false;
    };
    const orvell_formats::zip::Entry* entry = zipped.directory->find(name);
    if (!entry) {
        error = "no entry " + name;
        return false;
    }
    if (entry->size > most) return refuse(past_memory(shown, entry->size));
    auto bytes = orvell_formats::zip::Archive::read(file.size(), zip_reader(file), path, *entry);
    if (!bytes) return refuse(shown + " is damaged: " + without_path(bytes.error().message, path));
    out = std::move(*bytes);
    return true;
}

bool fixed_archive_within_bounds(const std::string& path, const OpenedFile& file, Book& book) {
    const std::string shown = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // No ZIP at all (a PDF, a picture) is no matter of this.
    char head[4] = {0};
    if (file.read_at(0, 4, head) != 4 || std::string_view(head, 4) != "PK\3\4") return true;
    std::optional<orvell_formats::zip::Archive> directory;
    if (!archive_reads(path, file, book, &directory)) return false;
    // A comic's pages are looked up by MuPDF in the directory read here:
    // its own ZIP reader walks its whole directory for each page it loads.
    std::string ending = shown.size() > 4 ? shown.substr(shown.size() - 4) : std::string();
    for (char& c : ending) c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    const bool comic = ending == ".cbz";
    for (const auto& entry : directory->entries()) {
        const MemberKind kind = member_kind(entry.name, "");
        if (entry.size <= member_most(kind)) continue;
        book.refusal = member_past_most(shown, entry.name, kind, entry.size);
        return false;
    }
    if (comic) {
        book.archive_members.reserve(directory->entries().size());
        for (const auto& e : directory->entries())
            book.archive_members.push_back({e.name, e.offset, e.compressed_size, e.size, e.method, true});
    }
    return true;
}

}  // namespace crengine_shim
