// The PIN lock: its settings (whether the lock is on, and the salt and hash
// that stand for the four digits), setting and checking a PIN, and the gate
// that counts wrong entries and locks entry out for a while.
//
// The PIN itself is never stored. A new PIN is kept as a slow, salted
// key derivation (PBKDF2-HMAC-SHA256) under a versioned value,
//     lock-hash=pbkdf2-sha256${iterations}${64 hex digits}
// because four digits are only ten thousand guesses: a fast hash of them is
// read back from a copied card in moments. A bare 64-digit hash written by
// an earlier build (SHA-256 of the SHA-256 of "salt:PIN") is still accepted,
// and legacy() says so, so the owner can store the PIN anew after the next
// right entry. Hashes are compared in constant time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvell_records::pinlock {

// Rounds of the key derivation of a new PIN: a fraction of a second on the
// devices, so a lock page barely notices, while a guess costs as much.
inline constexpr std::uint32_t kIterations = 200000;
inline constexpr std::string_view kScheme = "pbkdf2-sha256";

struct PinSettings {
    std::string salt;  // empty: no PIN has been set
    std::string hash;  // the versioned derivation, or empty
    bool lock = false;

    // Takes `lock`, `lock-salt` and `lock-hash` (key and value trimmed);
    // false for any other key, which changes nothing.
    bool apply_key(std::string_view key, std::string_view value);
    // The block written into home.conf and the session's PIN file: a "#"
    // line, three comment lines and the three keys.
    std::string to_text() const;

    // Stores a new salt and hash and turns the lock on; on failure returns
    // "a PIN is four digits" or "no salt" and changes nothing.
    std::optional<std::string> set_pin(std::string_view pin, std::string_view salt);
    // Whether pin is the set PIN. A malformed PIN, no salt or no hash never
    // match.
    bool check(std::string_view pin) const;
    // The stored hash is the earlier build's fast form.
    bool legacy() const;

    bool operator==(const PinSettings&) const = default;
};

// The stored value for a PIN and salt with the current scheme.
std::string derive(std::string_view pin, std::string_view salt, std::uint32_t iterations = kIterations);

struct TryOutcome {
    enum Kind : std::uint8_t { Accepted, Wrong, LockedOut };
    Kind kind = Wrong;
    std::uint64_t seconds_left = 0;  // with LockedOut
    bool operator==(const TryOutcome&) const = default;
};

// Wrong entries in a row before a lock-out, and how long it lasts.
inline constexpr std::uint32_t kTries = 5;
inline constexpr std::uint64_t kLockOutSeconds = 30;

// Counts wrong entries and locks entry out after the fifth in a row. Time is
// whole seconds of a monotonic clock from any start the owner chooses.
//
// A gate bound to a file (load) writes its count and the wall-clock end of
// any lock-out after every entry, and takes them back when made again, so
// restarting the program neither ends a lock-out nor clears the count. The
// owner's "unlock" file stays the way to clear a forgotten PIN by hand.
struct PinGate {
    std::optional<std::uint64_t> until;
    std::uint32_t wrong = 0;
    std::optional<std::filesystem::path> file;
    // Wall-clock seconds since 1970 at monotonic second `mono_base`.
    std::int64_t wall_base = 0;
    std::uint64_t mono_base = 0;

    // The gate kept in `path` (missing or unreadable: a fresh gate). `now`
    // is the gate's monotonic time and `wall_now` the seconds since 1970 at
    // that moment; a lock-out's end in the past is over, and one further
    // ahead than a whole lock-out (a clock set back) counts as a whole one.
    static PinGate load(const std::filesystem::path& path, std::uint64_t now, std::int64_t wall_now);

    TryOutcome try_pin(const PinSettings& settings, std::string_view pin, std::uint64_t now);
    std::uint64_t locked_for(std::uint64_t now) const noexcept;
    // "Wait {n} seconds", "Try again" after a wrong entry, else empty.
    std::string retry_text(std::uint64_t now, bool last_wrong) const;

private:
    void save(std::uint64_t now) const;
};

}  // namespace orvell_records::pinlock
