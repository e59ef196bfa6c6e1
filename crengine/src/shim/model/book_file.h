// The file of an EPUB, its ZIP directory read by the system's one ZIP reader
// (orvell_formats/zip.h: end_record, central_entry) over the bytes in memory, so
// that an open can read only the members it needs now (the package, the styles, the
// chapter shown first) and hand MuPDF every other member still compressed,
// straight from the file's bytes, without inflating it.
//
// It takes only the plain archives that MuPDF's own ZIP reader reads the
// same way: one disk (zip64 records read as MuPDF reads them), no
// encryption, members stored or deflated, names in ASCII or marked as
// UTF-8, no name twice and each member's bytes inside the file. Any other
// archive is read by MuPDF as before (read answers null). A member is
// inflated exactly as MuPDF inflates it, so the bytes and the errors are
// MuPDF's, and never past the size its directory gives: what a member may
// be inflated to is judged from that size before it is (epub.cpp).
//
// A member whose own header names another method than the directory is
// read as the directory says (MuPDF would read it as its header says, and
// a deflated chapter so read is a page of noise); its bytes must then
// match the directory's CRC-32, or it does not read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace crengine_shim {

class MappedFile;
class OpenedFile;

class BookFile {
public:
    struct Member {
        std::string name;
        std::uint16_t method = 0;  // 0 stored, 8 deflated
        std::uint32_t crc = 0;
        std::uint32_t compressed = 0;
        std::uint64_t size = 0;  // inflated, as the directory says (zip64 may say terabytes)
        std::uint64_t data = 0;  // where the member's bytes start in the file
        // Its own header names another method than the directory.
        bool header_differs = false;
        // Why it does not read, when it cannot, though the archive does: it
        // is encrypted, or its local header is said to lie where no member
        // can (past the start of the directory). Only a member the book
        // needs refuses the book, in this sentence.
        std::string unreadable{};
    };
    // The most a member is inflated to by this reader at all: a member the
    // loaders would take is far smaller (loaders.h), this is the last line.
    static constexpr std::uint64_t kLargestInflated = (std::uint64_t(1) << 31) - 1;

    // The file mapped (read whole where it cannot be: mapped_file.h) and its
    // directory; null when it cannot be read or is not an archive this
    // reader takes (tests).
    static std::shared_ptr<const BookFile> read(const std::string& path);
    // The same of the book's file as the open opened it (what it read of it
    // before taken from memory). refused, when given, takes the file's
    // bytes when they were read but are no archive this reader takes, so
    // that another reader reads them from memory.
    static std::shared_ptr<const BookFile> read(const OpenedFile& file, std::string* refused = nullptr);
    // The bytes of a file, moved out of it when they were read whole and
    // file is their only holder (copied otherwise).
    static std::string bytes_of(std::shared_ptr<const BookFile> file);
    // The same over bytes already in memory (tests).
    static std::shared_ptr<const BookFile> of_bytes(std::string bytes);
    // A document cache file mapped whole, without members: its reader adds
    // them (add_prepared). Its members hold the prepared copy's bytes as
    // they are (chapters prepared, nothing compressed); null when the file
    // cannot be mapped. The cache writes a new file under a new name and
    // renames it over the old one, so the mapped bytes never change.
    static std::shared_ptr<BookFile> map(const std::string& path);

    BookFile() = default;
    BookFile(const BookFile&) = delete;
    BookFile& operator=(const BookFile&) = delete;
    ~BookFile();

    // The whole file.
    std::string_view bytes() const { return data_; }
    // A member of a cache file: size bytes at at.
    void add_prepared(std::string name, std::uint64_t at, std::uint32_t size, std::uint32_t crc);
    // Whether the members are a prepared copy's bytes (a cache file's).
    bool prepared() const { return prepared_; }

    // In the order of the ZIP directory, directories included.
    const std::vector<Member>& members() const { return members_; }
    // The first member whose name matches, ASCII case ignored, as MuPDF
    // looks a name up; -1 for none.
    int find(std::string_view name) const;
    // The member's bytes as MuPDF reads them: a deflated member inflated into
    // the size the directory gives (and no further), stored bytes as they
    // are. False with MuPDF's wording in error (ours for a member past
    // kLargestInflated, or whose header and directory disagree and whose
    // bytes are not the directory's).
    bool inflate(int member, std::string& out, std::string& error) const;
    // The member's bytes as they lie in the file.
    std::string_view raw(int member) const;
    // Whether the book's file was found cut short on the card since it was
    // mapped: what was read of it since is zeros, not the book.
    bool cut_short() const;
    // What a reader is told then.
    static constexpr const char* kCutShort =
        "the book's file was cut short while it was open (changed on the card?): open it again";

private:
    bool parse();
    bool inflate_as_lies(int member, std::string& out, std::string& error) const;
    std::string owned_;
    std::string_view data_;
    void* map_ = nullptr;
    std::unique_ptr<MappedFile> mapped_;
    bool prepared_ = false;
    std::vector<Member> members_;
    // Each name ASCII-lowercased, to its first member: a book of thousands
    // of chapters looks each up without a walk of them all.
    std::unordered_map<std::string, int> by_name_;
    void add_name(const std::string& name);
};

}  // namespace crengine_shim
