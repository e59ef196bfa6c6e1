// calibre's wireless-device message framing: the opcodes with their wire
// codes, the encoder and sender, the decoder that takes whole messages out
// of the receive buffer, and calibre's answer to the discovery broadcast.
//
// A frame is the byte length of a JSON text in ASCII digits followed by that
// text, the array [wire code, arguments object]. Frames follow each other
// with nothing between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "orvell_platform/error.h"

namespace velmar_ravidura {

class Connection;

using Json = nlohmann::json;

class CalibreOpcode {
public:
    enum Value : std::uint8_t {
        OK,
        SET_CALIBRE_DEVICE_INFO,
        SET_CALIBRE_DEVICE_NAME,
        GET_DEVICE_INFORMATION,
        TOTAL_SPACE,
        FREE_SPACE,
        GET_BOOK_COUNT,
        SEND_BOOKLISTS,
        SEND_BOOK,
        GET_INITIALIZATION_INFO,
        BOOK_DONE,
        NOOP,
        DELETE_BOOK,
        GET_BOOK_FILE_SEGMENT,
        GET_BOOK_METADATA,
        SEND_BOOK_METADATA,
        DISPLAY_MESSAGE,
        CALIBRE_BUSY,
        SET_LIBRARY_INFO,
        ERROR,
    };
    constexpr CalibreOpcode(Value v) noexcept : v_(v) {}
    constexpr operator Value() const noexcept { return v_; }

    // Positions 0 to 9 keep their number; 10 to 19 are sent one higher
    // (wire code 10 belongs to no opcode).
    constexpr std::uint32_t code() const noexcept { return v_ < 10 ? std::uint32_t{v_} : v_ + 1u; }
    static std::optional<CalibreOpcode> from_code(std::int64_t code) noexcept;
    // The printed name, as log lines show it ("GET_BOOK_COUNT").
    std::string_view name() const noexcept;

private:
    Value v_;
};

struct CalibreMessage {
    CalibreOpcode opcode = CalibreOpcode::OK;
    Json arguments = Json::object();
};

namespace proto {

// The largest JSON text taken in one frame.
inline constexpr std::size_t MAX_MESSAGE_BYTES = 1'048'576;
// The deepest nesting of arrays and objects taken in one message, the
// frame's own array counted: calibre's deepest (a book's custom columns)
// is a handful of levels.
inline constexpr std::size_t MAX_MESSAGE_DEPTH = 64;
// Length bytes waited for while no "[" has arrived.
inline constexpr std::size_t MAX_LENGTH_FIELD = 7;

struct ProtoError {
    enum Kind : std::uint8_t { BadLength, TooLong, NotAMessage, UnknownOpcode };
    Kind kind = BadLength;
    std::string text;  // the whole sentence a log line shows
};

struct NeedMore {};

using Taken = std::variant<CalibreMessage, NeedMore, ProtoError>;

// The frame of one message: length digits, then the compact JSON text with
// object keys in ascending byte order.
std::string encode(CalibreOpcode opcode, const Json& arguments);

// Encodes one message and writes it whole to the connection.
orvell_platform::Status send(Connection& connection, CalibreOpcode opcode, const Json& arguments);

// One message off the front of buffer (its frame removed), NeedMore, or the
// error that makes the frame unusable (buffer left as it was).
Taken take_message(std::string& buffer);

// The JSON text of one frame as a message.
std::variant<CalibreMessage, ProtoError> parse_message(std::string_view json_text);

// One JSON text read with its nesting bounded (as a message's is), or the
// reader's words on why it is none.
std::expected<Json, std::string> parse_json(std::string_view text, std::size_t max_depth = MAX_MESSAGE_DEPTH);

// The first 80 characters, "..." added when there were more.
std::string shorten(std::string_view text);

// What calibre's answer to the discovery broadcast says.
struct DiscoveryReply {
    std::string host;  // as calibre wrote it, not trimmed
    std::optional<std::uint16_t> content_port;
    std::uint16_t port = 0;  // the wireless-device service; never 0

    bool operator==(const DiscoveryReply&) const = default;
};

// "calibre wireless device client (on HOST);CONTENT,PORT", or nothing.
std::optional<DiscoveryReply> parse_discovery_reply(std::string_view text);

// Compact JSON, keys sorted, invalid UTF-8 in strings replaced.
std::string dump(const Json& value);

// Arguments read leniently: a missing member or one of another kind gives
// nothing (texts: the empty text).
std::string text_arg(const Json& arguments, std::string_view key);
std::optional<std::int64_t> int_arg(const Json& arguments, std::string_view key);
std::optional<std::uint64_t> unsigned_arg(const Json& arguments, std::string_view key);
std::optional<bool> bool_arg(const Json& arguments, std::string_view key);

}  // namespace proto
}  // namespace velmar_ravidura
