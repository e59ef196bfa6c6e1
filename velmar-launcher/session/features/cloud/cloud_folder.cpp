#include "features/cloud/cloud_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <unordered_set>
#include <dirent.h>
#include <cstdlib>
#include <csignal>
#include <cctype>

#include <unicode/uchar.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"

namespace velmar_launcher::cloud {

namespace {

std::string_view trim(std::string_view s) { return orvell_platform::text::trim(s); }

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// A folder inside an account: no control character, "\\" or ":", no
// leading "/", and no part that starts with "." or holds "..".
bool relative_folder(std::string_view f) {
    for (std::size_t i = 0; i < f.size();) {
        char32_t c = orvell_platform::text::decode_utf8(f, i);
        if (is_control(c) || c == '\\' || c == ':') return false;
    }
    if (f.starts_with("/")) return false;
    for (std::size_t i = 0; i <= f.size();) {
        auto slash = f.find('/', i);
        std::string_view part = f.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i);
        if (part.starts_with(".") || part.find("..") != std::string_view::npos) return false;
        if (slash == std::string_view::npos) break;
        i = slash + 1;
    }
    return true;
}

// A key of an account type without a list of its own that names
// something on the device rather than on the storage: a file or folder to
// read or write (key files, credential files, caches), a program or a
// process to run (token helpers, ssh, credential processes), links to
// follow, credentials from the environment, where tokens are fetched, other
// accounts to combine, and rclone's overrides. Written with dashes or in
// capitals, rclone reads the same key.
bool reaches_the_device(std::string_view key) {
    std::string k;
    for (char c : key) k += c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (k.find('.') != std::string::npos) return true;
    for (std::string_view end : {"_file", "_command", "_process", "_path", "_dir", "_agent"})
        if (k.ends_with(end)) return true;
    for (std::string_view whole :
         {"ssh", "env_auth", "profile", "auth_url", "token_url", "links", "copy_links", "upstreams", "remote"})
        if (k == whole) return true;
    return false;
}

// The settings each account type may carry into the private copy: only
// what reaches the storage (addresses, names, keys, tokens, the storage's
// own choices). For the types listed here every other option of rclone is
// refused, as are keys this list does not know: many options name a file
// to read, a program or a process to run (bearer token helpers, shared
// credential files whose profiles run a credential process, service
// account files, ssh, metadata mappers, global overrides), and new ones
// come with new rclone versions. Any other type is imported too, its keys
// held to reaches_the_device(); a wrapping account's "remote" is checked
// against the other accounts (parse_conf).
const std::vector<std::string_view>* key_list(std::string_view type) {
    static const std::unordered_map<std::string_view, std::vector<std::string_view>> allowed = {
        {"s3",
         {"provider", "access_key_id", "secret_access_key", "session_token", "region", "endpoint",
          "location_constraint", "acl", "bucket_acl", "storage_class", "server_side_encryption", "sse_kms_key_id",
          "force_path_style", "v2_auth", "no_check_bucket"}},
        {"drive",
         {"client_id", "client_secret", "token", "scope", "root_folder_id", "team_drive",
          "service_account_credentials"}},
        {"local", {}},
        {"webdav", {"url", "vendor", "user", "pass", "bearer_token"}},
        {"dropbox", {"client_id", "client_secret", "token"}},
        {"onedrive", {"client_id", "client_secret", "token", "region", "drive_id", "drive_type", "root_folder_id"}},
        // SFTP: the server, the login (a password, or a key written into
        // the account itself; a key file, an agent or an ssh program of the
        // device are refused) and how the server is spoken to. The hash
        // and server commands run on the server, not here.
        {"sftp",
         {"host",
          "user",
          "port",
          "pass",
          "key_pem",
          "key_file_pass",
          "shell_type",
          "md5sum_command",
          "sha1sum_command",
          "set_modtime",
          "disable_hashcheck",
          "use_insecure_cipher",
          "ask_password",
          "path_override",
          "skip_links",
          "subsystem",
          "server_command",
          "use_fstat",
          "disable_concurrent_reads",
          "disable_concurrent_writes",
          "idle_timeout",
          "chunk_size",
          "concurrency",
          "set_env",
          "ciphers",
          "key_exchange",
          "macs",
          "host_key_algorithms",
          "encoding",
          "description"}},
    };
    const auto it = allowed.find(type);
    return it == allowed.end() ? nullptr : &it->second;
}

bool allowed_key(std::string_view type, std::string_view key, std::string_view value) {
    if (key == "type") return true;
    // Exported accounts of many types say "env_auth = false", which asks
    // for nothing; true would make rclone read credentials from its
    // environment and files. The false words are those rclone reads.
    if (key == "env_auth")
        return value.empty() || value == "false" || value == "False" || value == "FALSE" || value == "f" ||
               value == "F" || value == "0";
    const auto* list = key_list(type);
    if (!list) return !reaches_the_device(key);
    return std::ranges::find(*list, key) != list->end();
}

// The lowest CPU priority and the idle input/output class, so a sync never
// slows the pages; set from here as soon as the child runs (failures
// ignored: the sync works without them).
void lower_priority(pid_t pid) {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), 19);
    constexpr int who_process = 1, idle_class = 3, class_shift = 13;
    ::syscall(SYS_ioprio_set, who_process, pid, idle_class << class_shift);
}

}  // namespace

CloudLayout CloudLayout::new_for(const fs::path& root) {
    CloudLayout l;
    l.rclone = root / "bin/rclone";
    l.card_conf = root / "books/rclone.conf";
    l.saved_conf = root / "preferences/rclone.conf";
    l.data = root / "data/cloud";
    l.books = root / "books";
    l.notes = root / "notes";
    return l;
}

bool CloudLayout::has_rclone() const {
    std::error_code ec;
    return fs::is_regular_file(rclone, ec);
}

std::string account_label(std::string_view type) {
    if (type == "s3") return "S3";
    if (type == "drive") return "Google Drive";
    if (type == "local") return "Local folder";
    if (type == "webdav") return "WebDAV / Nextcloud";
    if (type == "dropbox") return "Dropbox";
    if (type == "onedrive") return "OneDrive";
    return "Cloud storage";
}

bool valid_account_name(std::string_view name) {
    if (name.empty() || name.size() > 64 || trim(name).size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size();) {
        char32_t c = orvell_platform::text::decode_utf8(name, i);
        if (c == 0xFFFD) return false;
        if (c == ' ' || c == '_' || c == '-') continue;
        if (!u_isalnum(static_cast<UChar32>(c))) return false;
    }
    return true;
}

namespace {

// White space as rclone's configuration reader trims it (Go's
// unicode.IsSpace): ASCII blanks and the Unicode spaces U+0085, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
std::size_t space_at_start(std::string_view s) {
    if (s.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (std::string_view(" \t\n\v\f\r").find(s[0]) != std::string_view::npos) return 1;
    if (s.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (s.size() < 3) return 0;
    if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;
    if (b(0) == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) return 3;
    if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;
    if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
    return 0;
}

std::string_view go_trim(std::string_view s) {
    while (std::size_t n = space_at_start(s)) s.remove_prefix(n);
    for (bool cut = true; cut && !s.empty();) {
        cut = false;
        for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
            if (space_at_start(s.substr(s.size() - n)) == n) {
                s.remove_suffix(n);
                cut = true;
                break;
            }
        }
    }
    return s;
}

// One section as rclone keeps it: keys in order of first appearance, each
// with its last value, found through an index so that a large file reads
// in one pass.
struct ConfSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
    std::unordered_map<std::string, std::size_t> index;

    void set(std::string key, std::string value) {
        if (auto it = index.find(key); it != index.end()) {
            keys[it->second].second = std::move(value);
            return;
        }
        index.emplace(key, keys.size());
        keys.emplace_back(std::move(key), std::move(value));
    }
    const std::string* get(const std::string& key) const {
        auto it = index.find(key);
        return it == index.end() ? nullptr : &keys[it->second].second;
    }
};

// A key as the private copy can hold it plainly. rclone's options are
// plain words, so a key that is not one means nothing to rclone and is
// left out.
bool plain_key(std::string_view k) {
    if (k.empty() || k == "-" || go_trim(k).size() != k.size()) return false;
    if (std::string_view("\"`#;[").find(k.front()) != std::string_view::npos) return false;
    return k.find_first_of("=:\n\r") == std::string_view::npos;
}

// A value as the private copy writes it: plain where rclone reads it back
// unchanged, else between triple quotes, which rclone takes off up to the
// last triple quote of the line, so any value comes back whole.
std::string written_value(std::string_view v) {
    const bool plain =
        go_trim(v).size() == v.size() && !v.starts_with('`') && !(v.size() >= 6 && v.starts_with("\"\"\""));
    return plain ? std::string(v) : "\"\"\"" + std::string(v) + "\"\"\"";
}

// rclone fills in "%(NAME)s" from other settings; a value that holds one
// could mean something else in the private copy than on the card.
bool has_substitution(std::string_view v) {
    for (std::size_t at = v.find("%("); at != std::string_view::npos; at = v.find("%(", at + 1)) {
        const std::size_t close = v.find(')', at + 2);
        if (close != std::string_view::npos && close > at + 2 && close + 1 < v.size() && v[close + 1] == 's')
            return true;
    }
    return false;
}

}  // namespace

ParsedConf parse_conf(std::string_view text) {
    // The file as rclone's reader takes it: a name given twice is one
    // section, a key given twice keeps its last value, "key: value" is
    // "key = value", quotes come off keys and off values in back quotes or
    // triple quotes, and a line it cannot read makes the whole file
    // unreadable. Lines before the first section are rclone's DEFAULT.
    ParsedConf out;
    std::vector<ConfSection> sections;
    std::unordered_map<std::string, std::size_t> section_index;
    ConfSection* current = nullptr;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::size_t number = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t nl = text.find('\n', i);
        const std::string_view raw = text.substr(i, nl == std::string_view::npos ? std::string_view::npos : nl - i);
        i = nl == std::string_view::npos ? text.size() : nl + 1;
        ++number;
        const std::string_view line = go_trim(raw);
        const auto unreadable = [&] {
            if (!out.unreadable) out.unreadable = "line " + std::to_string(number);
        };
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            const std::string name(go_trim(line.substr(1, line.size() - 2)));
            if (name.empty()) {
                unreadable();
                continue;
            }
            auto [it, added] = section_index.emplace(name, sections.size());
            if (added) sections.push_back({name, {}, {}});
            current = &sections[it->second];
            continue;
        }
        std::string key;
        std::size_t sep = 0;
        if (line.front() == '"' || line.front() == '`') {
            const std::string_view quote = line.front() == '`'                              ? std::string_view("`")
                                           : line.size() >= 6 && line.starts_with("\"\"\"") ? std::string_view("\"\"\"")
                                                                                            : std::string_view("\"");
            const std::size_t close = line.find(quote, quote.size());
            const std::size_t found = close == std::string_view::npos ? close : line.find_first_of("=:", close);
            if (found == std::string_view::npos) {
                unreadable();
                continue;
            }
            key = std::string(line.substr(quote.size(), close - quote.size()));
            sep = found;
        } else {
            sep = line.find_first_of("=:");
            if (sep == std::string_view::npos || sep == 0) {
                unreadable();
                continue;
            }
            key = std::string(go_trim(line.substr(0, sep)));
        }
        std::string_view right = go_trim(line.substr(sep + 1));
        std::string value;
        const std::string_view quote = right.size() >= 2 && right.front() == '`'          ? std::string_view("`")
                                       : right.size() >= 6 && right.starts_with("\"\"\"") ? std::string_view("\"\"\"")
                                                                                          : std::string_view();
        if (!quote.empty()) {
            // Up to the last closing quote; a value that runs on to the next
            // lines is more than this reader takes.
            const std::size_t close = right.substr(quote.size()).rfind(quote);
            if (close == std::string_view::npos) {
                unreadable();
                continue;
            }
            value = std::string(right.substr(quote.size(), close));
        } else {
            value = std::string(right);
        }
        if (!current) continue;  // rclone's DEFAULT: nothing of ours
        current->set(std::move(key), std::move(value));
    }

    // The sections that become accounts.
    const auto imported = [](const ConfSection& s) {
        return s.get("type") && s.name != "DEFAULT" && valid_account_name(s.name) &&
               std::none_of(s.keys.begin(), s.keys.end(), [](const auto& kv) { return has_substitution(kv.second); });
    };
    // An account that wraps another ("remote = other:folder": an alias, an
    // encrypted folder, a chunker...) may name only another account of this
    // file and a folder inside it, never a path or a local account of the
    // device, an account made up on the spot (":type:"), or a chain that
    // comes back to itself.
    const auto wraps_an_account = [&](const ConfSection& from) {
        std::vector<const ConfSection*> seen = {&from};
        for (const ConfSection* at = &from;;) {
            const std::string* remote = at->get("remote");
            if (!remote) return true;
            const std::size_t colon = remote->find(':');
            if (colon == std::string::npos || !relative_folder(std::string_view(*remote).substr(colon + 1)))
                return false;
            const auto next = section_index.find(remote->substr(0, colon));
            if (next == section_index.end()) return false;
            const ConfSection& to = sections[next->second];
            if (!imported(to) || *to.get("type") == "local") return false;
            if (std::ranges::find(seen, &to) != seen.end()) return false;
            seen.push_back(&to);
            at = &to;
        }
    };
    for (const ConfSection& s : sections) {
        if (!imported(s)) continue;
        const std::string* type = s.get("type");
        const bool listed = key_list(*type) != nullptr;
        for (const auto& [k, v] : s.keys) {
            if (out.refused_key || !plain_key(k)) continue;
            const bool ok = !listed && k == "remote" ? wraps_an_account(s) : allowed_key(*type, k, v);
            if (!ok) out.refused_key = s.name + ": " + k;
        }
        out.accounts.push_back({s.name, account_label(*type), *type == "local"});
        // The private copy holds these settings as written here, not the
        // card's text, so rclone reads back exactly what was checked.
        out.kept_text += "[" + s.name + "]\n";
        for (const auto& [k, v] : s.keys) {
            if (plain_key(k)) out.kept_text += k + " = " + written_value(v) + "\n";
        }
    }
    std::sort(out.accounts.begin(), out.accounts.end());
    return out;
}

std::vector<Account> parse_accounts(std::string_view text) { return parse_conf(text).accounts; }

Settings parse_settings(std::string_view text) {
    Settings s;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t nl = text.find('\n', i);
        std::string_view line = text.substr(i, nl == std::string_view::npos ? std::string_view::npos : nl - i);
        i = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line.ends_with("\r")) line.remove_suffix(1);
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "remote")
            s.remote = value;
        else if (key == "folder")
            s.folder = value;
        else if (key == "enabled")
            s.enabled = value == "yes";
    }
    return s;
}

std::string settings_text(const Settings& s) {
    return "remote=" + s.remote + "\nfolder=" + s.folder + "\nenabled=" + (s.enabled ? "yes" : "no") + "\n";
}

orvell_platform::Status write_private(const fs::path& path, std::string_view data) {
    if (auto made = orvell_platform::files::make_dirs(path.parent_path(), 0700); !made) return made;
    // A temporary of its own (never one a second writer or an old run left,
    // never through a link), the file's flush, the rename, the folder's flush.
    orvell_platform::files::WriteOptions options;
    options.mode = 0600;
    options.temp_suffix.clear();
    return orvell_platform::files::write_whole(path, data, options);
}

fs::path stage_folder(const fs::path& library) {
    return library.parent_path() / ("." + library.filename().string() + ".incoming");
}

namespace {

// Folders deeper than this in a stage or a library are left alone: each
// level holds a descriptor open while the walk is below it.
constexpr int kMaxDepth = 64;

orvell_platform::UniqueFd open_folder_at(int at, const char* name) {
    return orvell_platform::UniqueFd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The names in an open folder (not "." and ".."), read through a
// descriptor of its own so that the caller's stays where it is.
std::vector<std::string> names_in(int folder) {
    std::vector<std::string> names;
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return names;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return names;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(d);
    return names;
}

// Moves the stage folder from's files into the library folder to, each
// step relative to the two folders' descriptors: a link in the library is
// never followed (openat refuses it), and a file moved onto a link's name
// replaces the link, not what it points at.
void promote_into(int from, int to, int depth, orvell_platform::Status& result, bool& under_link) {
    for (const std::string& name : names_in(from)) {
        struct stat st {};
        if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            if (::renameat(from, name.c_str(), to, name.c_str()) != 0 && result)
                result = orvell_platform::fail_errno(errno);
            continue;
        }
        // rclone writes plain files and folders; anything else is not a book.
        if (!S_ISDIR(st.st_mode) || depth >= kMaxDepth) continue;
        const auto inner_from = open_folder_at(from, name.c_str());
        if (!inner_from) continue;
        if (::mkdirat(to, name.c_str(), 0777) != 0 && errno != EEXIST) {
            if (result) result = orvell_platform::fail_errno(errno);
            continue;
        }
        const auto inner_to = open_folder_at(to, name.c_str());
        if (!inner_to) {
            // A link (or a file) where the folder belongs: what the stage
            // holds for it is dropped.
            if (errno == ELOOP || errno == ENOTDIR) under_link = true;
            if (result) result = orvell_platform::fail_errno(errno);
            continue;
        }
        promote_into(inner_from.get(), inner_to.get(), depth + 1, result, under_link);
    }
}

}  // namespace

orvell_platform::Status promote_stage(const fs::path& stage, const fs::path& library) {
    orvell_platform::Status result;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(stage, ec))) return result;  // nothing was new
    const auto from = open_folder_at(AT_FDCWD, stage.c_str());
    const auto to = open_folder_at(AT_FDCWD, library.c_str());
    bool under_link = false;
    if (!from || !to)
        result = orvell_platform::fail_errno(errno);
    else
        promote_into(from.get(), to.get(), 0, result, under_link);
    fs::remove_all(stage, ec);
    if (under_link) return orvell_platform::fail_errno(ELOOP);
    return result;
}

std::optional<std::vector<std::string>> parse_listing(std::string_view csv) {
    // One field a record, as Go's CSV writer writes it: plain up to the line
    // feed, or in double quotes with a quote doubled inside.
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < csv.size();) {
        std::string field;
        if (csv[i] == '"') {
            for (++i;; ++i) {
                if (i >= csv.size()) return std::nullopt;
                if (csv[i] != '"') {
                    field += csv[i];
                    continue;
                }
                if (i + 1 < csv.size() && csv[i + 1] == '"') {
                    field += '"';
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            if (i < csv.size() && csv[i] == '\r') ++i;
            if (i < csv.size() && csv[i] != '\n') return std::nullopt;
        } else {
            const std::size_t nl = csv.find('\n', i);
            field = std::string(csv.substr(i, nl == std::string_view::npos ? std::string_view::npos : nl - i));
            if (field.ends_with('\r')) field.pop_back();
            if (field.find('"') != std::string::npos) return std::nullopt;
            i = nl == std::string_view::npos ? csv.size() : nl;
        }
        if (i < csv.size()) ++i;  // the line feed
        if (field.empty() || field.starts_with('/')) return std::nullopt;
        paths.push_back(std::move(field));
    }
    return paths;
}

namespace {

void prune_folder(int folder, const std::string& at, int depth, const std::unordered_set<std::string>& kept,
                  orvell_platform::Status& result) {
    for (const std::string& name : names_in(folder)) {
        const std::string path = at + name;
        // The exported notes' folder is the notes upload's, not the mirror's.
        if (at.empty() && name == "Orvell notes") continue;
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            if (!kept.contains(path) && ::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT && result)
                result = orvell_platform::fail_errno(errno);
            continue;
        }
        if (!S_ISDIR(st.st_mode) || depth >= kMaxDepth) continue;
        const auto inner = open_folder_at(folder, name.c_str());
        if (!inner) continue;
        prune_folder(inner.get(), path + "/", depth + 1, kept, result);
        // A folder the account no longer holds goes once it is empty (one
        // that still holds something of the user's stays).
        if (!kept.contains(path + "/")) ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
}

}  // namespace

orvell_platform::Status prune_library(const fs::path& library, const std::vector<std::string>& listing) {
    const std::unordered_set<std::string> kept(listing.begin(), listing.end());
    const auto top = open_folder_at(AT_FDCWD, library.c_str());
    if (!top) return orvell_platform::fail_errno(errno);
    orvell_platform::Status result;
    prune_folder(top.get(), "", 0, kept, result);
    return result;
}

constexpr const char* kLocalOutside =
    "A local folder account can only sync a folder inside the Books folder. Choose one there.";

std::expected<std::string, std::string> local_target(const fs::path& books, std::string_view name,
                                                     std::string_view folder) {
    std::error_code ec;
    const fs::path real_books = fs::canonical(books, ec);
    if (ec) return std::unexpected(std::string("The books folder is unavailable."));
    if (!relative_folder(folder)) return std::unexpected(std::string(kLocalOutside));
    const fs::path real = fs::canonical(real_books / fs::path(std::string(folder)), ec);
    if (ec || !fs::is_directory(real, ec)) return std::unexpected(std::string(kLocalOutside));
    // Inside the Books folder once every link on the way is resolved, in
    // no hidden folder, and not the account's own library folder, which
    // would be mirrored into itself.
    const fs::path inside = real.lexically_relative(real_books);
    const std::string rel = inside.generic_string();
    if (rel.empty() || rel == "." || rel.starts_with("..") || !relative_folder(rel))
        return std::unexpected(std::string(kLocalOutside));
    if (*inside.begin() == fs::path("Cloud-" + std::string(name))) return std::unexpected(std::string(kLocalOutside));
    return std::string(name) + ":" + real.string();
}

std::vector<std::string> rclone_environment(const fs::path& home) {
    std::vector<std::string> env;
    for (const char* name : {"PATH", "LANG", "LC_ALL", "LC_CTYPE", "TZ", "TMPDIR", "SSL_CERT_FILE", "SSL_CERT_DIR"}) {
        if (const char* value = ::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    // rclone keeps what it caches under its home: the cloud folder's own.
    env.push_back("HOME=" + home.string());
    env.push_back("GOMEMLIMIT=80MiB");
    env.push_back("GOGC=50");
    return env;
}

std::expected<fs::path, std::string> prepare_library_folder(const fs::path& books, const fs::path& data,
                                                            std::string_view name) {
    if (!valid_account_name(name)) return std::unexpected(std::string("Choose an account first."));
    if (!orvell_platform::files::make_dirs(books, 0777))
        return std::unexpected(std::string("The books folder is unavailable."));
    std::error_code ec;
    if (fs::is_symlink(books, ec)) return std::unexpected(std::string("The books folder must not be a symbolic link."));
    fs::path real = fs::canonical(books, ec);
    if (ec) return std::unexpected(std::string("The books folder is unavailable."));
    fs::path folder = real / ("Cloud-" + std::string(name));
    fs::path marker = data / ("owned-" + std::string(name));
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (::mkdir(folder.c_str(), 0777) != 0)
            return std::unexpected(std::string("Could not create the cloud books folder."));
        if (!write_private(marker, folder.string()))
            return std::unexpected(std::string("Could not record the cloud folder."));
        return folder;
    }
    fs::path resolved = fs::canonical(folder, ec);
    if (ec) return std::unexpected(std::string("The cloud folder is unavailable."));
    auto mark = orvell_platform::files::read_whole(marker, 1u << 16);
    if (resolved != folder || !fs::is_directory(resolved, ec) || !mark || *mark != folder.string())
        return std::unexpected(
            std::string("That library folder already exists. Rename it before setting up this account."));
    return folder;
}

namespace {

// Bytes the file system holding path still has for ordinary users.
std::optional<std::uint64_t> free_bytes(const fs::path& path) {
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

constexpr const char* kCardFull =
    "The card is nearly full, so the cloud sync stopped. Free some space, then sync again.";
// rclone's exit status when --max-transfer was reached.
constexpr int kRcloneTransferLimit = 8;

// rclone's listing of an account's folder is read whole: up to 8 MiB
// (some 100,000 books); a longer one prunes nothing.
constexpr std::size_t kListingLimit = 8u << 20;

const Account* find_account(const std::vector<Account>& accounts, std::string_view name) {
    const auto it = std::ranges::find_if(accounts, [&](const Account& a) { return a.name == name; });
    return it == accounts.end() ? nullptr : &*it;
}

// Whether the folder (when it is there) is a link or holds one anywhere.
bool holds_a_link(const fs::path& folder) {
    std::error_code ec;
    const auto st = fs::symlink_status(folder, ec);
    if (ec || !fs::exists(st)) return false;
    if (fs::is_symlink(st) || !fs::is_directory(st)) return true;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_symlink(ec)) return true;
    return ec.value() != 0;
}

// Stages a session that died mid-sync left in the Books folder.
void remove_old_stages(const fs::path& books) {
    std::error_code ec;
    for (fs::directory_iterator it(books, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(".Cloud-") && name.ends_with(".incoming") && !it->is_symlink(ec)) {
            std::error_code gone;
            fs::remove_all(it->path(), gone);
        }
    }
}

}  // namespace

bool wifi_has_carrier(const fs::path& sys) {
    auto text = orvell_platform::files::read_whole(sys / "class/net/wlan0/carrier", 64);
    return text && trim(*text) == "1";
}

Cloud Cloud::load(CloudLayout layout, Clock clock) {
    Cloud c;
    if (clock) c.now = std::move(clock);
    c.layout = std::move(layout);
    c.next_poll = c.now();
    c.load_settings();
    remove_old_stages(c.layout.books);
    return c;
}

void Cloud::load_settings() {
    auto text = orvell_platform::files::read_whole(layout.data / "settings.conf", 1u << 16);
    Settings s = text ? parse_settings(*text) : Settings{};
    remote = s.remote;
    folder = s.folder;
    enabled = s.enabled;
    auto conf = orvell_platform::files::read_whole(layout.saved_conf, 1u << 20);
    accounts = conf ? parse_accounts(*conf) : std::vector<Account>{};
    if (std::none_of(accounts.begin(), accounts.end(), [&](const Account& a) { return a.name == remote; }))
        enabled = false;
}

bool Cloud::save_settings() {
    if (write_private(layout.data / "settings.conf", settings_text({remote, folder, enabled}))) return true;
    enabled = false;
    status = "Could not save cloud settings. Automatic sync is off.";
    return false;
}

void Cloud::import_accounts() {
    if (running()) return;
    struct stat st {};
    if (::lstat(layout.card_conf.c_str(), &st) != 0) {
        status = layout.missing_conf;
        return;
    }
    if (!S_ISREG(st.st_mode) || st.st_size > 1048576) {
        status = "Choose a plain rclone.conf file smaller than 1 MB.";
        return;
    }
    auto text = orvell_platform::files::read_whole(layout.card_conf, 1048576);
    if (!text) {
        status = "Could not read rclone.conf.";
        return;
    }
    ParsedConf conf = parse_conf(*text);
    if (conf.unreadable) {
        status = "rclone cannot read rclone.conf (" + *conf.unreadable +
                 "). Export the configuration from your computer again.";
        return;
    }
    if (conf.refused_key) {
        status = "rclone.conf holds a setting this device does not allow (" + *conf.refused_key +
                 "). Remove that line and try again.";
        return;
    }
    if (conf.accounts.empty()) {
        status = "No accounts found. Export an unencrypted rclone configuration from your computer.";
        return;
    }
    // Only the accounts this device uses go into the private copy.
    if (!write_private(layout.saved_conf, conf.kept_text)) {
        status = "Could not save the account configuration.";
        return;
    }
    // The card copy is the user's: the page tells them it may go now. (The
    // private copy lies on the same card, so removing it would keep the
    // keys from no one.)
    accounts = std::move(conf.accounts);
    remote = accounts.front().name;
    folder.clear();
    enabled = false;
    if (!save_settings()) return;
    status = layout.imported;
}

void Cloud::next_account() {
    if (accounts.empty()) {
        status = layout.no_accounts;
        return;
    }
    std::size_t position = 1;
    for (std::size_t i = 0; i < accounts.size(); ++i)
        if (accounts[i].name == remote) position = i + 1;
    remote = accounts[position % accounts.size()].name;
    folder.clear();
    enabled = false;
    save_settings();
}

std::optional<std::string> Cloud::check_folder(std::string_view name, std::string_view f) const {
    if (!valid_account_name(name)) return "Choose an account first.";
    if (!relative_folder(f)) return "Use a folder relative to your account, without .. or a leading slash.";
    return std::nullopt;
}

std::vector<std::string> Cloud::rclone_arguments(bool notes, const std::string& source,
                                                 const std::string& destination) const {
    std::vector<std::string> a = {layout.rclone.string(),
                                  notes ? "copy" : "sync",
                                  "--config",
                                  layout.saved_conf.string(),
                                  "--transfers",
                                  "1",
                                  "--checkers",
                                  "2",
                                  "--buffer-size",
                                  "1M",
                                  "--multi-thread-streams",
                                  "0",
                                  "--bwlimit",
                                  "2M",
                                  "--timeout",
                                  "30s",
                                  "--contimeout",
                                  "15s",
                                  "--retries",
                                  "1",
                                  "--max-duration",
                                  "10m",
                                  "--stats",
                                  "0"};
    if (notes)
        a.insert(a.end(), {"--include", "*.md"});
    else
        a.insert(a.end(), {"--delete-after", "--exclude", "/Orvell notes/**"});
    a.insert(a.end(), {"--", source, destination});
    return a;
}

std::vector<std::string> Cloud::listing_arguments(const std::string& source) const {
    return {layout.rclone.string(),
            "lsf",
            "--config",
            layout.saved_conf.string(),
            "--checkers",
            "2",
            "--timeout",
            "30s",
            "--contimeout",
            "15s",
            "--retries",
            "1",
            "--stats",
            "0",
            "-R",
            "--csv",
            "--format",
            "p",
            "--exclude",
            "/Orvell notes/**",
            "--",
            source};
}

void Cloud::start_sync(bool carrier, bool allowed, bool notes) {
    if (running()) return;
    last_attempt = now();
    if (!allowed) return;  // the session says not now (sleep, hand-over)
    if (!has_rclone()) {
        status = layout.not_installed;
        return;
    }
    if (!carrier) {
        status = "Connect to Wi-Fi to sync your cloud folder.";
        return;
    }
    if (auto refused = check_folder(remote, folder)) {
        status = *refused;
        return;
    }
    if (std::none_of(accounts.begin(), accounts.end(), [&](const Account& a) { return a.name == remote; })) {
        status = "Import an account configuration first.";
        return;
    }
    auto reached = target();
    if (!reached) {
        status = reached.error();
        return;
    }
    const std::string& target = *reached;
    std::vector<std::string> argv;
    if (!notes) {
        auto library = prepare_library_folder(layout.books, layout.data, remote);
        if (!library) {
            status = library.error();
            return;
        }
        library_dir = *library;
        const fs::path stage = stage_folder(library_dir);
        std::error_code ec;
        fs::remove_all(stage, ec);
        // The stage is made here, so what rclone writes lands in a folder
        // of this run's own.
        if (::mkdir(stage.c_str(), 0700) != 0) {
            status = "Could not create the cloud books folder.";
            return;
        }
        const auto room = free_bytes(library_dir);
        if (!room || *room <= keep_free) {
            status = kCardFull;
            return;
        }
        // What is new or changed on the account goes to the stage; rclone
        // stops itself (removing the file it was writing) before the card
        // falls below its floor.
        argv = rclone_arguments(false, target, stage.string());
        argv[1] = "copy";
        std::erase(argv, std::string("--delete-after"));
        const auto dashes = std::find(argv.begin(), argv.end(), std::string("--"));
        argv.insert(dashes, {"--compare-dest", library_dir.string(), "--max-transfer",
                             std::to_string(*room - keep_free) + "B", "--cutoff-mode", "hard"});
    } else {
        std::error_code ec;
        if (fs::is_symlink(layout.notes, ec) || !fs::is_directory(layout.notes, ec)) {
            status = "Export your notes from My Library first.";
            return;
        }
        std::string dest = target;
        while (dest.ends_with("/")) dest.pop_back();
        if (const auto* account = find_account(accounts, remote); account && account->local) {
            // rclone's local folder writes through a link it finds there.
            const fs::path notes_there = fs::path(dest.substr(remote.size() + 1)) / "Orvell notes";
            if (holds_a_link(notes_there)) {
                status =
                    "The Orvell notes folder there holds a link, so nothing was uploaded. Remove the link, "
                    "then upload again.";
                return;
            }
        }
        argv = rclone_arguments(true, layout.notes.string(), dest + "/Orvell notes");
    }
    if (!launch(std::move(argv))) {
        status = layout.cannot_start;
        return;
    }
    notes_job = notes;
    pruning = false;
    link_in_library = false;
    status = notes ? "Uploading exported notes\u2026" : "Syncing cloud books\u2026";
}

std::expected<std::string, std::string> Cloud::target() const {
    const auto* account = find_account(accounts, remote);
    if (account && account->local) return local_target(layout.books, remote, folder);
    return remote + ":" + folder;
}

bool Cloud::launch(std::vector<std::string> argv, bool capture) {
    namespace child = orvell_platform_linux::child;
    child::Command plan;
    plan.argv = std::move(argv);
    plan.env = rclone_environment(layout.data);
    plan.out = capture ? child::Stream::Capture : child::Stream::Null;
    plan.output_limit = kListingLimit;
    plan.err = child::Stream::Null;
    auto started = child::start(plan);
    if (!started) return false;
    lower_priority(started->pid());
    job = std::move(*started);
    return true;
}

void Cloud::kill_job() {
    job->signal_group(SIGKILL);
    job->wait();
    job.reset();
    // A killed fetch leaves its last file half-written in the stage: the
    // stage goes whole. (The pruning run only removes files.)
    if (!notes_job && !pruning) {
        std::error_code ec;
        fs::remove_all(stage_folder(library_dir), ec);
    }
}

void Cloud::poll_sync(bool carrier, bool may_run) {
    auto t = now();
    next_poll = t + (running() ? std::chrono::seconds(1) : std::chrono::seconds(10));
    if (running()) {
        if (auto ended = job->pump()) {
            job.reset();
            const bool fetched = !notes_job && !pruning;
            std::error_code ec;
            bool promoted = false;
            if (fetched && ended->succeeded()) {
                const auto moved = promote_stage(stage_folder(library_dir), library_dir);
                link_in_library = !moved && moved.error().os_code == ELOOP;
                promoted = moved || link_in_library;
            }
            const auto listing =
                pruning && ended->succeeded() && !ended->out_truncated ? parse_listing(ended->out) : std::nullopt;
            const auto reached = promoted ? target() : std::expected<std::string, std::string>{};
            if (promoted && !reached) {
                status = reached.error();
            } else if (promoted) {
                // Every file is whole in the library now: the second run
                // only lists the account's folder, and what it no longer
                // holds is removed here.
                pruning = true;
                if (!launch(listing_arguments(*reached), true)) {
                    pruning = false;
                    status = layout.cannot_start;
                }
            } else if (listing) {
                prune_library(library_dir, *listing);
                status = link_in_library ? "Cloud-" + remote +
                                               " holds a link, so books under it were not synced. Remove the link, "
                                               "then sync again."
                                         : "Cloud books are up to date.";
            } else if (fetched && ended->status == kRcloneTransferLimit) {
                fs::remove_all(stage_folder(library_dir), ec);
                status = kCardFull;
            } else if (!ended->succeeded() || fetched || pruning) {
                if (fetched) fs::remove_all(stage_folder(library_dir), ec);
                status = "Sync did not finish. Check Wi-Fi, the folder and account access, then retry.";
            } else {
                status = notes_job ? "Exported notes uploaded to Orvell notes in your cloud folder."
                                   : "Cloud books are up to date.";
            }
        } else if (!notes_job) {
            // Someone else may fill the card while rclone writes.
            const auto room = free_bytes(library_dir);
            if (room && *room < keep_free) {
                kill_job();
                status = kCardFull;
            }
        }
    }
    if (!may_run || !has_rclone()) {
        stop_sync();
        online_seen = false;
        return;
    }
    if (!carrier) {
        online_seen = false;
        return;
    }
    bool was_seen = std::exchange(online_seen, true);
    if (running() || !enabled) return;
    bool due = !was_seen || !last_attempt || t - *last_attempt >= std::chrono::seconds(3600);
    if (due) start_sync(true, true, false);
}

void Cloud::stop_sync() {
    last_attempt = now();
    if (!running()) return;
    kill_job();
    status = "Cloud sync stopped. Downloaded books remain available.";
}

void Cloud::stop_sync_and_reset() {
    stop_sync();
    online_seen = false;
}

void Cloud::show(CloudWindow& w) const {
    w.cloud_available = has_rclone();
    w.cloud_auto_sync = enabled;
    w.cloud_syncing = running();
    auto it = std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) { return a.name == remote; });
    w.cloud_account = it == accounts.end() ? "Not connected" : it->name + " \u00B7 " + it->label;
    w.cloud_folder = folder.empty() ? "Account root" : folder;
    w.cloud_status = status;
    w.cloud_hint = layout.hint;
}

}  // namespace velmar_launcher::cloud
