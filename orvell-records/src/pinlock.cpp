/*
 * Keeps a four-digit PIN as a salt and a derived value, and limits wrong entries with a timed
 * lockout. set_pin stores what derive returns, and check derives again from the stored salt and
 * count and compares. PinGate stands in front of check: load restores the wrong count and lockout
 * from a file, and try_pin updates them and saves after each PIN it passes to check. In memory a
 * lockout is measured on the now counter; in the file it is wall-clock time.
 */
#include "orvell_records/pinlock.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>

#include "orvell_formats/decimal_text.h"
#include "orvell_formats/keyvalue.h"
#include "orvell_formats/md5.h"
#include "orvell_formats/sha256.h"

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace orvell_records::pinlock {
namespace {

namespace text = orvell_platform::text;

bool four_digits(std::string_view pin) {
    if (pin.size() != 4) return false;
    for (char c : pin) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Only lower-case digits count. The newer form contains '$', so it can never be taken for this
// one.
bool is_hex64(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// The earlier build's value: SHA-256 of the SHA-256 digest of "salt:PIN".
std::string legacy_hash(std::string_view pin, std::string_view salt) {
    std::string input(salt);
    input += ':';
    input += pin;
    const auto d = orvell_formats::sha256::digest(input);
    return orvell_formats::sha256::hex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

bool same(std::string_view a, std::string_view b) {
    // The sizes must match first, because CRYPTO_memcmp reads a.size() bytes from both. Its
    // running time does not depend on where the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// The result carries its own iteration count, which check reads back, so stored values still match
// after the default count changes.
std::string derive(std::string_view pin, std::string_view salt, std::uint32_t iterations) {
    std::array<unsigned char, 32> key{};
    if (PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                          static_cast<int>(key.size()), key.data()) != 1) {
        // Empty means failure. set_pin refuses it, and in check it cannot equal the stored hash,
        // which is not empty by then.
        return {};
    }
    return std::string(kScheme) + "$" + std::to_string(iterations) + "$" +
           orvell_formats::md5::to_hex(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

bool PinSettings::apply_key(std::string_view key, std::string_view value) {
    key = text::trim(key);
    value = text::trim(value);
    if (key == "lock")
        lock = value == "on";
    else if (key == "lock-salt")
        salt = std::string(value);
    else if (key == "lock-hash")
        hash = std::string(value);
    else
        return false;
    return true;
}

std::string PinSettings::to_text() const {
    return "#\n"
           "# lock is the PIN asked for at boot and on every wake from sleep: on\n"
           "# or off. lock-salt and lock-hash are what the four digits are kept\n"
           "# as; neither is the PIN. A file named unlock in this folder clears it.\n"
           "lock=" +
           std::string(lock ? "on" : "off") + "\nlock-salt=" + salt + "\nlock-hash=" + hash + "\n";
}

// Returns the reason for a refusal, or nothing on success. The fields change only after every test
// has passed, so a failed call leaves the earlier PIN working.
std::optional<std::string> PinSettings::set_pin(std::string_view pin, std::string_view new_salt) {
    if (!four_digits(pin)) return "a PIN is four digits";
    if (new_salt.empty()) return "no salt";
    std::string value = derive(pin, new_salt);
    if (value.empty()) return "the PIN could not be derived";
    salt = std::string(new_salt);
    hash = std::move(value);
    lock = true;
    return std::nullopt;
}

bool PinSettings::check(std::string_view pin) const {
    if (!four_digits(pin) || salt.empty() || hash.empty()) return false;
    if (is_hex64(hash)) return same(legacy_hash(pin, salt), hash);
    // scheme$iterations$hex
    const std::size_t a = hash.find('$');
    // Without this test npos + 1 would wrap to 0 and the search would start again from the front.
    const std::size_t b = a == std::string::npos ? a : hash.find('$', a + 1);
    if (b == std::string::npos || std::string_view(hash).substr(0, a) != kScheme) return false;
    const auto rounds = orvell_formats::detail::parse_u32(std::string_view(hash).substr(a + 1, b - a - 1));
    // A count that would make one check take minutes is not ours.
    if (!rounds || *rounds == 0 || *rounds > 10'000'000) return false;
    // derive rebuilds the whole string, so scheme and count are compared along with the hex.
    return same(derive(pin, salt, *rounds), hash);
}

bool PinSettings::legacy() const { return is_hex64(hash); }

PinGate PinGate::load(const std::filesystem::path& path, std::uint64_t now, std::int64_t wall_now) {
    PinGate g;
    g.file = path;
    g.wall_base = wall_now;
    g.mono_base = now;
    auto body = orvell_platform::files::read_whole(path, 4096);
    if (!body) return g;
    for (auto& [key, value] : orvell_formats::conf::pairs(*body)) {
        if (key == "wrong") {
            // The cap means a restored gate still has at least one try left before it locks.
            if (auto n = orvell_formats::detail::parse_u32(value)) g.wrong = std::min(*n, kTries - 1);
        } else if (key == "locked-until") {
            auto end = orvell_formats::detail::parse_u64(value);
            if (end && static_cast<std::int64_t>(*end) > wall_now) {
                // The now counter need not carry over between runs, so the time left is worked out
                // on the wall clock and added to now. With wall_now 1000, locked-until 1020 and
                // now 50, until becomes 70, if kLockOutSeconds is at least 20. The cap keeps a
                // wall clock that was set back from stretching the wait.
                const auto left = static_cast<std::uint64_t>(static_cast<std::int64_t>(*end) - wall_now);
                g.until = now + std::min(left, kLockOutSeconds);
            }
        }
    }
    return g;
}

void PinGate::save(std::uint64_t now) const {
    if (!file) return;
    // Wall time is the time at load plus what now has advanced since, so later changes to the
    // clock have no effect. now must not be below mono_base.
    const std::int64_t wall_now = wall_base + static_cast<std::int64_t>(now - mono_base);
    const std::uint64_t left = locked_for(now);
    const std::string end = left == 0 ? "0" : std::to_string(wall_now + static_cast<std::int64_t>(left));
    const std::string body =
        "# velmar-linux: the PIN lock's wrong entries; delete to reset.\nwrong=" + std::to_string(wrong) +
        "\nlocked-until=" + end + "\n";
    orvell_platform::files::WriteOptions options;
    options.mode = 0600;
    // A failed write is only logged; the count in memory still applies.
    if (auto ok = orvell_platform::files::write_whole(*file, body, options); !ok) {
        orvell_platform_linux::log::say(orvell_platform_linux::log::prefix() + "lock: cannot write " + file->string() +
                                        ": " + ok.error().message);
    }
}

TryOutcome PinGate::try_pin(const PinSettings& settings, std::string_view pin, std::uint64_t now) {
    // An entry during a lockout is neither checked nor counted, so it does not lengthen the wait.
    if (until && now < *until) return {TryOutcome::LockedOut, *until - now};
    until.reset();
    TryOutcome out;
    if (settings.check(pin)) {
        wrong = 0;
        out = {TryOutcome::Accepted, 0};
    } else if (++wrong >= kTries) {
        until = now + kLockOutSeconds;
        // Starts the count afresh, so kTries entries are available again once the lockout ends.
        wrong = 0;
        out = {TryOutcome::LockedOut, kLockOutSeconds};
    } else {
        out = {TryOutcome::Wrong, 0};
    }
    save(now);
    return out;
}

std::uint64_t PinGate::locked_for(std::uint64_t now) const noexcept {
    if (!until || *until <= now) return 0;
    return *until - now;
}

std::string PinGate::retry_text(std::uint64_t now, bool last_wrong) const {
    if (until && *until > now) return "Wait " + std::to_string(*until - now) + " seconds";
    return last_wrong ? "Try again" : "";
}

}  // namespace orvell_records::pinlock
