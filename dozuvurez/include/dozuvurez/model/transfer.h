// The bytes of a file on the move: where a downloaded file's bytes come from
// (a path on this device, or a stream the app hands over), the stream of
// chunks the server sends from, and the file times of an offer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "dozuvurez/util/rt.h"

namespace dozuvurez::model::transfer {

// One piece of a file, shared and read-only once made.
using Bytes = std::shared_ptr<const std::string>;

inline Bytes make_bytes(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

// Chunks of a file in order; nothing once it has ended. Ending early is the
// only sign of a failure on the reading side.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    virtual rt::Task<std::optional<Bytes>> next() = 0;
};
using ByteStreamPtr = std::unique_ptr<ByteStream>;

// A stream over the receiving end of a channel of chunks.
class ChannelStream final : public ByteStream {
public:
    explicit ChannelStream(rt::Receiver<Bytes> rx) : rx_(std::move(rx)) {}
    rt::Task<std::optional<Bytes>> next() override { return rx_.recv(); }

private:
    rt::Receiver<Bytes> rx_;
};

struct FileContent {
    // Path: the file on this device; Stream: chunks from the app.
    std::variant<std::string, ByteStreamPtr> source;

    static FileContent path(std::string p) { return FileContent{std::move(p)}; }
    static FileContent stream(ByteStreamPtr s) { return FileContent{std::move(s)}; }
};

// How many chunks the reading task may run ahead of the network.
inline constexpr std::size_t kChunksAhead = 16;
// Bytes asked of the file per read.
inline constexpr std::size_t kReadSize = 512 * 1024;

// The content as one stream of chunks. A path is read by read_file_task on
// ex, bounded by kChunksAhead; an app stream is handed through as it is.
// Never fails: an unreadable file gives a stream that ends early (logged).
ByteStreamPtr open_file_stream(const rt::Executor& ex, FileContent content);

// Reads the file into the channel until its end, a read error or the
// receiver's going away.
rt::Task<void> read_file_task(std::string path, rt::Sender<Bytes> tx);

// A point in time: seconds and nanoseconds since the Unix epoch.
struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;
    bool operator==(const FileTime&) const = default;
};

// An RFC 3339 date-time (date, "T", time with an optional fraction, "Z" or
// a numeric offset) in UTC; nothing (and a warning) when it does not parse.
std::optional<FileTime> parse_file_time(std::string_view text);

}  // namespace dozuvurez::model::transfer
