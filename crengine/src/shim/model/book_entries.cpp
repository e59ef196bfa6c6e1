// An entry's bytes as the rest of the shim asks for them: packed chapters
// (hyphenated and kept deflated) and pieces, inflated again when read; a
// chapter let go and read again when next asked for; a view of an entry
// where it lies; what an entry holds, asked once; and the cover's bytes.
#include <cstring>

#include "book.h"
#include "direction.h"
#include "loaders.h"
#include "orvell_platform_linux/log.h"
#include "svg.h"

#include <zlib.h>

namespace crengine_shim {

namespace {

// How hard a hyphenated chapter is deflated: the fastest level, as each is
// deflated in the step that hyphenates it on the device's one slow core.
// On English prose it keeps a chapter in 37% of its bytes; the default
// level keeps it in 30% and takes four times as long.
constexpr int kPackLevel = Z_BEST_SPEED;

// A packed chapter's bytes inflated into out; false when they do not
// inflate to the size and CRC-32 they were packed with.
bool inflate_packed(const Entry& e, std::string& out) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    int code = Z_OK;
    const std::size_t n = e.packed;  // not the room given (opened_file.cpp)
    out.resize_and_overwrite(n, [&](char* p, std::size_t) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.bytes.data()));
        z.avail_in = uInt(e.bytes.size());
        z.next_out = reinterpret_cast<Bytef*>(p);
        z.avail_out = uInt(n);
        code = ::inflate(&z, Z_FINISH);
        return n - z.avail_out;
    });
    inflateEnd(&z);
    return code == Z_STREAM_END && out.size() == e.packed &&
           e.crc ==
               std::uint32_t(crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(out.data()), out.size()));
}

}  // namespace

Entry piece_entry(std::string name, std::string bytes) {
    Entry e{std::move(name), std::move(bytes)};
    e.piece = true;
    return e;
}

Entry pack_chapter(std::string name, std::string bytes) {
    Entry e{std::move(name), std::move(bytes)};
    // A ZIP's sizes are 32-bit, and a chapter too small gains nothing.
    if (e.bytes.size() < 1024 || e.bytes.size() >= 0x80000000u) return e;
    const auto* in = reinterpret_cast<const Bytef*>(e.bytes.data());
    const std::uint32_t crc = std::uint32_t(crc32_z(crc32_z(0, nullptr, 0), in, e.bytes.size()));
    z_stream z{};
    if (deflateInit2(&z, kPackLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return e;
    std::string out;
    int code = Z_OK;
    out.resize_and_overwrite(deflateBound(&z, uLong(e.bytes.size())), [&](char* p, std::size_t n) {
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = uInt(e.bytes.size());
        z.next_out = reinterpret_cast<Bytef*>(p);
        z.avail_out = uInt(n);
        code = ::deflate(&z, Z_FINISH);
        return n - z.avail_out;
    });
    deflateEnd(&z);
    e.crc = crc;
    if (code != Z_STREAM_END || out.size() >= e.bytes.size()) return e;
    out.shrink_to_fit();
    e.packed = std::uint32_t(e.bytes.size());
    e.bytes = std::move(out);
    return e;
}

std::string unpacked(const Book& book, const Entry& e) {
    if (!e.packed) return std::string(entry_view(book, e));
    std::string out;
    if (!inflate_packed(e, out)) {
        orvell_platform_linux::log::say("crengine: " + e.name + " would not inflate again");
        out.clear();
    }
    return out;
}

const std::string& entry_bytes(const Book& book, const Entry& e) {
    // A packed chapter asked for plain is kept plain: every reader of it
    // here takes it as text.
    if (e.packed) {
        Entry& m = const_cast<Entry&>(e);
        m.bytes = unpacked(book, e);
        m.packed = 0;
    }
    if (e.text_to > e.text_from) {
        std::string error;
        if (!make_text_part(book, const_cast<Entry&>(e), error))
            orvell_platform_linux::log::say("crengine: " + e.name + " would not read: " + error);
    }
    if (e.member >= 0) {
        std::string error;
        if (!read_entry(const_cast<Book&>(book), const_cast<Entry&>(e), error))
            orvell_platform_linux::log::say("crengine: " + e.name + " would not read: " + error);
    } else if (e.bytes.empty() && !e.kept.empty()) {
        Entry packed{e.name, e.kept};
        packed.packed = e.kept_size;
        packed.crc = e.kept_crc;
        const_cast<Entry&>(e).bytes = unpacked(book, packed);
    } else if (e.again >= 0 && e.bytes.empty() && book.again_file) {
        std::string bytes, error;
        if (book.again_file->inflate(e.again, bytes, error))
            const_cast<Entry&>(e).bytes = prepared_chapter(e.name, bytes, rtl_language(book.language));
        else
            orvell_platform_linux::log::say("crengine: " + e.name + " would not read again: " + error);
    }
    return e.bytes;
}

std::string entry_copy(const Book& book, const Entry& e) {
    const bool let_go =
        e.member < 0 && e.bytes.empty() && ((e.again >= 0 && book.again_file) || !e.kept.empty());
    std::string out = entry_bytes(book, e);
    if (let_go) std::string().swap(const_cast<Entry&>(e).bytes);
    return out;
}

void let_go_chapter(const Book& book, const Entry& e) {
    if (e.piece && e.kept.empty() && !e.bytes.empty()) {
        // Deflated as it is let go (in the count's steps, not at the open).
        Entry packed = pack_chapter(e.name, e.bytes);
        if (!packed.packed) return;  // kept plain: deflated, it is no smaller
        Entry& m = const_cast<Entry&>(e);
        m.kept = std::move(packed.bytes);
        m.kept_size = packed.packed;
        m.kept_crc = *packed.crc;
    }
    if (e.member >= 0 || ((e.again < 0 || !book.again_file) && e.kept.empty())) return;
    std::string().swap(const_cast<Entry&>(e).bytes);
}

std::string_view entry_view(const Book& book, const Entry& e) {
    if (e.member >= 0 && book.file && book.file->prepared()) return book.file->raw(e.member);
    return entry_bytes(book, e);
}

bool entry_holds_table(const Book& book, const Entry& e) {
    if (!e.table) {
        const std::string_view bytes = entry_view(book, e);
        // memmem, not find: find stops at every "<" of the markup.
        e.table = ::memmem(bytes.data(), bytes.size(), "<table", 6) != nullptr;
    }
    return *e.table;
}

bool entry_may_show_svg(const Book& book, const Entry& e) {
    // Asked of the book's own bytes: hyphenation and scaled tables add no
    // "svg" after "<", ":" or ".".
    if (!e.svg) e.svg = may_hold_svg(entry_view(book, e));
    return *e.svg;
}

const std::string& cover_bytes(const Book& book) {
    if (book.cover_member >= 0 && book.file) {
        Book& b = const_cast<Book&>(book);
        std::string ignored;
        if (!b.file->inflate(b.cover_member, b.cover, ignored)) b.cover.clear();
        b.cover_member = -1;
    }
    if (book.cover.empty() && !book.cover_id.empty()) {
        Book& b = const_cast<Book&>(book);
        b.cover = fb2_cover(book, b.cover_refusal);
        b.cover_id.clear();
    }
    return book.cover;
}

}  // namespace crengine_shim
