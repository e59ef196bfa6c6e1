// rclone.conf as rclone reads it: its sections, keys and values, which
// accounts become the device's, which of their keys a type allows, and the
// private copy rclone runs with.
#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include <unicode/uchar.h>

#include "features/cloud/cloud_folder.h"
#include "features/cloud/cloud_folder_parts.h"
#include "orvell_platform/text.h"

namespace velmar_launcher::cloud {

namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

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

namespace {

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

}  // namespace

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
    if (name.empty() || name.size() > 64 || orvell_platform::text::trim(name).size() != name.size()) return false;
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

}  // namespace velmar_launcher::cloud
