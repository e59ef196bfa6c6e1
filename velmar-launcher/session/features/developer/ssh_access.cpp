/*
 * Imports one Ed25519 public key into the login's authorized_keys, removes it again, and fills the
 * Developer page's record with the outcome. developer_page() runs the action first and then reads
 * the files and network state afresh, so the page shows what the action left behind. An import
 * takes two steps: the first stores the key's fingerprint in the window record, the second
 * authorizes the key only if the file still has that fingerprint. A separate record file remembers
 * which key was imported here, so that removal leaves other keys in place. Keys are compared in
 * the short form that parse_public_key() returns.
 */
#include "features/developer/ssh_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "orvell_platform/base64.h"
#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"
#include "orvell_platform/storage.h"
#include "orvell_platform/text.h"
#include "orvell_formats/sha256.h"
#include "velmar_ui/device/sysfs.h"
#include "window/pages.h"

namespace velmar_launcher::developer {

namespace fs = std::filesystem;

namespace {

// The position of a character is its six-bit value: 0 is 'A', 26 is 'a', 63 is '/'.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The limit itself is refused: 65535 bytes pass, 65536 do not.
constexpr std::size_t kMaxKeyFile = 65536;

// The blob's first 19 bytes: length 11, "ssh-ed25519", length 32.
constexpr std::array<unsigned char, 19> kBlobPrefix = {0,   0,   0,   11,  's', 's', 'h', '-', 'e', 'd',
                                                       '2', '5', '5', '1', '9', 0,   0,   0,   32};

// The key's 68 characters stand for its 51 bytes exactly: no padding, and
// '=' is as foreign to them as any byte outside the alphabet.
std::optional<std::string> decode_base64(std::string_view text) {
    if (text.find('=') != std::string_view::npos) return std::nullopt;
    return orvell_platform::from_base64(text);
}

// Takes three bytes at a time as four characters and leaves a short last group without '='. A
// SHA-256 digest of 32 bytes is ten full groups and two bytes over, so 40 + 3 = 43 characters.
std::string encode_base64_unpadded(const unsigned char* data, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; i += 3) {
        // Missing bytes of the last group count as zero bits. A single last byte 0xFF gives v =
        // 0xFF0000, whose first two values are 63 and 48, so "/w" is written and the other two
        // characters are left off.
        std::uint32_t v = static_cast<std::uint32_t>(data[i]) << 16;
        if (i + 1 < n) v |= static_cast<std::uint32_t>(data[i + 1]) << 8;
        if (i + 2 < n) v |= data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        if (i + 1 < n) out += kAlphabet[(v >> 6) & 63];
        if (i + 2 < n) out += kAlphabet[v & 63];
    }
    return out;
}

// The lines are views into the text, so the text must outlive them. One carriage return before the
// line feed is dropped. "a\nb\n" gives "a" and "b", "a\n\n" gives "a" and an empty line, and an
// empty text gives no lines.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    // The bound includes text.size() so that the empty piece after a final line feed is still
    // collected; the check after the loop then takes it off again.
    for (std::size_t i = 0; i <= text.size();) {
        auto nl = text.find('\n', i);
        std::string_view line = text.substr(i, nl == std::string_view::npos ? std::string_view::npos : nl - i);
        if (line.ends_with("\r")) line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        i = nl + 1;
    }
    // A final line feed ends the last line; it starts no new one.
    if (!lines.empty() && lines.back().empty() && (text.empty() || text.back() == '\n')) lines.pop_back();
    return lines;
}

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string os_text(int code) { return orvell_platform::os_error_text(code); }

constexpr std::string_view kNoKey = "No public key found. Follow Set up SSH, then copy ssh-key.pub and try again.";

std::string instructions(bool install_root) {
    std::string place = install_root ? "Orvell's Books folder using DozuvUrez or file transfer"
                                     : "the top level of USB storage using Connect to computer";
    std::string note =
        install_root
            ? "The SSH service and password are managed by stock Developer Mode. Orvell does not change them."
            : "Password login is disabled. The SSH service starts with Orvell; use your private key to connect.";
    return "SSH gives full administrator access. Only authorize a computer you trust.\n\n"
           "On your computer, create an Ed25519 key with ssh-keygen -t ed25519. Copy only its .pub file to " +
           place + " and name it ssh-key.pub. Then tap Import public key.\n\n" + note;
}

// Looks through the kernel's socket tables rather than asking the service. Both tables are needed,
// because a daemon bound to an IPv6 socket is listed in tcp6 alone, even when it takes IPv4
// connections too. A table that cannot be read is skipped.
bool listening_on_22(const fs::path& proc) {
    for (const char* table : {"net/tcp", "net/tcp6"}) {
        auto text = orvell_platform::files::read_whole(proc / table, 16u << 20);
        if (!text) continue;
        for (std::string_view line : split_lines(*text)) {
            std::vector<std::string_view> fields;
            for (std::size_t i = 0; i < line.size();) {
                while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
                std::size_t j = i;
                while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
                if (j > i) fields.push_back(line.substr(i, j - i));
                i = j;
            }
            // Field 1 is the local address with its port in hex, and 0x0016 is 22; field 3 is the
            // state, where 0A means listening. An open login session has the same local port but
            // another state, so it does not count. The table's heading line matches neither.
            if (fields.size() >= 4 && fields[1].ends_with(":0016") && fields[3] == "0A") return true;
        }
    }
    return false;
}

// Gives one "ssh root@" line for each of the USB and Wi-Fi interfaces that has both a link and an
// address, USB first. The fields of Surroundings, when set, take the place of the device's own
// interface name and address lookup.
std::string addresses(const Surroundings& around) {
    std::string usb = around.usb_interface.empty() ? velmar_ui::sysfs::usb_interface() : around.usb_interface;
    std::string out;
    for (const std::string& iface : {usb, std::string("wlan0")}) {
        auto carrier = orvell_platform::files::read_whole(around.sys / "class/net" / iface / "carrier", 64);
        // The carrier file holds "1" and a line feed while the link is up, hence the trim. A
        // missing interface has no such file and is passed over.
        if (!carrier || orvell_platform::text::trim(*carrier) != "1") continue;
        auto address = around.address_of ? around.address_of(iface) : velmar_ui::sysfs::interface_address(iface);
        if (!address) continue;
        out += (out.empty() ? "" : "\n") + ("ssh root@" + *address);
    }
    return out.empty() ? "Connect USB or Wi-Fi to see the address." : out;
}

// The key on the card, accepted, or the sentence that ends the action.
std::expected<std::string, std::string> card_key(const KeyPaths& paths) {
    auto text = read_key_file(paths.public_key);
    if (!text) return std::unexpected(text.error());
    // A missing file was read as empty text, so no file and a blank file get the same sentence.
    if (orvell_platform::text::trim(*text).empty()) return std::unexpected(std::string(kNoKey));
    return parse_public_key(*text);
}

// Returns the sentence to show, for success and failure alike. The fingerprint in the window
// record is the only state carried from the first step to the second.
std::string do_import(const KeyPaths& paths, DeveloperWindow& w, bool confirmed) {
    auto key = card_key(paths);
    if (!key) {
        w.developer_import_fingerprint.clear();
        return key.error();
    }
    auto authorized = read_key_file(paths.authorized_keys);
    if (!authorized) return authorized.error();
    // Checked before the record, so a key that was authorized by other means is never recorded as
    // imported here, and a later removal will not take it away.
    for (std::string_view line : split_lines(*authorized))
        if (same_key(line, *key)) {
            w.developer_import_fingerprint.clear();
            return "This key is already authorized. Existing access was not changed.";
        }
    auto record = read_key_file(paths.managed_record);
    if (!record) return record.error();
    std::string_view recorded = orvell_platform::text::trim(*record);
    // One imported key at a time, because the record has room for one and a second would leave the
    // first beyond the reach of removal. The same key is let through: it may be recorded yet
    // absent from authorized_keys after an import that failed halfway.
    if (!recorded.empty() && recorded != *key) {
        w.developer_import_fingerprint.clear();
        return "Remove the previously imported key before importing another.";
    }
    std::string print = fingerprint(*key);
    if (!confirmed) {
        // Nothing is authorized on the first tap: the owner compares the
        // whole fingerprint with the one their computer shows.
        w.developer_import_fingerprint = print;
        return "The key's fingerprint is " + print +
               ". Check that ssh-keygen -l -f on your computer shows the same, then tap Import public key again.";
    }
    // Also taken when no fingerprint is waiting, so a confirmation without a first step authorizes
    // nothing. The new fingerprint is stored, and the next confirmation is measured against it.
    if (w.developer_import_fingerprint != print) {
        w.developer_import_fingerprint = print;
        return "The key file is not the one whose fingerprint was shown. Its fingerprint is " + print +
               "; check it and tap Import public key again.";
    }
    w.developer_import_fingerprint.clear();
    // The record is written before authorized_keys. If the second write fails, the key is recorded
    // but not authorized, and the import can be repeated; the other order could leave an
    // authorized key that removal knows nothing about.
    if (auto failed = save_keys(paths.managed_record, *key)) return *failed;
    std::string content = *authorized;
    // Without this a file whose last line has no line feed would get the new key glued to its last
    // entry, spoiling both.
    if (!content.empty() && content.back() != '\n') content += '\n';
    content += *key + "\n";
    if (auto failed = save_keys(paths.authorized_keys, content)) return *failed;
    // save_keys() asks for a missing folder with mode 0777, and sshd in its usual strict mode
    // ignores keys in a folder that others can write to.
    if (::chmod(paths.authorized_keys.parent_path().c_str(), 0700) != 0) return os_text(errno);
    // The card copy has done its work; leaving it would invite importing
    // whatever replaces it later.
    if (::unlink(paths.public_key.c_str()) != 0 && errno != ENOENT)
        return "Public key imported, but ssh-key.pub could not be removed (" + os_text(errno) +
               "). Delete it from the card.";
    return "Public key imported. Connect from the computer that owns its private key.";
}

// Drops the lines that hold the recorded key and writes the others back in their order, each ended
// by a plain line feed.
std::string do_remove(const KeyPaths& paths) {
    auto record = read_key_file(paths.managed_record);
    if (!record) return record.error();
    auto key = parse_public_key(*record);
    if (!key) return key.error();
    auto authorized = read_key_file(paths.authorized_keys);
    if (!authorized) return authorized.error();
    std::string content;
    for (std::string_view line : split_lines(*authorized)) {
        if (same_key(line, *key)) continue;
        content += std::string(line) + "\n";
    }
    // The record is emptied last. If this write fails, the record still names the key and the
    // removal can be tried again.
    if (auto failed = save_keys(paths.authorized_keys, content)) return *failed;
    if (auto failed = save_keys(paths.managed_record, "")) return *failed;
    return "Imported key removed. Existing stock and installer keys were kept.";
}

}  // namespace

// With an install root, the key file and the record live below it; without one, they are on the
// card and in the login's .ssh folder. authorized_keys is in .ssh either way, since that is where
// the SSH service reads it.
KeyPaths key_paths(const orvell_platform::DeviceProfile& profile, const std::optional<fs::path>& root) {
    KeyPaths p;
    fs::path ssh = fs::path(std::string(profile.home)) / ".ssh";
    p.install_root = root.has_value();
    p.public_key = root ? *root / "books/ssh-key.pub" : fs::path(orvell_platform::kCardRoot) / "ssh-key.pub";
    p.managed_record = root ? *root / "preferences/ssh-managed-key" : ssh / "orvell-managed-key";
    p.authorized_keys = ssh / "authorized_keys";
    return p;
}

// Gives back "ssh-ed25519 ", then the 68 characters of the key, 80 in all. A trailing comment such
// as a user name is dropped, so the result can be compared as plain text. Blank lines around the
// key are allowed, a second line with text is not.
std::expected<std::string, std::string> parse_public_key(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::string_view line : split_lines(text)) {
        std::string_view t = orvell_platform::text::trim(line);
        if (!t.empty()) lines.push_back(t);
    }
    if (lines.size() != 1) return std::unexpected(std::string("Use a file containing one Ed25519 public key."));
    std::vector<std::string_view> fields;
    std::string_view line = lines[0];
    for (std::size_t i = 0; i < line.size();) {
        while (i < line.size() && ascii_space(line[i])) ++i;
        std::size_t j = i;
        while (j < line.size() && !ascii_space(line[j])) ++j;
        if (j > i) fields.push_back(line.substr(i, j - i));
        i = j;
    }
    // The type must come first, so a line that begins with authorized_keys options is refused.
    if (fields.size() < 2 || fields[0] != "ssh-ed25519")
        return std::unexpected(std::string("Use an Ed25519 public key (.pub), never a private key."));
    // 68 characters of six bits are 408 bits, or 51 bytes: the 19 of the prefix and the 32 of the
    // key.
    if (fields[1].size() != 68) return std::unexpected(std::string("The public key is incomplete or invalid."));
    auto blob = decode_base64(fields[1]);
    if (!blob) return std::unexpected(std::string("Invalid public-key encoding."));
    // The length is checked first because std::equal would otherwise read past the end of a short
    // blob.
    if (blob->size() < kBlobPrefix.size() ||
        !std::equal(kBlobPrefix.begin(), kBlobPrefix.end(), blob->begin(),
                    [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }))
        return std::unexpected(std::string("Invalid Ed25519 public key."));
    return "ssh-ed25519 " + std::string(fields[1]);
}

// Expects a line as parse_public_key() returns it. The digest is taken over the decoded bytes, not
// the text, and written without padding, as ssh-keygen -l prints it, so the owner can compare the
// two character by character.
std::string fingerprint(std::string_view key_line) {
    auto blob = decode_base64(key_line.substr(key_line.find(' ') + 1)).value_or("");
    auto d = orvell_formats::sha256::digest(blob.substr(0, 51));
    return "SHA256:" + encode_base64_unpadded(d.data(), d.size());
}

// A missing file is an empty text, not an error: a first import finds neither a record nor,
// perhaps, an authorized_keys. The other failures come back as a sentence for the page.
std::expected<std::string, std::string> read_key_file(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::string();
        return std::unexpected(os_text(errno));
    }
    const std::string refused = "Key file must be a regular file smaller than 64 KiB.";
    if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) >= kMaxKeyFile) return std::unexpected(refused);
    // Opened without following a link, and checked again on the open file,
    // so a swap between the two looks changes nothing.
    orvell_platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return std::unexpected(errno == ELOOP ? refused : os_text(errno));
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_text(errno));
    if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) >= kMaxKeyFile) return std::unexpected(refused);
    std::string text;
    char buf[8192];
    while (true) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_text(errno));
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        // Counted again while reading, because the file can grow after fstat gave its size.
        if (text.size() >= kMaxKeyFile) return std::unexpected(refused);
    }
    if (!orvell_platform::text::is_valid_utf8(text))
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return text;
}

// The second argument must already be in the short form; the first may be a raw line with a
// comment. Blank lines, "#" lines and other key types do not parse and so never match.
bool same_key(std::string_view line, std::string_view key_line) {
    auto key = parse_public_key(line);
    return key && *key == key_line;
}

// Returns nothing on success and the sentence to show on failure, the reverse of the std::expected
// results above.
std::optional<std::string> save_keys(const fs::path& path, std::string_view content) {
    fs::path folder = path.parent_path();
    if (folder.empty()) return "Missing key directory";
    if (auto made = orvell_platform::files::make_dirs(folder, 0777); !made) return made.error().text();
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return os_text(errno);
    if (S_ISLNK(st.st_mode)) return "Refusing a linked key directory.";
    // An existing target that is a link, not a regular file, too large or not UTF-8 stops the save
    // before anything is replaced.
    if (auto current = read_key_file(path); !current) return current.error();
    fs::path temp = path;
    // Neither key file's name has an extension, so this adds one: authorized_keys becomes
    // authorized_keys.orvell-new, in the same folder.
    temp.replace_extension("orvell-new");
    auto failed = [](int code) { return "Could not save keys: " + os_text(code); };
    // A temporary left at the plain name by an interrupted save of an
    // earlier build is stale: remove it (the name itself, never what a link
    // there points at).
    if (::lstat(temp.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(temp.c_str()) != 0) return failed(errno);
    // A temporary of this save's own: another save at the same moment is
    // never written through.
    orvell_platform::files::WriteOptions options;
    options.mode = 0600;
    options.temp_path = temp;
    if (auto written = orvell_platform::files::write_whole(path, content, options); !written) {
        // Code 0 means the failure came without a system error, so its own message is shown
        // instead.
        const int code = written.error().os_code;
        return code != 0 ? failed(code) : "Could not save keys: " + written.error().message;
    }
    // Syncing the folder puts the file's directory entry on the disk too, so a power cut after a
    // reported success does not undo the save.
    orvell_platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir || ::fsync(dir.get()) != 0) return failed(errno);
    return std::nullopt;
}

// A word that names no action, an empty one included, just refreshes the page and clears the last
// message.
void developer_page(std::string_view action, DeveloperWindow& w, const KeyPaths& paths, const Surroundings& around) {
    std::string message;
    if (action == "import")
        message = do_import(paths, w, false);
    else if (action == "confirm-import")
        message = do_import(paths, w, true);
    else {
        // Any other word drops a waiting import: a confirmation counts only
        // right after its fingerprint was shown.
        w.developer_import_fingerprint.clear();
        if (action == "remove") message = do_remove(paths);
    }

    w.developer_status = listening_on_22(around.proc) ? "Listening on port 22" : "Not listening on port 22";
    w.developer_addresses = addresses(around);
    std::string text = instructions(paths.install_root);
    w.developer_instructions = text;
    auto record = read_key_file(paths.managed_record);
    auto recorded = record ? parse_public_key(*record) : std::unexpected(std::string());
    // The short form has 80 characters, so taking the last 12 cannot run past its start.
    w.developer_key =
        recorded ? "Ed25519 key ending " + recorded->substr(recorded->size() - 12) : "No key imported through Orvell";
    w.developer_key_imported = record && !orvell_platform::text::trim(*record).empty();
    w.developer_message = message;
    if (action == "help") {
        w.device_notice_title = "Set up SSH";
        w.device_notice_detail = text;
        // This holds the key of the page to return to, not notice text. act() also takes a
        // non-empty value here as the sign that a notice is to be shown.
        w.device_notice_text = ui::key(ui::Page::Developer);
        w.current_page = ui::key(ui::Page::DeviceNotice);
    } else {
        w.current_page = ui::key(ui::Page::Developer);
    }
}

// The same page on the device's own files. Without a profile there are no paths to work on, so no
// file is touched and just the message and the page are set.
void show_developer_page(std::string_view action, DeveloperWindow& w) {
    const orvell_platform::DeviceProfile* profile = orvell_platform::current();
    if (!profile) {
        w.developer_message = "SSH setup needs a supported device.";
        w.current_page = ui::key(ui::Page::Developer);
        return;
    }
    developer_page(action, w, key_paths(*profile, orvell_platform::remarkable_root()), Surroundings{});
}

}  // namespace velmar_launcher::developer
