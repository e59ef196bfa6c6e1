/*
 * Turns JSON text into the model's records and writes records back as JSON. A deserialize call
 * hands its text to read_document, which tokenises the whole of it before a reader walks the
 * tokens, so a syntax error is reported ahead of a wrong field. Records are read by read_struct
 * from a table of Field entries; an entry's position is both its place in the array form and the
 * index its lambda acts on. A reader that meets a bad token throws json::ReadFailure, which
 * read_document turns into an Error. The serialize methods append to the caller's string, nested
 * records to the one that ObjectWriter::key returns.
 */
#include "dozuvurez/model/dto.h"

#include <unicode/ucasemap.h>

#include <array>
#include <memory>

#include "json_read.h"
#include "json_write.h"

namespace dozuvurez::model {

using json::ObjectWriter;
using json::Reader;
using json::Tok;
using json::Token;

// ---------------------------------------------------------------------------
// Enumerations

std::string_view serialize(DeviceType t) noexcept {
    switch (t) {
        case DeviceType::Mobile:
            return "mobile";
        case DeviceType::Desktop:
            return "desktop";
        case DeviceType::Web:
            return "web";
        case DeviceType::Headless:
            return "headless";
        case DeviceType::Server:
            return "server";
    }
    // Reached only when t matches none of the cases; device_type_lenient falls back to the same
    // type.
    return "desktop";
}

std::string_view serialize_upper(DeviceType t) noexcept {
    switch (t) {
        case DeviceType::Mobile:
            return "MOBILE";
        case DeviceType::Desktop:
            return "DESKTOP";
        case DeviceType::Web:
            return "WEB";
        case DeviceType::Headless:
            return "HEADLESS";
        case DeviceType::Server:
            return "SERVER";
    }
    return "DESKTOP";
}

namespace {

// Lower-cases UTF-8 through ICU, so letters outside ASCII are mapped too. It has no error result:
// when ICU fails, the text comes back unchanged and the caller compares it as it stands.
std::string unicode_lower(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    // The deleter closes the map on whichever return is taken.
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
    if (U_FAILURE(status)) return std::string(s);
    // Lower case can need more bytes than the source: U+023A takes two bytes and its lower case
    // U+2C65 three. The 8 spare bytes spare short texts a second pass. Nine such letters are 18
    // bytes, get a buffer of 26 and need 27, so they take the overflow path once.
    std::string out(s.size() + 8, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        // ICU functions return at once if status already holds a failure, so the overflow of the
        // first pass must be cleared before the second.
        status = U_ZERO_ERROR;
        int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), s.data(),
                                         static_cast<int32_t>(s.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU returns the full length it needs, so the second pass has a buffer of
            // the right size.
            out.resize(static_cast<std::size_t>(n));
            continue;
        }
        if (U_FAILURE(status)) return std::string(s);
        // Cuts off the unused tail; left in place, its zero bytes would make each comparison in
        // device_type_lenient fail.
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    return std::string(s);
}

}  // namespace

// Accepts any letter case and has no failure: "Mobile" and "MOBILE" give Mobile, while "tablet" or
// an empty text gives Desktop. A caller that has to tell an unknown type from a desktop needs
// device_type_upper instead.
DeviceType device_type_lenient(std::string_view text) {
    std::string lower = unicode_lower(text);
    if (lower == "mobile") return DeviceType::Mobile;
    if (lower == "web") return DeviceType::Web;
    if (lower == "headless") return DeviceType::Headless;
    if (lower == "server") return DeviceType::Server;
    return DeviceType::Desktop;
}

// Matches exactly, so "Mobile" gives nullopt. The empty result is what lets read_variant report an
// unknown variant.
std::optional<DeviceType> device_type_upper(std::string_view text) noexcept {
    if (text == "MOBILE") return DeviceType::Mobile;
    if (text == "DESKTOP") return DeviceType::Desktop;
    if (text == "WEB") return DeviceType::Web;
    if (text == "HEADLESS") return DeviceType::Headless;
    if (text == "SERVER") return DeviceType::Server;
    return std::nullopt;
}

// A value other than Http is written as https, here and in the upper-case form.
std::string_view serialize(Protocol p) noexcept { return p == Protocol::Http ? "http" : "https"; }
std::string_view serialize_upper(Protocol p) noexcept { return p == Protocol::Http ? "HTTP" : "HTTPS"; }

// Case matters: "HTTP" gives nullopt here, just as "http" does in protocol_upper.
std::optional<Protocol> protocol_lower(std::string_view text) noexcept {
    if (text == "http") return Protocol::Http;
    if (text == "https") return Protocol::Https;
    return std::nullopt;
}

std::optional<Protocol> protocol_upper(std::string_view text) noexcept {
    if (text == "HTTP") return Protocol::Http;
    if (text == "HTTPS") return Protocol::Https;
    return std::nullopt;
}

namespace {

// ---------------------------------------------------------------------------
// Field readers

std::string read_text(Reader& r) {
    // Takes one token in any case, and null counts as a wrong type. Fields that may be null go
    // through read_opt_text.
    const Token& t = r.next();
    if (t.kind != Tok::String) r.fail_type(t, "a string");
    return t.text;
}

std::optional<std::string> read_opt_text(Reader& r) {
    // Peeks first, so that a token other than null is still there for read_text to take. An empty
    // string is a value and stays distinct from null.
    if (r.peek().kind == Tok::Null) {
        r.next();
        return std::nullopt;
    }
    return read_text(r);
}

// A text by which a peer names itself: it is stored and shown, so it is
// held to what a name can be.
std::string read_name(Reader& r) {
    const Token& t = r.next();
    if (t.kind != Tok::String) r.fail_type(t, "a string");
    if (t.text.size() > kMaxPeerText)
        r.fail("invalid length " + std::to_string(t.text.size()) + ", expected a text of at most " +
                   std::to_string(kMaxPeerText) + " bytes",
               t.end);
    return t.text;
}

std::optional<std::string> read_opt_name(Reader& r) {
    if (r.peek().kind == Tok::Null) {
        r.next();
        return std::nullopt;
    }
    return read_name(r);
}

// Reads an integer from 0 to max, and type is the word the error message uses for it. Number
// tokens come in three kinds: a float such as 1.0 is a wrong type even if its value is whole,
// while an integer out of range is a wrong value. With max 65535, 70000 fails as "invalid value:
// integer `70000`, expected u16".
std::uint64_t read_unsigned(Reader& r, std::uint64_t max, std::string_view type) {
    const Token& t = r.next();
    if (t.kind == Tok::Unsigned) {
        if (t.u > max)
            r.fail("invalid value: integer `" + std::to_string(t.u) + "`, expected " + std::string(type), t.end);
        return t.u;
    }
    // The parser gives this kind to numbers written with a minus sign, so what can pass here is
    // -0, which reads as 0.
    if (t.kind == Tok::Signed) {
        // The sign has to be tested before the cast: -1 cast to 64 unsigned bits is the largest
        // u64 and would pass the bound of read_u64.
        if (t.i >= 0 && static_cast<std::uint64_t>(t.i) <= max) return static_cast<std::uint64_t>(t.i);
        r.fail("invalid value: integer `" + std::to_string(t.i) + "`, expected " + std::string(type), t.end);
    }
    r.fail_type(t, type);
}

// The narrowing cast loses nothing, because read_unsigned has already refused values above 65535.
std::uint16_t read_u16(Reader& r) { return static_cast<std::uint16_t>(read_unsigned(r, 65535, "u16")); }
std::uint64_t read_u64(Reader& r) { return read_unsigned(r, UINT64_MAX, "u64"); }

bool read_bool(Reader& r) {
    const Token& t = r.next();
    if (t.kind != Tok::Bool) r.fail_type(t, "a boolean");
    return t.boolean;
}

// Null and an unknown text end differently: null leaves the type empty, while an unknown text
// becomes Desktop through device_type_lenient.
std::optional<DeviceType> read_device_type_lenient(Reader& r) {
    const Token& t = r.next();
    if (t.kind == Tok::Null) return std::nullopt;
    if (t.kind != Tok::String) r.fail_type(t, "a device type");
    return device_type_lenient(t.text);
}

// The variant of an upper-case enumeration: its text, or the object form
// {"TEXT": null}.
template <class E>
E read_variant(Reader& r, std::optional<E> (*parse)(std::string_view) noexcept, std::string_view expected,
               std::string_view type) {
    // Both "HTTP" and {"HTTP": null} give Protocol::Http. The object form must hold exactly one
    // key, and its value must be null.
    const Token& t = r.next();
    // Reader::fail throws, so the dereferences that follow a call to unknown are reached only when
    // parse found a value.
    auto unknown = [&](const Token& v) {
        r.fail("unknown variant `" + v.text + "`, expected " + std::string(expected), v.end);
    };
    if (t.kind == Tok::String) {
        auto v = parse(t.text);
        if (!v) unknown(t);
        return *v;
    }
    if (t.kind == Tok::BeginObject) {
        const Token& k = r.next();
        // An empty object brings its end token here instead of a key.
        if (k.kind != Tok::Key) r.fail("expected value", k.end);
        auto v = parse(k.text);
        if (!v) unknown(k);
        const Token& n = r.next();
        if (n.kind != Tok::Null) r.fail_type(n, "unit variant");
        const Token& e = r.next();
        // With a second key in the object, this token is that key and the read fails.
        if (e.kind != Tok::EndObject) r.fail("expected value", e.end);
        return *v;
    }
    r.fail_type(t, type);
}

constexpr std::string_view kDeviceTypeUpperExpected = "one of `MOBILE`, `DESKTOP`, `WEB`, `HEADLESS`, `SERVER`";

std::optional<DeviceType> read_device_type_upper(Reader& r) {
    // Null has to be taken here, because read_variant treats it as a wrong type.
    if (r.peek().kind == Tok::Null) {
        r.next();
        return std::nullopt;
    }
    return read_variant<DeviceType>(r, &device_type_upper, kDeviceTypeUpperExpected, "enum DeviceType");
}

// Takes the plain string only. The object form that read_variant allows is a wrong type here.
Protocol read_protocol_lower(Reader& r) {
    const Token& t = r.next();
    if (t.kind != Tok::String) r.fail_type(t, "enum Protocol");
    auto p = protocol_lower(t.text);
    if (!p) r.fail("unknown variant `" + t.text + "`, expected `http` or `https`", t.end);
    return *p;
}

Protocol read_protocol_upper(Reader& r) {
    return read_variant<Protocol>(r, &protocol_upper, "`HTTP` or `HTTPS`", "enum Protocol");
}

// Reads an object whose keys are data, not field names. read_value must take exactly one whole
// value, since the loop expects a key or the end of the object straight after it. An empty object
// gives an empty map.
template <class V, class F>
IdMap<V> read_map(Reader& r, F read_value) {
    const Token& t = r.next();
    if (t.kind != Tok::BeginObject) r.fail_type(t, "a map");
    IdMap<V> out;
    while (r.peek().kind != Tok::EndObject) {
        // The kind is not checked: inside an object the parser reports a key before each value, so
        // the token after a whole value is a key or the end.
        std::string id = r.next().text;
        // A repeated id is no error and the last value wins: {"a":1,"a":2} keeps 2. read_struct,
        // by contrast, refuses a repeated field.
        out.insert_or_assign(std::move(id), read_value(r));
    }
    r.next();
    return out;
}

// ---------------------------------------------------------------------------
// Records, in object or array form.

enum class Missing { Required, Absent };

// The two rules are independent: missing governs the object form and array_default the array form.
// A deviceModel marked Absent with array_default false may be left out of an object, but an array
// must hold its place, with null if need be.
struct Field {
    std::string_view key;
    Missing missing;
    bool array_default;  // may be left off the end of the array form
};

// Reads one record as {"key": value, ...} or as [value, ...] in table order. For each field found
// it calls read_field with the field's index in the table; read_field must take exactly one value
// and store it in rec. Since the index is the only link between the two, a change in the order of
// a table needs the same change in its lambda. Types that may be null must be handled by
// read_field, as this function refuses anything but an object or an array.
template <class Rec, std::size_t N, class F>
Rec read_struct(Reader& r, std::string_view name, std::string_view elements, const std::array<Field, N>& fields,
                F read_field) {
    const Token& t = r.next();
    // A field that is left out keeps the value it is given here.
    Rec rec{};
    if (t.kind == Tok::BeginObject) {
        std::array<bool, N> seen{};
        while (r.peek().kind != Tok::EndObject) {
            const Token& k = r.next();
            // N stands for "no such field", as valid indexes end at N - 1.
            std::size_t idx = N;
            for (std::size_t i = 0; i < N; ++i) {
                if (fields[i].key == k.text) {
                    idx = i;
                    break;
                }
            }
            if (idx == N) {
                // An unknown key is no error. Its value is dropped whole, nested objects and
                // arrays included, so that the next token is again a key or the end. Unknown keys
                // are not recorded in seen, so they may repeat.
                r.skip_value();
                continue;
            }
            // The check comes before read_field, so a second value never overwrites the first.
            if (seen[idx]) r.fail("duplicate field `" + k.text + "`", k.end);
            seen[idx] = true;
            read_field(r, idx, rec);
        }
        const Token& e = r.next();
        // Runs only once the object has ended, as keys may come in any order. When several
        // required fields are missing, the first in table order is reported.
        for (std::size_t i = 0; i < N; ++i) {
            if (!seen[i] && fields[i].missing == Missing::Required)
                r.fail("missing field `" + std::string(fields[i].key) + "`", e.end);
        }
        return rec;
    }
    if (t.kind == Tok::BeginArray) {
        for (std::size_t i = 0; i < N; ++i) {
            // The end token is only peeked at, so each remaining field passes through here in turn
            // and must allow its absence. With kRegisterV2Fields, seven elements leave out just
            // download and pass; three get past deviceType at index 3 and fail on fingerprint at
            // index 4.
            if (r.peek().kind == Tok::EndArray) {
                if (!fields[i].array_default)
                    r.fail("invalid length " + std::to_string(i) + ", expected " + std::string(elements), r.peek().end);
                continue;
            }
            read_field(r, i, rec);
        }
        if (r.peek().kind != Tok::EndArray) {
            // The extra elements are counted before failing, so that the message can give the true
            // length: ten elements for eight fields start from 8 and end at 10.
            std::size_t count = N;
            while (r.peek().kind != Tok::EndArray) {
                r.skip_value();
                ++count;
            }
            r.fail("invalid length " + std::to_string(count) + ", expected fewer elements in array", r.peek().end);
        }
        r.next();
        return rec;
    }
    // fail_type throws, which is why no return follows.
    r.fail_type(t, "struct " + std::string(name));
}

// The one place where a thrown ReadFailure becomes a Result. read gets a Reader set to the first
// token and returns the finished record, so a caller receives either a whole record or an Error,
// not a half-filled one.
template <class Rec, class F>
Result<Rec> read_document(std::string_view text, F read) {
    Reader r(text);
    // The token readers may run only after this has succeeded. On failure the reason is kept in
    // the Reader and not thrown.
    if (!r.tokenise()) return std::unexpected(r.error(r.failure()));
    try {
        // The tokeniser has already refused text after the first value, so there is no check for
        // leftover tokens.
        return read(r);
    } catch (const json::ReadFailure& f) {
        return std::unexpected(r.error(f));
    }
}

// ----- FileMetadata

constexpr std::array<Field, 2> kMetadataFields{{
    {"modified", Missing::Absent, false},
    {"accessed", Missing::Absent, false},
}};

// Both keys may be missing from an object, so {} gives empty metadata. The array form needs both
// places: [null, null] is accepted and [] is not.
FileMetadata read_metadata(Reader& r) {
    return read_struct<FileMetadata>(r, "FileMetadata", "struct FileMetadata with 2 elements", kMetadataFields,
                                     [](Reader& r, std::size_t i, FileMetadata& m) {
                                         if (i == 0)
                                             m.modified = read_opt_text(r);
                                         else
                                             m.accessed = read_opt_text(r);
                                     });
}

// ----- FileDto

constexpr std::array<Field, 7> kFileFields{{
    {"id", Missing::Required, false},
    {"fileName", Missing::Required, false},
    {"size", Missing::Required, false},
    {"fileType", Missing::Required, false},
    {"sha256", Missing::Absent, false},
    {"preview", Missing::Absent, false},
    {"metadata", Missing::Absent, false},
}};

FileDto read_file(Reader& r) {
    return read_struct<FileDto>(r, "FileDto", "struct FileDto with 7 elements", kFileFields,
                                [](Reader& r, std::size_t i, FileDto& f) {
                                    // The case numbers follow kFileFields. These texts are read
                                    // with read_text, so they are not held to kMaxPeerText as the
                                    // names of a peer are.
                                    switch (i) {
                                        case 0:
                                            f.id = read_text(r);
                                            break;
                                        case 1:
                                            f.file_name = read_text(r);
                                            break;
                                        case 2:
                                            f.size = read_u64(r);
                                            break;
                                        case 3:
                                            f.file_type = read_text(r);
                                            break;
                                        case 4:
                                            f.sha256 = read_opt_text(r);
                                            break;
                                        case 5:
                                            f.preview = read_opt_text(r);
                                            break;
                                        case 6:
                                            // read_metadata would refuse null, as read_struct
                                            // wants an object or an array. A null therefore ends
                                            // the same way as a missing key, with no metadata.
                                            if (r.peek().kind == Tok::Null) {
                                                r.next();
                                                f.metadata.reset();
                                            } else {
                                                f.metadata = read_metadata(r);
                                            }
                                            break;
                                    }
                                });
}

// ----- RegisterDtoV2 and MulticastMessageV2 (read alike)

constexpr std::array<Field, 8> kRegisterV2Fields{{
    {"alias", Missing::Required, false},
    {"version", Missing::Required, false},
    {"deviceModel", Missing::Absent, false},
    {"deviceType", Missing::Absent, true},
    {"fingerprint", Missing::Required, false},
    {"port", Missing::Required, false},
    {"protocol", Missing::Required, false},
    {"download", Missing::Absent, true},
}};

// Shared by RegisterDtoV2 and MulticastMessageV2, so Rec needs the members named below. name and
// elements serve the error messages alone.
template <class Rec>
Rec read_register_v2(Reader& r, std::string_view name, std::string_view elements) {
    return read_struct<Rec>(r, name, elements, kRegisterV2Fields, [](Reader& r, std::size_t i, Rec& d) {
        switch (i) {
            case 0:
                d.alias = read_name(r);
                break;
            case 1:
                d.version = read_name(r);
                break;
            case 2:
                d.device_model = read_opt_name(r);
                break;
            case 3:
                // An unknown type does not fail the record: it is read as Desktop, unlike an
                // unknown protocol, which does.
                d.device_type = read_device_type_lenient(r);
                break;
            case 4:
                d.fingerprint = read_name(r);
                break;
            case 5:
                d.port = read_u16(r);
                break;
            case 6:
                d.protocol = read_protocol_lower(r);
                break;
            case 7:
                // A missing download keeps the record's default, but an explicit null is refused
                // by read_bool.
                d.download = read_bool(r);
                break;
        }
    });
}

// A named function so that PrepareUploadRequestDtoV2 can use it for its nested info as well as
// RegisterDtoV2 for a whole document.
RegisterDtoV2 read_register(Reader& r) {
    return read_register_v2<RegisterDtoV2>(r, "RegisterDtoV2", "struct RegisterDtoV2 with 8 elements");
}

// Takes the open writer instead of a string, so that the caller can add keys of its own to the
// same object, as MulticastMessageV2 does with announce.
template <class Rec>
void write_register_v2_fields(ObjectWriter& w, const Rec& d) {
    w.text("alias", d.alias);
    w.text("version", d.version);
    w.opt_text("deviceModel", d.device_model);
    // An empty type leaves the key out. Both that and null are read back as no type.
    if (d.device_type) w.text("deviceType", serialize(*d.device_type));
    w.text("fingerprint", d.fingerprint);
    w.number("port", d.port);
    w.text("protocol", serialize(d.protocol));
    w.boolean("download", d.download);
}

// ----- RegisterResponseDtoV2

constexpr std::array<Field, 6> kRegisterResponseV2Fields{{
    {"alias", Missing::Required, false},
    {"version", Missing::Required, false},
    {"deviceModel", Missing::Absent, false},
    {"deviceType", Missing::Absent, true},
    {"fingerprint", Missing::Absent, true},
    {"download", Missing::Absent, true},
}};

RegisterResponseDtoV2 read_register_response(Reader& r) {
    // Looser than the reading of RegisterDtoV2: the fingerprint may be missing, and an array of
    // alias, version and deviceModel is enough. Keys such as port or protocol are skipped as
    // unknown.
    return read_struct<RegisterResponseDtoV2>(r, "RegisterResponseDtoV2",
                                              "struct RegisterResponseDtoV2 with 6 elements", kRegisterResponseV2Fields,
                                              [](Reader& r, std::size_t i, RegisterResponseDtoV2& d) {
                                                  switch (i) {
                                                      case 0:
                                                          d.alias = read_name(r);
                                                          break;
                                                      case 1:
                                                          d.version = read_name(r);
                                                          break;
                                                      case 2:
                                                          d.device_model = read_opt_name(r);
                                                          break;
                                                      case 3:
                                                          d.device_type = read_device_type_lenient(r);
                                                          break;
                                                      case 4:
                                                          // May be missing, but if present it must be a text;
                                                          // null is refused.
                                                          d.fingerprint = read_name(r);
                                                          break;
                                                      case 5:
                                                          d.download = read_bool(r);
                                                          break;
                                                  }
                                              });
}

// ----- RegisterDto (version 3)

constexpr std::array<Field, 8> kRegisterV3Fields{{
    {"alias", Missing::Required, false},
    {"version", Missing::Required, false},
    {"deviceModel", Missing::Absent, false},
    {"deviceType", Missing::Absent, false},
    {"token", Missing::Required, false},
    {"port", Missing::Required, false},
    {"protocol", Missing::Required, false},
    {"hasWebInterface", Missing::Absent, true},
}};

}  // namespace

// ---------------------------------------------------------------------------
// Writers and readers

void FileMetadata::serialize(std::string& out) const {
    ObjectWriter w(out);
    w.opt_text("modified", modified);
    w.opt_text("accessed", accessed);
}

Result<FileMetadata> FileMetadata::deserialize(std::string_view text) {
    return read_document<FileMetadata>(text, read_metadata);
}

void FileDto::serialize(std::string& out) const {
    ObjectWriter w(out);
    w.text("id", id);
    w.text("fileName", file_name);
    w.number("size", size);
    w.text("fileType", file_type);
    w.opt_text("sha256", sha256);
    w.opt_text("preview", preview);
    // key is called only when a value follows, since a key without one would break the object.
    if (metadata) metadata->serialize(w.key("metadata"));
}

Result<FileDto> FileDto::deserialize(std::string_view text) { return read_document<FileDto>(text, read_file); }

void RegisterDtoV2::serialize(std::string& out) const {
    ObjectWriter w(out);
    write_register_v2_fields(w, *this);
}

Result<RegisterDtoV2> RegisterDtoV2::deserialize(std::string_view text) {
    return read_document<RegisterDtoV2>(text, read_register);
}

MulticastMessageV2 MulticastMessageV2::from(const RegisterDtoV2& r, bool announce) {
    // Values are matched by position, so this list must keep the order of the members. Several of
    // them are texts, and a swap between those could go unnoticed by the compiler.
    return MulticastMessageV2{r.alias, r.version,  r.device_model, r.device_type, r.fingerprint,
                              r.port,  r.protocol, r.download,     announce};
}

// Drops announce. To get the same message back, from needs it as its second argument.
RegisterDtoV2 MulticastMessageV2::to_register() const {
    return RegisterDtoV2{alias, version, device_model, device_type, fingerprint, port, protocol, download};
}

void MulticastMessageV2::serialize(std::string& out) const {
    ObjectWriter w(out);
    write_register_v2_fields(w, *this);
    w.boolean("announce", announce);
}

Result<MulticastMessageV2> MulticastMessageV2::deserialize(std::string_view text) {
    return read_document<MulticastMessageV2>(text, [](Reader& r) {
        // announce is not in kRegisterV2Fields, so in an object it is passed over like an unknown
        // key and the record keeps its own default. In the array form a ninth element is too many.
        return read_register_v2<MulticastMessageV2>(r, "MulticastMessageV2",
                                                    "struct MulticastMessageV2 with 8 elements");
    });
}

void RegisterResponseDtoV2::serialize(std::string& out) const {
    ObjectWriter w(out);
    w.text("alias", alias);
    w.text("version", version);
    w.opt_text("deviceModel", device_model);
    // The qualifier is needed: inside this class the plain name finds the member serialize and
    // hides the function of the namespace.
    if (device_type) w.text("deviceType", model::serialize(*device_type));
    w.text("fingerprint", fingerprint);
    w.boolean("download", download);
}

Result<RegisterResponseDtoV2> RegisterResponseDtoV2::deserialize(std::string_view text) {
    return read_document<RegisterResponseDtoV2>(text, read_register_response);
}

Result<RegisterDto> RegisterDto::deserialize(std::string_view text) {
    // Differs from the V2 records in its enumerations: deviceType and protocol must be upper case,
    // may take the object form, and an unknown device type fails the whole record.
    return read_document<RegisterDto>(text, [](Reader& r) {
        return read_struct<RegisterDto>(r, "RegisterDto", "struct RegisterDto with 8 elements", kRegisterV3Fields,
                                        [](Reader& r, std::size_t i, RegisterDto& d) {
                                            switch (i) {
                                                case 0:
                                                    d.alias = read_name(r);
                                                    break;
                                                case 1:
                                                    d.version = read_name(r);
                                                    break;
                                                case 2:
                                                    d.device_model = read_opt_name(r);
                                                    break;
                                                case 3:
                                                    d.device_type = read_device_type_upper(r);
                                                    break;
                                                case 4:
                                                    // Read with read_text, so kMaxPeerText, which bounds
                                                    // the names around it, does not apply to the token.
                                                    d.token = read_text(r);
                                                    break;
                                                case 5:
                                                    d.port = read_u16(r);
                                                    break;
                                                case 6:
                                                    d.protocol = read_protocol_upper(r);
                                                    break;
                                                case 7:
                                                    d.has_web_interface = read_bool(r);
                                                    break;
                                            }
                                        });
    });
}

void RegisterResponseDto::serialize(std::string& out) const {
    ObjectWriter w(out);
    w.text("alias", alias);
    w.text("version", version);
    w.opt_text("deviceModel", device_model);
    if (device_type) w.text("deviceType", serialize_upper(*device_type));
    w.text("token", token);
    // False is expressed by leaving the key out, so "hasWebInterface":false is not written.
    if (has_web_interface) w.boolean("hasWebInterface", true);
}

Result<NonceRequest> NonceRequest::deserialize(std::string_view text) {
    // Static storage lets the lambdas below use the table without capturing it. With a single
    // field, the index passed to the inner lambda is 0 each time and is ignored.
    static constexpr std::array<Field, 1> fields{{{"nonce", Missing::Required, false}}};
    return read_document<NonceRequest>(text, [](Reader& r) {
        return read_struct<NonceRequest>(r, "NonceRequest", "struct NonceRequest with 1 element", fields,
                                         [](Reader& r, std::size_t, NonceRequest& n) { n.nonce = read_text(r); });
    });
}

void NonceResponse::serialize(std::string& out) const {
    ObjectWriter w(out);
    w.text("nonce", nonce);
}

namespace {

constexpr std::array<Field, 2> kPrepareUploadFields{{
    {"info", Missing::Required, false},
    {"files", Missing::Required, false},
}};

// Writes {"id":{...},"id":{...}} in the order the container yields its entries, and {} for an
// empty one. The values need a serialize that appends one complete JSON value.
template <class M>
void write_file_map(std::string& out, const M& files) {
    out += '{';
    bool first = true;
    for (const auto& [id, file] : files) {
        // The comma goes before each entry but the first, so none is left trailing.
        if (!first) out += ',';
        first = false;
        // Ids may hold any character, so they are escaped like other texts.
        json::write_string(out, id);
        out += ':';
        file.serialize(out);
    }
    out += '}';
}

}  // namespace

void PrepareUploadRequestDtoV2::serialize(std::string& out) const {
    ObjectWriter w(out);
    info.serialize(w.key("info"));
    write_file_map(w.key("files"), files);
}

Result<PrepareUploadRequestDtoV2> PrepareUploadRequestDtoV2::deserialize(std::string_view text) {
    return read_document<PrepareUploadRequestDtoV2>(text, [](Reader& r) {
        return read_struct<PrepareUploadRequestDtoV2>(
            r, "PrepareUploadRequestDtoV2", "struct PrepareUploadRequestDtoV2 with 2 elements", kPrepareUploadFields,
            [](Reader& r, std::size_t i, PrepareUploadRequestDtoV2& p) {
                // read_register applies the rules of a RegisterDtoV2 read on its own, so info may
                // also come as an array. The files must be an object keyed by id, where a repeated
                // id keeps the last entry.
                if (i == 0)
                    p.info = read_register(r);
                else
                    p.files = read_map<FileDto>(r, read_file);
            });
    });
}

void PrepareUploadResponseDtoV2::serialize(std::string& out) const {
    ObjectWriter w(out);
    w.text("sessionId", session_id);
    // The map is written by hand into this string. Nothing may go through w until the closing
    // brace is added, or it would land inside the files object.
    std::string& o = w.key("files");
    o += '{';
    bool first = true;
    for (const auto& [id, token] : files) {
        if (!first) o += ',';
        first = false;
        json::write_string(o, id);
        o += ':';
        json::write_string(o, token);
    }
    o += '}';
}

Result<PrepareUploadResponseDtoV2> PrepareUploadResponseDtoV2::deserialize(std::string_view text) {
    static constexpr std::array<Field, 2> fields{{
        {"sessionId", Missing::Required, false},
        {"files", Missing::Required, false},
    }};
    return read_document<PrepareUploadResponseDtoV2>(text, [](Reader& r) {
        return read_struct<PrepareUploadResponseDtoV2>(r, "PrepareUploadResponseDtoV2",
                                                       "struct PrepareUploadResponseDtoV2 with 2 elements", fields,
                                                       [](Reader& r, std::size_t i, PrepareUploadResponseDtoV2& p) {
                                                           // Both fields are required, but files may be {}. A
                                                           // token that is null or not a string fails the whole
                                                           // response.
                                                           if (i == 0)
                                                               p.session_id = read_text(r);
                                                           else
                                                               p.files = read_map<std::string>(r, read_text);
                                                       });
    });
}

void PrepareDownloadResponseDto::serialize(std::string& out) const {
    ObjectWriter w(out);
    info.serialize(w.key("info"));
    w.text("sessionId", session_id);
    write_file_map(w.key("files"), files);
}

void ErrorResponse::serialize(std::string& out) const {
    ObjectWriter w(out);
    w.text("message", message);
}

Result<ErrorResponse> ErrorResponse::deserialize(std::string_view text) {
    // An object without message fails with "missing field `message`"; other keys in it are
    // skipped.
    static constexpr std::array<Field, 1> fields{{{"message", Missing::Required, false}}};
    return read_document<ErrorResponse>(text, [](Reader& r) {
        return read_struct<ErrorResponse>(r, "ErrorResponse", "struct ErrorResponse with 1 element", fields,
                                          [](Reader& r, std::size_t, ErrorResponse& e) { e.message = read_text(r); });
    });
}

Result<ShowRequest> ShowRequest::deserialize(std::string_view text) {
    // args may be left out in both forms, so {} and [] give an empty list. In the array form the
    // list is itself the first element: [["a","b"]] gives the two texts a and b.
    static constexpr std::array<Field, 1> fields{{{"args", Missing::Absent, true}}};
    return read_document<ShowRequest>(text, [](Reader& r) {
        return read_struct<ShowRequest>(r, "ShowRequest", "struct ShowRequest with 1 element", fields,
                                        [](Reader& r, std::size_t, ShowRequest& s) {
                                            // Null is refused here. To pass no arguments, the key
                                            // is left out or given an empty array.
                                            const Token& t = r.next();
                                            if (t.kind != Tok::BeginArray) r.fail_type(t, "a sequence");
                                            while (r.peek().kind != Tok::EndArray) s.args.push_back(read_text(r));
                                            // Takes the end of the inner array; left in place,
                                            // read_struct would meet it where it expects a key or
                                            // its own end.
                                            r.next();
                                        });
    });
}

}  // namespace dozuvurez::model
