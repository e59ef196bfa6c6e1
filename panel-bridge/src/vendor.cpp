/*
 * Ties the bridge to one verified copy of the vendor's display library. The caller picks the
 * board, compares the file's digest and then loads through the same descriptor, so the path is not
 * looked up again in between. Symbols are taken only if they lie in that loaded object, and a last
 * pass over the loaded objects looks for a second copy. Objects are told apart by their link map
 * pointer, not by name.
 */
#include "vendor.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "orvell_formats/sha256.h"
#include "orvell_platform/profile.h"

namespace panel_bridge {

using orvell_platform::Error;
using orvell_platform::fail;
using orvell_platform::Result;
using orvell_platform::Status;

std::optional<Board> board_of(std::string_view model) {
    const auto* profile = orvell_platform::profile_for_model(model);
    if (!profile) return std::nullopt;
    switch (profile->remarkable) {
        case orvell_platform::RemarkableGeneration::Remarkable2:
            return Board::Remarkable2;
        case orvell_platform::RemarkableGeneration::PaperPure:
            return Board::PaperPure;
        case orvell_platform::RemarkableGeneration::None:
        case orvell_platform::RemarkableGeneration::Remarkable1:
            break;
    }
    return std::nullopt;
}

Result<std::string> digest_of(int fd) {
    // Hashing starts at the descriptor's current offset, so it must be at the start of the file
    // for the digest to cover all of it.
    orvell_formats::sha256::Hasher h;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return orvell_platform::fail_errno(errno);
        }
        if (n == 0) break;
        h.update(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    return h.finish_hex();
}

namespace {

std::string dl_error() {
    const char* e = ::dlerror();
    return e ? e : "unknown error";
}

const link_map* map_of(void* handle) {
    link_map* lm = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &lm) != 0) return nullptr;
    return lm;
}

// The object that defines the address.
const link_map* owner_of(const void* address) {
    Dl_info info{};
    link_map* lm = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) == 0) return nullptr;
    return lm;
}

}  // namespace

Result<void*> load_verified(int fd) {
    // The loader gives back the object it loaded before under a name, and a
    // descriptor's number comes again once its descriptor is closed: a
    // second load in this process (a test program's) through the number an
    // earlier one used would get the earlier file, not the one verified. Each
    // load goes by a name of its own, the same path with a "./" more.
    static std::atomic<unsigned> loads{0};
    std::string path = "/proc/self/fd/";
    // The first load adds nothing; the third, with descriptor 7, opens "/proc/self/fd/././7".
    for (unsigned k = loads.fetch_add(1); k > 0; --k) path += "./";
    path += std::to_string(fd);
    // RTLD_NOW makes an unresolved function fail here rather than at its first call, and
    // RTLD_LOCAL keeps the library's symbols from resolving references in objects loaded later.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return fail(Error::other("the verified vendor display library would not load: " + dl_error()));
    return handle;
}

Result<EntryPoints> resolve_entry_points(void* handle) {
    const link_map* own = map_of(handle);
    if (!own) return fail(Error::other("the vendor display library's handle names no object"));
    auto find = [&](const char* symbol) -> Result<void*> {
        ::dlerror();
        void* p = ::dlsym(handle, symbol);
        if (!p) return fail(Error::not_found(std::string("the vendor display library has no ") + symbol));
        // dlsym on a handle also searches the library's dependencies, so a symbol that is found
        // may still belong to another object.
        if (owner_of(p) != own)
            return fail(Error::other(std::string(symbol) + " does not lie in the verified vendor display library"));
        return p;
    };
    EntryPoints e;
    // Each symbol is paired with the field that receives its address; the first one that fails
    // ends the whole look-up, so a caller never gets a partly filled set.
    for (auto [symbol, slot] : {std::pair<const char*, void**>{kInstanceSymbol, reinterpret_cast<void**>(&e.instance)},
                                {kSyncSymbol, reinterpret_cast<void**>(&e.sync)},
                                {kScreenModeSymbol, reinterpret_cast<void**>(&e.ui_screen_mode)},
                                {kModeItemMetaSymbol, const_cast<void**>(&e.mode_item_meta)},
                                {kFramebufferMetaSymbol, const_cast<void**>(&e.framebuffer_meta)}}) {
        auto p = find(symbol);
        if (!p) return fail(p.error());
        *slot = *p;
    }
    return e;
}

Status no_other_copy(void* handle) {
    const link_map* own = map_of(handle);
    if (!own) return fail(Error::other("the vendor display library's handle names no object"));
    // The names are copied out first, so that dlopen and dlclose are not called from inside the
    // loader's own walk over its objects.
    std::vector<std::string> names;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            // The main program is listed with an empty name and is skipped.
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const auto& name : names) {
        // RTLD_NOLOAD loads nothing: it gives a handle only for an object already in the process.
        // That handle adds a reference, which the dlclose below gives back.
        void* other = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!other) continue;
        const link_map* lm = map_of(other);
        void* entry = lm && lm != own ? ::dlsym(other, kInstanceSymbol) : nullptr;
        // An object that merely depends on the vendor's library finds the symbol through it. Only
        // one that defines the symbol itself counts as a copy.
        const bool copy = entry && owner_of(entry) == lm;
        ::dlclose(other);
        if (copy) return fail(Error::other(name + " is a second copy of the vendor display library"));
    }
    return {};
}

}  // namespace panel_bridge
