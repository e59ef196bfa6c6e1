/*
 * Turns calibre messages into bytes and back: a message is a decimal byte count followed by the
 * JSON array [opcode, arguments]. Going out, send writes encode's text to the connection; coming
 * in, take_message cuts one message from the front of a buffer and parse_message splits it into an
 * opcode and an arguments object. The *_arg functions then read single arguments, answering empty
 * for a missing or wrongly typed one. parse_discovery_reply stands apart and reads a host and its
 * ports from a line of plain text.
 */
#include "proto.h"

#include <array>
#include <limits>

#include "connection.h"
#include "orvell_platform/number.h"
#include "orvell_platform/text.h"
#include "orvell_records/bounded_json.h"

namespace velmar_ravidura {

namespace {

// Indexed by position, not by code: no opcode has code 10, so codes 11 to 20 sit one place lower.
// Code 12 is position 11, NOOP. The order must stay in step with the positions from_code makes.
constexpr std::array<std::string_view, 20> kNames = {
    "OK",
    "SET_CALIBRE_DEVICE_INFO",
    "SET_CALIBRE_DEVICE_NAME",
    "GET_DEVICE_INFORMATION",
    "TOTAL_SPACE",
    "FREE_SPACE",
    "GET_BOOK_COUNT",
    "SEND_BOOKLISTS",
    "SEND_BOOK",
    "GET_INITIALIZATION_INFO",
    "BOOK_DONE",
    "NOOP",
    "DELETE_BOOK",
    "GET_BOOK_FILE_SEGMENT",
    "GET_BOOK_METADATA",
    "SEND_BOOK_METADATA",
    "DISPLAY_MESSAGE",
    "CALIBRE_BUSY",
    "SET_LIBRARY_INFO",
    "ERROR",
};

}  // namespace

std::optional<CalibreOpcode> CalibreOpcode::from_code(std::int64_t code) noexcept {
    if (code < 0 || code > 20 || code == 10) return std::nullopt;
    const auto position = static_cast<std::uint8_t>(code < 10 ? code : code - 1);
    return CalibreOpcode(static_cast<Value>(position));
}

std::string_view CalibreOpcode::name() const noexcept { return kNames[v_]; }

namespace proto {

// Bytes that are not valid UTF-8 are written as the replacement character; the library's default
// handler would throw on them.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The length counts bytes, not characters, and is taken after dump, which may have replaced some.
// Opcode 0 with empty arguments gives "[0,{}]", 6 bytes, and so "6[0,{}]".
std::string encode(CalibreOpcode opcode, const Json& arguments) {
    Json frame = Json::array({opcode.code(), arguments});
    std::string text = dump(frame);
    return std::to_string(text.size()) + text;
}

orvell_platform::Status send(Connection& connection, CalibreOpcode opcode, const Json& arguments) {
    return connection.write_all(encode(opcode, arguments));
}

namespace {

// The pointer leads into `arguments` and lasts no longer than it. A key holding JSON null is still
// found.
const Json* member(const Json& arguments, std::string_view key) {
    if (!arguments.is_object()) return nullptr;
    auto it = arguments.find(key);
    return it == arguments.end() ? nullptr : &*it;
}

}  // namespace

std::string text_arg(const Json& arguments, std::string_view key) {
    const Json* v = member(arguments, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

// The parser stores non-negative numbers as unsigned, and is_number_integer is true for those too,
// so the unsigned case is tested first. 9223372036854775808 then gives nothing instead of wrapping
// to a negative number. A float such as 3.0 is not taken.
std::optional<std::int64_t> int_arg(const Json& arguments, std::string_view key) {
    const Json* v = member(arguments, key);
    if (!v) return std::nullopt;
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::uint64_t> unsigned_arg(const Json& arguments, std::string_view key) {
    const Json* v = member(arguments, key);
    if (v && v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v && v->is_number_integer() && v->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v->get<std::int64_t>());
    return std::nullopt;
}

std::optional<bool> bool_arg(const Json& arguments, std::string_view key) {
    const Json* v = member(arguments, key);
    if (v && v->is_boolean()) return v->get<bool>();
    return std::nullopt;
}

// Counts decoded characters, not bytes, so the cut does not split one. 81 ASCII letters come back
// as the first 80 and "..."; exactly 80 come back whole.
std::string shorten(std::string_view text) {
    std::size_t i = 0;
    std::size_t chars = 0;
    while (i < text.size() && chars < 80) {
        (void)orvell_platform::text::decode_utf8(text, i);
        ++chars;
    }
    if (i >= text.size()) return std::string(text);
    return std::string(text.substr(0, i)) + "...";
}

namespace {

ProtoError not_a_message(std::string detail) {
    return {ProtoError::NotAMessage, "a message that is not [opcode, arguments]: " + detail};
}

ProtoError bad_length(std::string_view value) {
    return {ProtoError::BadLength, orvell_platform::text::quoted(value) + " is not the length of a message"};
}

}  // namespace

std::variant<CalibreMessage, ProtoError> parse_message(std::string_view json_text) {
    const std::string text = orvell_platform::text::lossy_utf8(json_text);
    // Deeper than that is no message of calibre's, and everything that
    // walks a tree (the record written to storage, the comparisons, the
    // copies) recurses once per level.
    auto parsed = orvell_records::bounded_json::parse(text, MAX_MESSAGE_DEPTH);
    if (!parsed) {
        if (parsed.error().too_deep)
            return not_a_message("nested more than " + std::to_string(MAX_MESSAGE_DEPTH) +
                                 " levels deep: " + shorten(text));
        // The reader's own words: a text that is no JSON, or a number too
        // large for any type.
        return not_a_message(parsed.error().message + ": " + shorten(text));
    }
    Json value = std::move(*parsed);
    if (value.is_array() && value.size() == 2) {
        const Json& first = value[0];
        std::optional<std::int64_t> code;
        // A number above the int64 range leaves `code` empty and ends as NotAMessage, while -1 or
        // 10 fits and is reported as UnknownOpcode, whatever the arguments are.
        if (first.is_number_integer() && !first.is_number_unsigned()) {
            code = first.get<std::int64_t>();
        } else if (first.is_number_unsigned()) {
            const auto u = first.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                code = static_cast<std::int64_t>(u);
        }
        if (code) {
            const auto opcode = CalibreOpcode::from_code(*code);
            if (!opcode)
                return ProtoError{ProtoError::UnknownOpcode,
                                  "opcode " + std::to_string(*code) + ", which this device does not know"};
            if (value[1].is_object()) return CalibreMessage{*opcode, std::move(value[1])};
        }
    }
    return not_a_message(shorten(text));
}

std::expected<Json, std::string> parse_json(std::string_view text, std::size_t max_depth) {
    auto parsed = orvell_records::bounded_json::parse(text, max_depth);
    if (!parsed) return std::unexpected(std::move(parsed.error().message));
    return std::move(*parsed);
}

// Takes at most one message per call and removes it from the buffer only when it parsed; after
// NeedMore or an error the buffer is unchanged.
Taken take_message(std::string& buffer) {
    if (buffer.empty()) return NeedMore{};
    const std::size_t bracket = buffer.find('[');
    if (bracket == std::string::npos) {
        if (buffer.size() <= MAX_LENGTH_FIELD) return NeedMore{};
        return bad_length(std::string_view(buffer).substr(0, MAX_LENGTH_FIELD + 1));
    }
    const std::string_view field = std::string_view(buffer).substr(0, bracket);
    // Digits only: parse_unsigned would also take a "+" or letters of
    // other bases, which a length never holds.
    bool digits = !field.empty();
    for (char c : field) digits = digits && c >= '0' && c <= '9';
    const auto length = digits ? orvell_platform::number::parse_unsigned<std::uint32_t>(field) : std::nullopt;
    if (!length) return bad_length(field);
    // Tested before waiting for the body, so a huge announced length does not make the caller
    // gather bytes for it.
    if (*length > MAX_MESSAGE_BYTES)
        return ProtoError{ProtoError::TooLong,
                          "a message of " + std::to_string(*length) + " bytes is bigger than this device will read"};
    // The length counts from the bracket, which belongs to the JSON. For "6[0,{}]" the bracket is
    // at 1, so 7 bytes are needed and later erased; what follows them is left for the next call.
    if (buffer.size() < bracket + *length) return NeedMore{};
    auto parsed = parse_message(std::string_view(buffer).substr(bracket, *length));
    if (auto* error = std::get_if<ProtoError>(&parsed)) return std::move(*error);
    buffer.erase(0, bracket + *length);
    return std::get<CalibreMessage>(std::move(parsed));
}

namespace {

// An unsigned 16-bit decimal, an optional "+", not 0.
std::optional<std::uint16_t> port_number(std::string_view s) {
    s = orvell_platform::text::trim(s);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!(s[i] >= '0' && s[i] <= '9') && !(i == 0 && s[i] == '+')) return std::nullopt;
    }
    auto v = orvell_platform::number::parse_unsigned<std::uint16_t>(s);
    if (!v || *v == 0) return std::nullopt;
    return v;
}

}  // namespace

// The text after the head is host, ");", content port, comma, port: "desk);8080,9090" gives host
// desk, content port 8080 and port 9090. Trailing NULs and line ends are dropped first.
std::optional<DiscoveryReply> parse_discovery_reply(std::string_view text) {
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    constexpr std::string_view kHead = "calibre wireless device client (on ";
    if (!text.starts_with(kHead)) return std::nullopt;
    text.remove_prefix(kHead.size());
    const std::size_t close = text.find(");");
    if (close == std::string_view::npos) return std::nullopt;
    DiscoveryReply reply;
    reply.host = std::string(text.substr(0, close));
    const std::string_view ports = text.substr(close + 2);
    const std::size_t comma = ports.rfind(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto port = port_number(ports.substr(comma + 1));
    if (!port) return std::nullopt;
    reply.port = *port;
    // Unlike the main port, this one may fail without losing the reply: "0,9090" gives port 9090
    // and no content port.
    reply.content_port = port_number(ports.substr(0, comma));
    return reply;
}

}  // namespace proto
}  // namespace velmar_ravidura
