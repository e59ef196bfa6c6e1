/*
 * Turns manifest text into a PackageManifest and builds the package's identity and JSON summaries
 * from it. parse_manifest_for stops at the first broken rule: it settles platform and schema, then
 * the top-level fields, then each payload entry, and last the rules that need the whole list.
 * Later steps lean on earlier ones, as the path rules use the kind and id already checked.
 * peek_manifest in package.cpp parses without a signature check, so these rules cannot count on
 * signed input.
 */
#include "orvell_packages/manifest.h"

#include <array>
#include <unordered_set>

#include "orvell_formats/sha256.h"

namespace orvell_packages {
namespace {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

std::unexpected<Error> refuse(std::string message) { return fail(ErrorKind::InvalidData, std::move(message)); }

// The member, or nullptr when absent (or the value is not an object).
const nlohmann::json* member(const nlohmann::json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// A whole number as JSON writes one (no fraction, no exponent, not
// negative); floats such as 1.0 are not whole numbers here.
std::optional<std::uint64_t> whole_number(const nlohmann::json* value) {
    // Takes the null that member() gives, so an absent field and a wrong type both end as nullopt.
    // The parser stores an integer too large for 64 bits as a float, which is refused here too.
    if (!value || !value->is_number_unsigned()) return std::nullopt;
    return value->get<std::uint64_t>();
}

// The closing slash is part of the match: without it "bin/" would also admit a path such as
// "binary".
constexpr std::array<std::string_view, 5> kRuntimeFolders = {"bin/", "app-assets/", "fonts/", "engine-data/",
                                                             "dictionary/"};
constexpr std::array<std::string_view, 5> kRuntimeFiles = {"share.conf", "sync.conf", "calibre.conf", "opds.conf",
                                                           "build-epoch"};

// Any kind but "app" gets the runtime lists, so the kind must be checked first. For id "chess",
// "apps/chess/bin/app" passes and "apps/chess2/bin/app" does not. This only compares prefixes:
// "apps/chess/../x" passes here and is left to is_safe_relative_path.
bool allowed_for_kind(std::string_view path, const std::string& kind, const std::string& id) {
    if (kind == "app") return path.starts_with("apps/" + id + "/");
    for (auto folder : kRuntimeFolders)
        if (path.starts_with(folder)) return true;
    for (auto file : kRuntimeFiles)
        if (path == file) return true;
    return false;
}

// Capital letters are refused because extract_member compares digests as plain text, so each
// digest needs a single spelling.
bool hex_digest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

// Having no device profile counts as "remarkable-1". An empty result makes parse_manifest_for
// refuse the package.
std::optional<std::string_view> package_platform(const orvell_platform::DeviceProfile* device) {
    if (!device) return "remarkable-1";
    return device->package_platform;
}

// With no dot or slash allowed, an identity is always one plain path part, which "apps/" + id +
// "/" relies on.
bool is_valid_identity(std::string_view text) {
    if (text.empty() || text.size() > 128) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

// Checks the path part by part. "/a" and "a//b" fail on an empty part, and "a/../b" on its middle
// one. Names such as ".conf" or "a..b" pass, since only whole parts of one or two dots are
// refused.
bool is_safe_relative_path(std::string_view path) {
    if (path.empty() || path.size() > 240 || path.back() == '/') return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        // For "bin/x" the first part is "bin" (slash at 3) and start moves to 4; the next find
        // gives npos, and substr then takes the rest, "x".
        const std::string_view part = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                            c == '_' || c == '+' || c == '-';
            if (!ok) return false;
        }
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// The limit counts bytes, not characters, so accented text reaches it sooner. Missing, non-string
// and empty values are all refused, so callers get at least one byte.
Result<std::string> required_text(const nlohmann::json& object, std::string_view name, std::size_t limit) {
    const nlohmann::json* value = member(object, name);
    if (!value || !value->is_string()) return refuse("Missing package text");
    const auto& text = value->get_ref<const std::string&>();
    if (text.empty() || text.size() > limit) return refuse("Invalid package text");
    // The parser has checked the UTF-8 already: C0 controls and DEL are
    // single bytes, the C1 controls U+0080 to U+009F are C2 80 to C2 9F.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7f) return refuse("Invalid package text");
        // In valid UTF-8 the byte after C2 is at least 80, so only the upper end needs a test: C2
        // 85 is refused, C2 A0 passes.
        if (b == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f)
            return refuse("Invalid package text");
    }
    return text;
}

Result<PackageManifest> parse_manifest(std::string_view text) {
    return parse_manifest_for(text, orvell_platform::current());
}

Result<PackageManifest> parse_manifest_for(std::string_view text, const orvell_platform::DeviceProfile* device) {
    const auto platform = package_platform(device);
    if (!platform) return refuse("This device does not use private-tree packages");
    if (text.size() > kManifestLimit) return refuse("Manifest is too large");
    // The false argument turns exceptions off, so bad JSON comes back as a discarded value.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) return refuse("Invalid package manifest");

    // Checked before the other fields, so a package for another schema or platform is reported as
    // incompatible and not as malformed. A document that is not an object also ends here, because
    // member() finds nothing in it.
    const auto schema = whole_number(member(doc, "schema"));
    const nlohmann::json* plat = member(doc, "platform");
    if (schema != 1u || !plat || !plat->is_string() || plat->get_ref<const std::string&>() != *platform)
        return refuse("This package is not compatible with this device");

    PackageManifest m;
    auto id = required_text(doc, "id", 32);
    if (!id) return std::unexpected(id.error());
    auto kind = required_text(doc, "kind", 16);
    if (!kind) return std::unexpected(kind.error());
    if (!is_valid_identity(*id)) return refuse("Invalid package identity");
    if (*kind == "runtime") {
        if (*id != "orvell") return refuse("Invalid runtime identity");
    } else if (*kind != "app") {
        return refuse("Invalid package identity");
    }
    m.id = std::move(*id);
    m.kind = std::move(*kind);

    auto version = required_text(doc, "version", 40);
    if (!version) return std::unexpected(version.error());
    m.version = std::move(*version);

    const auto build = whole_number(member(doc, "build"));
    if (!build || *build == 0) return refuse("Missing build number");
    m.build = *build;

    auto name = required_text(doc, "name", 80);
    if (!name) return std::unexpected(name.error());
    m.name = std::move(*name);
    auto description = required_text(doc, "description", 300);
    if (!description) return std::unexpected(description.error());
    m.description = std::move(*description);

    const nlohmann::json* category = member(doc, "category");
    // A category that is absent or not a string becomes "Tools", while an unknown string is
    // refused below.
    m.category = category && category->is_string() ? category->get<std::string>() : "Tools";
    if (m.category != "Tools" && m.category != "Games" && m.category != "Reading")
        return refuse("Invalid app category");

    const nlohmann::json* files = member(doc, "files");
    if (!files || !files->is_array() || files->empty() || files->size() > 8192) return refuse("Invalid payload list");

    std::unordered_set<std::string> seen;
    std::uint64_t total = 0;
    for (const auto& entry : *files) {
        PayloadFile f;
        auto path = required_text(entry, "path", 240);
        if (!path) return std::unexpected(path.error());
        if (!allowed_for_kind(*path, m.kind, m.id) || !is_safe_relative_path(*path))
            return refuse("Unsafe or duplicate payload path");
        // The set serves twice: here it catches a repeated path, and after the loop it finds files
        // that stand where a folder is needed.
        if (!seen.insert(*path).second) return refuse("Unsafe or duplicate payload path");
        f.path = std::move(*path);

        const auto size = whole_number(member(entry, "size"));
        if (!size) return refuse("Missing payload size");
        // The subtraction cannot wrap, because total never passes kPayloadLimit, whereas total +
        // size could wrap for a huge size. If the limit were 100 and total 70, a size of 30 would
        // pass and 31 would be refused.
        if (*size > kPayloadLimit - total) return refuse("Package is too large");
        total += *size;
        f.size = *size;

        auto digest = required_text(entry, "sha256", 64);
        if (!digest) return std::unexpected(digest.error());
        if (!hex_digest(*digest)) return refuse("Invalid payload hash");
        f.sha256 = std::move(*digest);

        const auto mode = whole_number(member(entry, "mode"));
        // JSON has no octal, so the modes are decimal: 420 is 0644 and 493 is 0755. A missing mode
        // equals neither, so the dereference below always has a value.
        if (mode != 420u && mode != 493u) return refuse("Unsafe payload permissions");
        f.mode = static_cast<std::uint32_t>(*mode);
        m.files.push_back(std::move(f));
    }

    if (m.kind == "app") {
        // An app must list this exact path with mode 493; listing it with 420 counts as missing.
        const std::string exe = "apps/" + m.id + "/bin/app";
        bool found = false;
        for (const auto& f : m.files)
            if (f.path == exe && f.mode == 493) found = true;
        if (!found) return refuse("App executable is missing");
    }

    // A file cannot also be a folder. For "bin/a/b" this looks up "bin" and "bin/a", and refuses
    // if either is listed as a file. It waits for the full list because the two entries may come
    // in either order.
    for (const auto& f : m.files) {
        for (std::size_t at = f.path.find('/'); at != std::string::npos; at = f.path.find('/', at + 1))
            if (seen.contains(f.path.substr(0, at))) return refuse("Conflicting payload paths");
    }

    // Kept byte for byte, because package_identity hashes it; text written again from the parsed
    // fields could give another hash.
    m.text = std::string(text);
    return m;
}

// App "chess" at build 7 gives "app-chess-7-" and then the short hash, which tells apart two
// manifests that share a build number.
std::string package_identity(const PackageManifest& manifest) {
    return manifest.kind + "-" + manifest.id + "-" + std::to_string(manifest.build) + "-" +
           orvell_formats::sha256::short_hex(manifest.text);
}

nlohmann::json summary(const PackageManifest& manifest) {
    std::uint64_t bytes = 0;
    for (const auto& f : manifest.files) bytes += f.size;  // bounded by kPayloadLimit
    return nlohmann::json{{"build", manifest.build},
                          {"bytes", bytes},
                          {"category", manifest.category},
                          {"description", manifest.description},
                          {"id", manifest.id},
                          {"kind", manifest.kind},
                          {"name", manifest.name},
                          {"version", manifest.version}};
}

// When set, "staged" lands between "name" and "version"; when not, the key is left out rather than
// written as null. dump() throws on invalid UTF-8, which text from parse_manifest_for cannot hold,
// as the parser has checked it.
std::string summary_line(const PackageManifest& manifest, const std::optional<std::string>& staged) {
    nlohmann::json j = summary(manifest);
    if (staged) j["staged"] = *staged;
    // nlohmann's object keeps its members ordered by name, byte by byte.
    return j.dump() + "\n";
}

}  // namespace orvell_packages
