// The reader's per-book state: small text files side by side in one folder,
// named after the book's identity (the SHA-256 hex of its path text).
//
// Every operation exists twice: a form ending in _in that takes the folder
// first, and a plain form that works in the data folder (data_dir). Nothing
// is held between calls; every call goes to the files. Writers build the
// whole text, write it under "{name}.new" and rename it into place, so a
// reader sees the old file or the new one, never a mix. Messages are
// diagnostic lines "velmar-reader: ..." on standard error.
//
// A saved file that exists but cannot be used (unreadable, or not a
// position) is renamed to "{name}.unreadable" before anything could write
// over it, so what it held is never lost to the next save.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/int128.h"
#include "orvell_records/notes.h"
#include "orvell_records/readerface.h"
#include "orvell_records/speed.h"
#include "orvell_records/typography.h"

namespace orvell_records::store {

namespace fs = std::filesystem;
using u128 = orvell_platform::u128;

// ---- Folders and identity ----

// The reader-state folder (VELMAR_READER_STATE_DIR), else "/var/lib/velmar/reader":
// the device's internal partition, lost when it is flashed again.
fs::path state_dir();
// VELMAR_DATA_DIR; empty when unset.
fs::path env_data_dir();
// The raw data folder when not empty, else the state folder.
fs::path data_dir();
// dir/"doccache": the document engine's cache folder.
fs::path doc_cache_dir(const fs::path& dir);
// The lowercase SHA-256 hex of the book's path bytes, exactly as given.
std::string digest_of(std::string_view book);

// The two start-up warnings when the data folder falls back to the state
// folder; none when the raw data folder is set.
std::vector<std::string> warnings_for(const fs::path& raw_data_dir, const fs::path& state_dir);
std::vector<std::string> fallback_warnings();

// Whether a file is reading state worth carrying across (".home", the
// extensions pos, type, read, sync, notes, and face.conf, reader.conf).
bool is_durable_name(std::string_view name);

// ---- Position "{digest}.pos" ----

// The whole file, or none: missing (silently), unreadable, over 4096 bytes
// or not UTF-8 (each with a message).
std::optional<std::string> read_pos(const fs::path& path);

std::optional<std::string> load_in(const fs::path& dir, std::string_view book);
std::optional<std::string> load(std::string_view book);

// The position line, "bars=on|off", and "relayout={ms}" when given.
void save_in(const fs::path& dir, std::string_view book, std::string_view position, bool bars,
             std::optional<u128> relayout_ms);
void save(std::string_view book, std::string_view position, bool bars, std::optional<u128> relayout_ms);

// None: where the device left them.
std::optional<bool> load_bars_in(const fs::path& dir, std::string_view book);
std::optional<bool> load_bars(std::string_view book);
// None: measure it again.
std::optional<u128> load_relayout_in(const fs::path& dir, std::string_view book);
std::optional<u128> load_relayout(std::string_view book);

// Modification time of the position file in whole seconds since 1970; 0
// when missing, unreadable or before 1970.
std::uint64_t modified_in(const fs::path& dir, std::string_view book);

// ---- Typography "{digest}.type" ----

typography::Typography load_typography_in(const fs::path& dir, std::string_view book);
typography::Typography load_typography(std::string_view book);
// With no control set the file is deleted instead.
void save_typography_in(const fs::path& dir, std::string_view book, const typography::Typography& t);
void save_typography(std::string_view book, const typography::Typography& t);

// ---- Annotations "{digest}.notes" ----

fs::path notes_file_for_in(const fs::path& dir, std::string_view book);
fs::path notes_file_for(std::string_view book);
// A file with lines this build cannot read keeps a copy of itself as
// "{name}.unreadable", so the next save loses none of what a person wrote.
std::vector<notes::Annotation> load_notes_in(const fs::path& dir, std::string_view book);
std::vector<notes::Annotation> load_notes(std::string_view book);
// Reports failure to the caller (the error's message is the sentence).
orvell_platform::Status save_notes_in(const fs::path& dir, std::string_view book,
                                      const std::vector<notes::Annotation>& list);
orvell_platform::Status save_notes(std::string_view book, const std::vector<notes::Annotation>& list);

// ---- Home's record "{digest}.home" and thumbnail "{digest}.thumb.pgm" ----

fs::path home_file_for_in(const fs::path& dir, std::string_view book);
fs::path thumb_file_for_in(const fs::path& dir, std::string_view book);
// Writes both through readerface::write_home and logs each problem.
void save_home_in(const fs::path& record_dir, const fs::path& thumb_dir, std::string_view book,
                  const readerface::Facts& facts, const readerface::Change& thumb);

// ---- Reading record "{digest}.read" and the sessions log ----

// One sitting as the reader hands it over at its end.
struct Sitting {
    std::optional<std::uint64_t> started;  // UTC seconds since 1970
    std::uint64_t pages = 0;
    std::uint64_t seconds = 0;
    bool operator==(const Sitting&) const = default;
};

inline constexpr std::uint64_t sessions_limit = 65536;  // the log is shortened past this
inline constexpr std::uint64_t sessions_keep = 32768;   // ... to its newest lines within this

speed::Speed load_speed_in(const fs::path& dir, std::string_view book);
speed::Speed load_speed(std::string_view book);
// The empty record is not stored: the file is deleted instead.
void save_speed_in(const fs::path& dir, std::string_view book, const speed::Speed& s);
void save_speed(std::string_view book, const speed::Speed& s);

// Appends one line to dir/"sessions.read", first shortening a log that has
// passed sessions_limit bytes. A sitting of 0 pages and 0 seconds is not written.
void append_session_in(const fs::path& dir, const Sitting& sitting);
void append_session(const Sitting& sitting);

// ---- One-time moves from the older layout ----

// Copies durable reading state from old to new once (marker
// ".velmar-migrated" in new); never deletes, never overwrites.
std::vector<std::string> migrate(const fs::path& old_dir, const fs::path& new_dir);
// Moves covers and thumbnails from the card to the cache once (marker
// ".velmar-cached" on the card).
std::vector<std::string> migrate_cache(const fs::path& card, const fs::path& cache);

}  // namespace orvell_records::store
