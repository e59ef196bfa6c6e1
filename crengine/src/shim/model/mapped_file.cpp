#include "mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace crengine_shim {

namespace {

// The mappings the handler answers for. The handler reads these without a
// lock (a signal handler may take none); they are set under one, each
// slot's length before its base, and its base cleared before it is unmapped.
struct Slot {
    std::atomic<char*> base{nullptr};
    std::atomic<std::size_t> size{0};
    std::atomic<bool> cut{false};
};
constexpr int kSlots = 64;
Slot g_slots[kSlots];
std::mutex g_lock;
std::uintptr_t g_page = 4096;
struct sigaction g_before {};

void on_bus(int sig, siginfo_t* info, void* context) {
    char* const at = static_cast<char*>(info->si_addr);
    for (Slot& s : g_slots) {
        char* const base = s.base.load(std::memory_order_acquire);
        const std::size_t size = s.size.load(std::memory_order_acquire);
        if (!base || at < base || at >= base + size) continue;
        // The mapping's pages from this one on become zeros, in place: the
        // read that faulted is taken again on return and reads a zero.
        char* const from = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(at) & ~(g_page - 1));
        if (::mmap(from, std::size_t(base + size - from), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
            MAP_FAILED)
            break;
        s.cut.store(true, std::memory_order_release);
        return;
    }
    // Not a fault of a book's mapping.
    if ((g_before.sa_flags & SA_SIGINFO) && g_before.sa_sigaction) {
        g_before.sa_sigaction(sig, info, context);
        return;
    }
    if (!(g_before.sa_flags & SA_SIGINFO) && g_before.sa_handler != SIG_DFL && g_before.sa_handler != SIG_IGN) {
        g_before.sa_handler(sig);
        return;
    }
    // As without this handler: the fault is taken again on return, and
    // ends the program with SIGBUS.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(SIGBUS, &plain, nullptr);
}

bool install() {
    static const bool installed = [] {
        if (const long page = ::sysconf(_SC_PAGESIZE); page > 0) g_page = std::uintptr_t(page);
        struct sigaction act {};
        act.sa_sigaction = on_bus;
        act.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&act.sa_mask);
        return ::sigaction(SIGBUS, &act, &g_before) == 0;
    }();
    return installed;
}

}  // namespace

std::unique_ptr<MappedFile> MappedFile::map(int fd, std::uint64_t size) {
    if (size == 0 || size > std::uint64_t(SIZE_MAX / 2) || !install()) return nullptr;
    const std::lock_guard hold(g_lock);
    int slot = 0;
    while (slot < kSlots && g_slots[slot].base.load(std::memory_order_relaxed)) ++slot;
    if (slot == kSlots) return nullptr;
    void* const at = ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) return nullptr;
    Slot& s = g_slots[slot];
    s.cut.store(false, std::memory_order_relaxed);
    s.size.store(std::size_t(size), std::memory_order_release);
    s.base.store(static_cast<char*>(at), std::memory_order_release);
    return std::unique_ptr<MappedFile>(new MappedFile(static_cast<char*>(at), std::size_t(size), slot));
}

MappedFile::~MappedFile() {
    {
        const std::lock_guard hold(g_lock);
        g_slots[slot_].base.store(nullptr, std::memory_order_release);
    }
    ::munmap(base_, size_);
}

bool MappedFile::cut_short() const { return g_slots[slot_].cut.load(std::memory_order_acquire); }

}  // namespace crengine_shim
