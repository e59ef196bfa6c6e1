// Whole-file reading and the one whole-file writer of the system.
//
// Every file the system writes goes through write_whole: the bytes go to a
// temporary name beside the target, are flushed and synced, and the temporary
// is renamed over the target, so a reader (or a power cut) sees the old file
// or the new one whole, never a mix and never an empty file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"

namespace orvell_platform::files {

struct WriteOptions {
    // Permission bits of the new file, set exactly (not filtered by umask).
    mode_t mode = 0644;
    // The temporary is named after the target's name with this added, with
    // "~", the process number and a count put in before its last extension
    // ("f.conf.~{pid}-{n}.new"), so that two writers (two processes, or two
    // threads of one) never share it, and a later start tells a dead
    // writer's temporary from a live one's. Empty is ".tmp".
    std::string temp_suffix = ".new";
    // fsync the file before the rename and the folder after it.
    bool sync = true;
    // When not empty, the name the temporary is made from (it must lie in
    // the target's folder), with the process number and a count put in as
    // above; temp_suffix is then not used.
    std::filesystem::path temp_path = {};
    // temp_path is used exactly as given and must not exist yet (O_EXCL), for
    // callers whose temporaries already carry a name of their own: a name
    // another writer holds is refused rather than truncated under it.
    bool exclusive = false;
    // Never replace an existing target: the rename is refused with EEXIST
    // (RENAME_NOREPLACE) and the temporary removed.
    bool no_replace = false;
};

// Which step of write_whole failed: writing the temporary or renaming it
// into place. Callers whose messages name the temporary or the target ask.
enum class WriteStep { Temporary, Rename };

// Writes data to path through a temporary of its own (made new, O_EXCL),
// the file's fsync, the rename and the folder's fsync. On failure the
// target is untouched and the temporary is removed; the error is the bare
// system error text (callers say which file).
// When failed_step is given, it is set to the step that failed.
Status write_whole(const std::filesystem::path& path, std::string_view data, const WriteOptions& options = {},
                   WriteStep* failed_step = nullptr);

// The same write for a file too large to hold in memory: fill writes the
// contents to the temporary's descriptor (write_to does the short writes);
// its failure leaves the target untouched, as any other.
Status write_whole_with(const std::filesystem::path& path, const std::function<Status(int fd)>& fill,
                        const WriteOptions& options = {}, WriteStep* failed_step = nullptr);

// A whole-file write made piece by piece over time, for bytes that arrive
// (a received file) or are too many to hold: the same temporary rule and
// the same steps as write_whole. Nothing reaches the target before commit;
// one dropped or discarded first removes its temporary.
class StagedFile {
public:
    // Makes the temporary for path (as write_whole would).
    static Result<StagedFile> open(const std::filesystem::path& path, const WriteOptions& options = {});
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    // The temporary's descriptor, for writing (write_to) and its times.
    int fd() const noexcept { return fd_; }
    const std::string& temp_path() const noexcept { return temp_; }
    // The file's fsync, the rename and the folder's fsync; on failure the
    // temporary is removed and the target untouched.
    Status commit(WriteStep* failed_step = nullptr);
    // Removes the temporary; the target stays as it was.
    void discard() noexcept;

private:
    StagedFile() = default;
    std::filesystem::path path_;
    std::string temp_;
    int fd_ = -1;
    bool sync_ = true;
    bool no_replace_ = false;
};

// Writes all of data to fd, retrying short writes and interruptions.
Status write_to(int fd, std::string_view data);

// Removes the temporaries that writers of path, with these options, left
// when they were stopped before their rename: the plain temporary name and
// every one with a process number and a count in it. For a caller that
// stops a writer (a child it killed) and cleans up after it; other files
// in the folder are left alone.
void remove_temporaries(const std::filesystem::path& path, const WriteOptions& options = {});

// Removes from folder the temporaries that writers which died before their
// rename left there (a program killed mid-save): only the names
// write_whole and the C tools' writer make ("{stem}.~{pid}-{n}{ext}", and
// the older "{stem}.{pid}-{n}.new" or ".tmp"), and only those whose process
// is not running and whose lock nobody holds, so a temporary that another
// live program is writing right now (the reader beside the session, two
// thumbnail jobs) is never touched. Returns how many were removed. A
// program calls it at its start for the folders that are its own (no
// person's files in them); its first write into any other folder sweeps
// that one the same way, but only for the "~" names: a person's
// "Report.2021-05.tmp" beside the books has the older names' shape.
std::size_t sweep_temporaries(const std::filesystem::path& folder);

// Sweeps the folder of file now, as the first write of file there would
// (once for the process: that write does not sweep again): the "~" names,
// and the older names of file itself. For a start that knows a file it
// will write in a folder that is not its own (the sidecar beside the book
// it opens), so what a kill left there goes before it is up. Returns how
// many were removed.
std::size_t sweep_beside(const std::filesystem::path& file);

// A file to stage bytes in before a write (a word index's pages), in the
// folder of beside and gone with its descriptor: a file with no name where
// the file system allows it, else a temporary named as write_whole names
// one from beside, locked and unlinked at once, so a kill in between leaves
// a name the next sweep takes. Its folder is swept first, as at a first
// write there. Open for reading and writing.
Result<UniqueFd> open_spool(const std::filesystem::path& beside);

// Told of every sweep that removed something (folder, how many), from the
// start's sweeps and the first writes' alike; a program's start sets it to
// its log. None by default: the sweeps still happen, unsaid.
using SweepReport = void (*)(const std::filesystem::path& folder, std::size_t removed);
void report_sweeps(SweepReport report) noexcept;
// Tells that report of a sweep made by a writer whose temporaries carry
// names of their own (the annotation export's); nothing when none was
// removed.
void report_swept(const std::filesystem::path& folder, std::size_t removed) noexcept;

// Reads a whole file. A file larger than max_bytes is refused with an
// InvalidData error ("{path} is larger than {max} bytes"); the refusal is
// made before any memory is reserved for the contents. Anything but a
// regular file (a pipe, a device, a socket) is refused at once, never waited
// on ("{path} is not a regular file").
Result<std::string> read_whole(const std::filesystem::path& path, std::size_t max_bytes = 64u << 20);

// Creates a folder and its missing parents with the given mode, narrowed by
// the umask as mkdir does.
Status make_dirs(const std::filesystem::path& path, mode_t mode = 0755);

namespace testing {
// From now on every temporary write_whole opens fails with the system error
// code (0 ends it): a test's way to fail a write before its rename where no
// folder can be made read-only (as root).
void fail_temporaries(int code) noexcept;
// Forgets which folders this process swept, so that its next write into
// each sweeps it again, as at a program's start.
void forget_sweeps() noexcept;
}  // namespace testing

}  // namespace orvell_platform::files
