// The system's own small ZIP reader and DEFLATE inflater.
//
// Reads the central directory of an archive (EPUB books; the document
// engine reads its books' directories with end_record and central_entry
// too), zip64 archives among them, and single members stored (method 0) or
// deflated (method 8), and inflates raw deflate streams (the chunks of
// dictzip dictionaries) up to a limit. Split and encrypted archives are
// refused. Everything is read into memory; nothing is
// kept between calls. Every error is one sentence; the archive functions
// start it with the archive's path.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"

namespace orvell_formats::zip {

using orvell_platform::Error;
using orvell_platform::Result;

// One member, as the central directory describes it.
struct Entry {
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;    // uncompressed
    std::uint64_t offset = 0;  // of the member's local file header
    std::string name;          // raw name bytes as UTF-8, invalid sequences as U+FFFD
    std::uint16_t method = 0;
    // CRC-32 of the uncompressed bytes; read checks the member against it.
    std::uint32_t crc32 = 0;
    std::uint16_t flags = 0;  // the general purpose bits (0x800: the name is UTF-8)
};

// The end of central directory record, found and checked as Archive::open
// finds it, its fields taken from the zip64 end record where it defers to
// one.
struct EndRecord {
    std::uint64_t at = 0;  // where the record starts in the file
    std::uint64_t entries = 0;
    std::uint64_t directory_size = 0, directory_offset = 0;
    // Where the zip64 end record starts, when the record defers to one;
    // the directory then ends before it, not before this record.
    std::optional<std::uint64_t> zip64_at;
    // Where the directory must end: the zip64 end record, or this record.
    std::uint64_t directory_end() const { return zip64_at.value_or(at); }
};
// How far from the end of a file the record is looked for: the record and
// the longest comment.
inline constexpr std::uint64_t kEndSearch = 22 + 65535;
// The longest central directory read: some 2 million members of usual
// names, where a directory that claims more is damaged or hostile.
inline constexpr std::uint64_t kLargestDirectory = 256ull << 20;
// n bytes at offset of the archive's file, or the sentence why not.
using ReadAt = std::function<Result<std::string>(std::uint64_t offset, std::size_t n)>;
// The record of a file of length bytes: the last one that ends exactly at
// the end of the file. A zip64 archive is read through its locator and its
// zip64 end record; split archives, counts that disagree, a directory past
// the end of the file or larger than kLargestDirectory are refused.
Result<EndRecord> end_record(std::uint64_t length, const ReadAt& read, const std::string& shown);

// When an encrypted member is refused: as its directory is read (the
// whole archive), or only when it is read itself (a reader that needs
// only some members of a book).
enum class Encrypted { Refused, AtRead };

class Archive {
public:
    // Reads the archive's central directory.
    static Result<Archive> open(const std::filesystem::path& path);
    // The same of the archive open on fd (path names it in the sentences),
    // read by offset: a caller that holds the file open reads what it
    // opened, not what the path names by now.
    static Result<Archive> open(int fd, const std::filesystem::path& path);
    // The same of an archive of length bytes read through read (its file
    // read the caller's way, or its bytes in memory). No byte is read twice:
    // the directory is taken from the tail read for the end record where it
    // lies in it.
    static Result<Archive> open(std::uint64_t length, const ReadAt& read, const std::filesystem::path& path,
                                Encrypted encrypted = Encrypted::Refused);

    // The bytes of one member. The archive is opened again for each call; the
    // central directory's sizes rule over the local header's, and the bytes
    // must match the directory's CRC-32.
    static Result<std::string> read(const std::filesystem::path& path, const Entry& entry);
    // The same through the archive open on fd, or through read over its
    // length bytes, so that a caller that holds the file open reads each
    // member from what it opened, not what the path names by now.
    static Result<std::string> read(int fd, const std::filesystem::path& path, const Entry& entry);
    static Result<std::string> read(std::uint64_t length, const ReadAt& read, const std::filesystem::path& path,
                                    const Entry& entry);

    const std::vector<Entry>& entries() const noexcept { return entries_; }

    // The first member whose name equals name exactly, or null.
    const Entry* find(std::string_view name) const noexcept;

private:
    std::vector<Entry> entries_;
};

// Bits of a deflate stream, least significant first, fetched a byte at a
// time as they are needed.
class BitReader {
public:
    explicit BitReader(std::string_view input) noexcept : in_(input) {}

    // The next n bits (n <= 16), or the "compressed data ends" error.
    Result<std::uint32_t> bits(int n);
    // Drops what is left of the current byte (whole bytes read ahead stay).
    void align() noexcept {
        buffer_ >>= (count_ & 7);
        count_ -= count_ & 7;
    }
    // Reads ahead whole bytes while the buffer has room for one more, so a
    // code can be looked up in one step.
    void refill() noexcept {
        while (count_ <= 56 && pos_ < in_.size()) {
            buffer_ |= std::uint64_t(std::uint8_t(in_[pos_++])) << count_;
            count_ += 8;
        }
    }
    bool exhausted() const noexcept { return count_ == 0 && pos_ >= in_.size(); }
    std::size_t position() const noexcept { return pos_; }
    std::string_view input() const noexcept { return in_; }
    // The error for input that ran out before the stream ended.
    Error ran_out() const;

    // Takes one byte of input directly (after align); false at the end.
    bool byte(std::uint8_t& out) noexcept {
        if (count_ >= 8) {
            out = static_cast<std::uint8_t>(buffer_ & 0xff);
            buffer_ >>= 8;
            count_ -= 8;
            return true;
        }
        if (pos_ >= in_.size()) return false;
        out = static_cast<std::uint8_t>(in_[pos_++]);
        return true;
    }

private:
    friend struct Code;
    friend Result<bool> coded_block(BitReader&, std::string&, const struct Code&, const struct Code&, std::uint64_t,
                                    bool);
    std::string_view in_;
    std::size_t pos_ = 0;
    std::uint64_t buffer_ = 0;
    int count_ = 0;
};

// A canonical Huffman code in counts-and-symbols form.
struct Code {
    // Codes of up to kFastBits bits are looked up in one step: fast[b] for
    // the next kFastBits input bits b holds symbol << 4 | code length, or 0
    // when the code is longer (decoded a bit at a time).
    static constexpr int kFastBits = 10;
    std::array<std::uint16_t, 16> counts{};  // counts[n]: symbols of n bits
    std::vector<std::uint16_t> symbols;      // by code length, then symbol value
    std::vector<std::uint16_t> fast;
    std::string name;

    // lengths[s] is the code length of symbol s, 0 for no code. An
    // over-subscribed code is refused; an incomplete one is accepted.
    static Result<Code> build(const std::vector<std::uint8_t>& lengths, std::string name);

    // The next symbol. name says which code this is in the error text.
    Result<std::uint16_t> decode(BitReader& in, std::string_view name) const {
        in.refill();
        const std::uint16_t e = fast[in.buffer_ & ((1u << kFastBits) - 1)];
        const int len = e & 15;
        if (len != 0 && len <= in.count_) {
            in.buffer_ >>= len;
            in.count_ -= len;
            return static_cast<std::uint16_t>(e >> 4);
        }
        return decode_slowly(in, name);
    }
    // The same, one bit at a time: long codes, and the end of the input.
    Result<std::uint16_t> decode_slowly(BitReader& in, std::string_view name) const;
};

// Inflates raw deflate data. Without upto, output longer than limit is an
// error; with upto, inflating stops successfully at exactly limit bytes, or
// at the end of the input between blocks (a sync-flushed chunk).
Result<std::string> inflate_bounded(std::string_view data, std::uint64_t limit, bool upto);
Result<std::string> inflate_upto(std::string_view data, std::uint64_t limit);

// The body of one Huffman-coded block. Returns false when the output
// reached limit with upto set, true when the block's end symbol came.
Result<bool> coded_block(BitReader& in, std::string& out, const Code& literal, const Code& distance,
                         std::uint64_t limit, bool upto);

// CRC-32 (the ZIP and gzip polynomial), continuing from crc.
std::uint32_t crc32(std::string_view data, std::uint32_t crc = 0) noexcept;

// Supporting pieces, public for their tests and for the dictionary reader.
Result<std::string> read_at(int fd, const std::string& shown, std::uint64_t offset, std::size_t n);
Result<std::uint16_t> u16_at(std::string_view record, std::size_t at, const std::string& shown);
// One entry of the directory at pos, its sizes, offset and disk taken
// from its zip64 extra field where the 32-bit fields defer to it; pos moves
// past it.
Result<Entry> central_entry(std::string_view directory, std::size_t& pos, std::size_t number, const std::string& shown,
                            Encrypted encrypted = Encrypted::Refused);
// The refusal of an encrypted member.
Error encrypted_member(const std::string& shown, std::string_view name);
// The refusal of a zip64 marker that leads nowhere: what carries it, and
// what should be there and is not.
Error zip64(const std::string& shown, std::string_view what, std::string_view missing);

}  // namespace orvell_formats::zip
