/*
 * Opens archives through the C calls of mu.h and turns their return codes and fixed error buffers
 * into a bool and a string. The three openers differ just in the call they make, and each hands
 * its result to adopt, which alone stores a new handle from an opener. Listing and reading then
 * use the stored engine and handle together, so an open must have succeeded first. Bytes a read
 * returns are copied into the caller's string and freed here.
 */
#include "archive.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace crengine_shim {

bool MuArchive::open(mu_engine* mu, const std::string& path, MuArchive& out, std::string& error) {
    mu_archive* a = nullptr;
    char err[MU_ERR_SIZE] = {0};
    const int rc = mu_archive_open(mu, path.c_str(), &a, err);
    return out.adopt(mu, rc, a, err, error);
}

bool MuArchive::open_bytes(mu_engine* mu, std::string_view bytes, MuArchive& out, std::string& error) {
    mu_archive* a = nullptr;
    char err[MU_ERR_SIZE] = {0};
    const int rc =
        mu_archive_open_memory(mu, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &a, err);
    return out.adopt(mu, rc, a, err, error);
}

bool MuArchive::open_mobi(mu_engine* mu, const unsigned char* bytes, std::size_t len, MuArchive& out,
                          std::string& error) {
    mu_archive* a = nullptr;
    char err[MU_ERR_SIZE] = {0};
    const int rc = mu_mobi_open(mu, bytes, len, &a, err);
    return out.adopt(mu, rc, a, err, error);
}

// The old archive is dropped after rc is checked, so a failed open leaves the owner with the
// archive it held before.
bool MuArchive::adopt(mu_engine* mu, int rc, mu_archive* a, const char* err, std::string& error) {
    if (rc != 0) {
        error = err;
        return false;
    }
    drop();
    mu_ = mu;
    a_ = a;
    return true;
}

MuArchive::MuArchive(MuArchive&& other) noexcept
    : mu_(std::exchange(other.mu_, nullptr)), a_(std::exchange(other.a_, nullptr)) {}

MuArchive& MuArchive::operator=(MuArchive&& other) noexcept {
    // Without this test a self-move would drop the handle and end up empty.
    if (this != &other) {
        drop();
        mu_ = std::exchange(other.mu_, nullptr);
        a_ = std::exchange(other.a_, nullptr);
    }
    return *this;
}

MuArchive::~MuArchive() { drop(); }

void MuArchive::drop() {
    if (a_) mu_archive_drop(mu_, a_);
    // Nulling the handle makes a second drop do nothing.
    a_ = nullptr;
}

bool MuArchive::names(std::vector<std::string>& out, std::string& error) const {
    int count = 0;
    char err[MU_ERR_SIZE] = {0};
    if (mu_archive_count(mu_, a_, &count, err) != 0) {
        error = err;
        return false;
    }
    out.clear();
    for (int i = 0; i < count; ++i) {
        char name[kNameRoom];
        // A skipped entry shifts the later ones, so a position in out may differ from the
        // archive's index.
        if (mu_archive_name(mu_, a_, i, name, sizeof name, err) != 0) continue;
        out.emplace_back(name);
    }
    return true;
}

bool MuArchive::read(const std::string& name, std::string& out, std::string& error, bool listed) const {
    unsigned char* bytes = nullptr;
    std::size_t len = 0;
    char err[MU_ERR_SIZE] = {0};
    if ((listed ? mu_archive_read_listed : mu_archive_read)(mu_, a_, name.c_str(), &bytes, &len, err) != 0) {
        error = err;
        return false;
    }
    out.assign(reinterpret_cast<char*>(bytes), len);
    std::free(bytes);
    return true;
}

bool MuArchive::read_within(const std::string& name, std::uint64_t most, std::string& out, std::string& error,
                            bool& past, bool listed) const {
    unsigned char* bytes = nullptr;
    std::size_t len = 0;
    int over = 0;
    char err[MU_ERR_SIZE] = {0};
    // One byte more than most is read to tell an entry of most bytes from a
    // longer one, so most + 1 must fit.
    const std::size_t at_most = std::size_t(std::min<std::uint64_t>(most, SIZE_MAX - 1));
    const int rc = mu_archive_read_within(mu_, a_, name.c_str(), listed ? 0 : 1, at_most, &bytes, &len, &over, err);
    // Set before rc is judged, so a caller given false can tell an entry over the bound from
    // another failure.
    past = over != 0;
    if (rc != 0) {
        error = err;
        return false;
    }
    out.assign(reinterpret_cast<char*>(bytes), len);
    std::free(bytes);
    return true;
}

}  // namespace crengine_shim
