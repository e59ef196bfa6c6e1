// The protocol's JSON records, as this device writes and reads them.
//
// Writers append compact JSON (no spaces, keys in the record's order, absent
// optional fields left out, never null). Readers are strict: exactly one JSON
// value, a listed key twice is an error, required keys must be there, types
// must match; unknown keys are skipped whatever they hold. A record may also
// come as a JSON array of its values in order (the array form). A failed read
// gives one error whose text ends in " at line L column C".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dozuvurez/util/error.h"

namespace dozuvurez::model {

enum class DeviceType { Mobile, Desktop, Web, Headless, Server };
enum class Protocol { Http, Https };

// "mobile", "desktop", ...
std::string_view serialize(DeviceType t) noexcept;
// "MOBILE", "DESKTOP", ...
std::string_view serialize_upper(DeviceType t) noexcept;
// Lenient reading of the lower-case form: the text is lower-cased (full
// Unicode) and any text that is not one of the other four names is desktop.
DeviceType device_type_lenient(std::string_view text);
// Strict reading of the upper-case form.
std::optional<DeviceType> device_type_upper(std::string_view text) noexcept;

// "http", "https"
std::string_view serialize(Protocol p) noexcept;
// "HTTP", "HTTPS" (read, never written on the wire)
std::string_view serialize_upper(Protocol p) noexcept;
std::optional<Protocol> protocol_lower(std::string_view text) noexcept;
std::optional<Protocol> protocol_upper(std::string_view text) noexcept;

// Maps of file id to something; written in id order (peers must not rely on
// any order).
template <class V>
using IdMap = std::map<std::string, V>;

struct FileMetadata {
    std::optional<std::string> modified;
    std::optional<std::string> accessed;

    void serialize(std::string& out) const;
    static Result<FileMetadata> deserialize(std::string_view json);
    bool operator==(const FileMetadata&) const = default;
};

struct FileDto {
    std::string id;
    std::string file_name;
    std::uint64_t size = 0;
    std::string file_type;
    std::optional<std::string> sha256;
    std::optional<std::string> preview;
    std::optional<FileMetadata> metadata;

    void serialize(std::string& out) const;
    static Result<FileDto> deserialize(std::string_view json);
    bool operator==(const FileDto&) const = default;
};

// The longest alias, version, device model or fingerprint read from a
// peer's register, announcement or info answer: a name, as a file name is
// (the record is refused, not cut).
inline constexpr std::size_t kMaxPeerText = 200;

struct RegisterDtoV2 {
    std::string alias;
    std::string version;
    std::optional<std::string> device_model;
    std::optional<DeviceType> device_type;
    std::string fingerprint;
    std::uint16_t port = 0;
    Protocol protocol = Protocol::Https;
    bool download = false;

    void serialize(std::string& out) const;
    static Result<RegisterDtoV2> deserialize(std::string_view json);
    bool operator==(const RegisterDtoV2&) const = default;
};

// The announcement: a RegisterDtoV2's fields plus `announce`, which is
// written (last) but not read.
struct MulticastMessageV2 {
    std::string alias;
    std::string version;
    std::optional<std::string> device_model;
    std::optional<DeviceType> device_type;
    std::string fingerprint;
    std::uint16_t port = 0;
    Protocol protocol = Protocol::Https;
    bool download = false;
    bool announce = false;

    static MulticastMessageV2 from(const RegisterDtoV2& r, bool announce);
    RegisterDtoV2 to_register() const;

    void serialize(std::string& out) const;
    static Result<MulticastMessageV2> deserialize(std::string_view json);
    bool operator==(const MulticastMessageV2&) const = default;
};

struct RegisterResponseDtoV2 {
    std::string alias;
    std::string version;
    std::optional<std::string> device_model;
    std::optional<DeviceType> device_type;
    std::string fingerprint;
    bool download = false;

    void serialize(std::string& out) const;
    static Result<RegisterResponseDtoV2> deserialize(std::string_view json);
    bool operator==(const RegisterResponseDtoV2&) const = default;
};

// Version 3 registration (read only).
struct RegisterDto {
    std::string alias;
    std::string version;
    std::optional<std::string> device_model;
    std::optional<DeviceType> device_type;
    std::string token;
    std::uint16_t port = 0;
    Protocol protocol = Protocol::Https;
    bool has_web_interface = false;

    static Result<RegisterDto> deserialize(std::string_view json);
    bool operator==(const RegisterDto&) const = default;
};

// Answer to a version 3 registration (written only).
struct RegisterResponseDto {
    std::string alias;
    std::string version;
    std::optional<std::string> device_model;
    std::optional<DeviceType> device_type;
    std::string token;
    bool has_web_interface = false;

    void serialize(std::string& out) const;
};

struct NonceRequest {
    std::string nonce;
    static Result<NonceRequest> deserialize(std::string_view json);
};

struct NonceResponse {
    std::string nonce;
    void serialize(std::string& out) const;
};

struct PrepareUploadRequestDtoV2 {
    RegisterDtoV2 info;
    IdMap<FileDto> files;

    void serialize(std::string& out) const;
    static Result<PrepareUploadRequestDtoV2> deserialize(std::string_view json);
    bool operator==(const PrepareUploadRequestDtoV2&) const = default;
};

struct PrepareUploadResponseDtoV2 {
    std::string session_id;
    IdMap<std::string> files;

    void serialize(std::string& out) const;
    static Result<PrepareUploadResponseDtoV2> deserialize(std::string_view json);
    bool operator==(const PrepareUploadResponseDtoV2&) const = default;
};

// Written only.
struct PrepareDownloadResponseDto {
    RegisterResponseDtoV2 info;
    std::string session_id;
    IdMap<FileDto> files;

    void serialize(std::string& out) const;
};

struct ErrorResponse {
    std::string message;

    void serialize(std::string& out) const;
    static Result<ErrorResponse> deserialize(std::string_view json);
};

// Read only.
struct ShowRequest {
    std::vector<std::string> args;
    static Result<ShowRequest> deserialize(std::string_view json);
};

// A record's JSON as a new text.
template <class R>
std::string to_json(const R& r) {
    std::string out;
    r.serialize(out);
    return out;
}

}  // namespace dozuvurez::model
