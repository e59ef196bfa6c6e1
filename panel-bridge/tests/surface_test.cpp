// The session's surface as the bridge maps it: the size, the seals that keep
// its length fixed, and a mapping the bridge cannot write through.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "orvell_platform/fd.h"
#include "orvell_testing/files.h"
#include "surface.h"
#include "velmar_ui/panel/display.h"

namespace {

using orvell_platform::UniqueFd;
using panel_bridge::kSurfaceBytes;
using panel_bridge::MappedSurface;

std::string fd_path(int fd) { return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd); }

UniqueFd memfd(std::size_t size, int seals) {
    UniqueFd fd(::memfd_create("bridge-test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    EXPECT_EQ(::ftruncate(fd.get(), static_cast<off_t>(size)), 0);
    if (seals) {
        EXPECT_EQ(::fcntl(fd.get(), F_ADD_SEALS, seals), 0);
    }
    return fd;
}

// The protection of the mapping that holds the address, as /proc says it.
std::string protection_of(const void* address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    while (std::getline(maps, line)) {
        std::uintptr_t lo = 0, hi = 0;
        char dash = 0;
        std::string perms;
        std::istringstream in(line);
        in >> std::hex >> lo >> dash >> hi >> perms;
        if (a >= lo && a < hi) return perms;
    }
    return "";
}

TEST(BridgeSurface, TheSessionsSealedSurfaceMapsReadOnly) {
    auto surface = velmar_ui::display::Surface::create(1404, 1872, std::nullopt);
    ASSERT_TRUE(surface) << surface.error().text();
    std::memset(surface->data(), 0x5a, surface->size());
    surface->data()[kSurfaceBytes - 1] = 0x17;
    auto mapped = MappedSurface::open(fd_path(surface->fd()));
    ASSERT_TRUE(mapped) << mapped.error().text();
    EXPECT_EQ(mapped->data()[0], 0x5a);
    // What the session draws later is what the bridge sees: the mapping is shared.
    surface->data()[1] = 0x33;
    EXPECT_EQ(mapped->data()[1], 0x33);
    EXPECT_EQ(mapped->data()[kSurfaceBytes - 1], 0x17);
    EXPECT_EQ(protection_of(mapped->data()), "r--s");
}

TEST(BridgeSurface, WhatIsRefused) {
    struct Case {
        std::size_t size;
        int seals;
        const char* why;
    };
    const std::vector<Case> cases = {
        {kSurfaceBytes - 1, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW, "one byte short"},
        {kSurfaceBytes + 2808, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW, "a row too long"},
        {kSurfaceBytes, F_SEAL_SEAL | F_SEAL_SHRINK, "no grow seal"},
        {kSurfaceBytes, F_SEAL_SHRINK | F_SEAL_GROW, "seals not sealed"},
        {kSurfaceBytes, 0, "no seals"},
    };
    for (const auto& c : cases) {
        auto fd = memfd(c.size, c.seals);
        EXPECT_FALSE(MappedSurface::open(fd_path(fd.get()))) << c.why;
    }
    // With the write seal too it is fine: the bridge only reads.
    auto all = memfd(kSurfaceBytes, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
    EXPECT_TRUE(MappedSurface::open(fd_path(all.get())));

    // A plain file cannot be sealed at all.
    orvell_testing::TempDir dir;
    const auto plain = dir.file("surface", std::string(kSurfaceBytes, '\0'));
    auto file = MappedSurface::open(plain.string());
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().text(), plain.string() + " is not sealed against a change of length");
    auto missing = MappedSurface::open((dir.path / "none").string());
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text().find("No such file or directory"), std::string::npos);
}

}  // namespace
