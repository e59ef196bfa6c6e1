// The session's panel surface, mapped read-only.
//
// The session creates a sealed memfd of 1404 x 1872 RGB565 pixels and names
// it by a path ("/proc/{pid}/fd/{n}"). The bridge reads it while the session
// writes it, so its length must not be able to change under the mapping:
// the seal, shrink and grow seals are required (the write seal is not; the
// session keeps drawing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "orvell_platform/error.h"

namespace panel_bridge {

inline constexpr std::uint32_t kWidth = 1404;
inline constexpr std::uint32_t kHeight = 1872;
inline constexpr std::size_t kStride = kWidth * 2;
inline constexpr std::size_t kSurfaceBytes = kStride * kHeight;  // 5,256,576

class MappedSurface {
public:
    static orvell_platform::Result<MappedSurface> open(const std::string& path);
    MappedSurface(MappedSurface&& o) noexcept;
    MappedSurface& operator=(MappedSurface&& o) noexcept;
    MappedSurface(const MappedSurface&) = delete;
    MappedSurface& operator=(const MappedSurface&) = delete;
    ~MappedSurface();

    const std::uint8_t* data() const noexcept { return map_; }
    std::size_t size() const noexcept { return kSurfaceBytes; }
    void unmap() noexcept;

private:
    MappedSurface() = default;
    const std::uint8_t* map_ = nullptr;
};

}  // namespace panel_bridge
