// Installing a staged package so that it can be undone.
//
// Before any installed file changes, activate records every path it will
// write in packages/pending.json, copies each file it will replace into
// packages/backups/<identity>-<nanoseconds>/, and flushes both to the disk.
// Then every new file goes in through a flushed temporary and a rename, and
// last the installed record packages/installed/<kind>-<id>.json. A failure
// rolls back at once (recover); a process killed half-way leaves the
// journal for the next recover. The journal stays after success too, until
// commit or recover ends the pending state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "orvell_packages/manifest.h"

namespace orvell_packages {

struct JournalEntry {
    bool existed = false;
    std::uint32_t mode = 420;  // the old file's permission bits; 420 when there was none
    std::string path;          // relative to the installation root
    friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

struct RollbackJournal {
    std::string backup;   // <identity>-<nanoseconds>, under packages/backups/
    std::string package;  // the identity being activated
    std::vector<JournalEntry> records;
};

// The journal as written: compact, members in byte order of their names, no
// final line feed.
std::string journal_text(const RollbackJournal& journal);

Status activate(const std::filesystem::path& root, const std::filesystem::path& staged,
                const PackageManifest& manifest);

// Copies the old files into backup_dir (each flushed up to packages/), then
// writes packages/pending.json; on failure removes backup_dir.
Status write_rollback_journal(const std::filesystem::path& root, const std::filesystem::path& backup_dir,
                              const RollbackJournal& journal);

// Writes every payload file from the staged directory into the root, each
// checked again against the manifest, then the installed record.
Status install_staged(const std::filesystem::path& root, const std::filesystem::path& staged,
                      const PackageManifest& manifest, const std::filesystem::path& installed_record);

// The sum of the sizes of the existing files the records name (saturating).
Result<std::uint64_t> backup_bytes(const std::vector<JournalEntry>& records, const std::filesystem::path& root);

namespace testing {
// Called after every change that activation and recovery make on the disk,
// with a short name of the step; a test kills the process there.
void set_step_hook(void (*hook)(const char* step)) noexcept;
}  // namespace testing

// Calls the step hook, if any.
void step_done(const char* step) noexcept;

}  // namespace orvell_packages
