/*
 * Looks up and fetches a new build on a detached thread that reports through a channel. One job
 * body serves both uses: without an offer it downloads the listing and turns it into one, and with
 * an offer it downloads that package, has it verified and moves it into place. Both share the
 * address check, a work directory of their own and the curl call. Whichever way the body returns,
 * it has sent one closing message, and the caller's cancel flag reaches both helper processes.
 */
#include "features/updates/ota.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "machinery/runner.h"
#include "orvell_packages/manifest.h"
#include "orvell_packages/package.h"
#include "orvell_platform/files.h"
#include "orvell_platform/number.h"
#include "orvell_platform/text.h"
#include "velmar_ui/device/sysfs.h"

namespace velmar_launcher::features::updates {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One decimal part of an address, 0 to 255. The length limit admits "256", which the range check
// then refuses, and a leading plus is refused whatever the parser makes of it.
std::optional<std::uint8_t> octet(std::string_view s) {
    if (s.empty() || s.size() > 3) return std::nullopt;
    auto n = orvell_platform::number::parse_unsigned<unsigned>(s);
    if (!n || s.front() == '+' || *n > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*n);
}

bool private_ipv4(std::string_view host) {
    std::uint8_t b[4];
    for (int i = 0; i < 4; ++i) {
        const auto dot = host.find('.');
        // The first three parts must be followed by a dot and the fourth must not, so both
        // "10.0.0" and "10.0.0.1.2" fail here.
        if ((i < 3) == (dot == std::string_view::npos)) return false;
        auto o = octet(host.substr(0, dot));
        if (!o) return false;
        b[i] = *o;
        host = i < 3 ? host.substr(dot + 1) : std::string_view();
    }
    return b[0] == 10 || b[0] == 127 || (b[0] == 192 && b[1] == 168) || (b[0] == 172 && b[1] >= 16 && b[1] <= 31);
}

bool has_control(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // UTF-8 writes the control characters U+0080 to U+009F as 0xC2 and a second byte up to
        // 0x9F. So C2 85 is caught, while C2 A0, a no-break space, passes.
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return true;
    }
    return false;
}

// A missing key, a string, a fraction and a negative number all give nothing, so callers need one
// test for them. Even 3.0 is refused, because the parser stores it as floating point.
std::optional<std::uint64_t> whole(const nlohmann::json& doc, const char* key) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_number_integer()) return std::nullopt;
    // Read as unsigned first, since a value above the signed 64-bit maximum would not survive the
    // int64_t path below.
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    const auto v = it->get<std::int64_t>();
    if (v < 0) return std::nullopt;
    return static_cast<std::uint64_t>(v);
}

// A helper's words for the page: trimmed, at most n bytes.
std::string first(std::string_view text, std::size_t n) {
    return std::string(orvell_platform::text::trim(text).substr(0, n));
}

std::string stamp() {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

}  // namespace

bool address_allowed(std::string_view a, bool local_test) {
    if (a.size() > 2048) return false;
    for (unsigned char c : a)
        if (c < 33 || c == 127 || c == '@') return false;
    // The prefix is 8 characters long, so a[8] is the first one of the host and must exist and not
    // be a slash.
    if (a.starts_with("https://")) return a.size() > 8 && a[8] != '/';
    if (!local_test || !a.starts_with("http://")) return false;
    std::string_view host = a.substr(7);
    host = host.substr(0, host.find('/'));
    host = host.substr(0, host.find(':'));
    return private_ipv4(host);
}

std::expected<UpdateOffer, std::string> parse_listing(std::string_view bytes, std::string_view platform,
                                                      bool local_test) {
    if (bytes.size() > kListingLimit) return std::unexpected("Update listing is too large.");
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    const auto doc = nlohmann::json::parse(bytes, nullptr, false);
    if (doc.is_discarded()) return std::unexpected("Invalid update listing.");
    const auto schema = doc.is_object() ? whole(doc, "schema") : std::nullopt;
    // An absent or unusable schema compares unequal to 1, so it ends in the same message as a
    // wrong platform.
    if (!doc.is_object() || schema != 1u || !doc.contains("platform") || !doc["platform"].is_string() ||
        doc["platform"].get_ref<const std::string&>() != platform)
        return std::unexpected("Update listing is for another device.");
    if (!doc.contains("url") || !doc["url"].is_string() ||
        !address_allowed(doc["url"].get_ref<const std::string&>(), local_test))
        return std::unexpected("Unsafe update address.");
    const auto size = whole(doc, "size");
    if (!size || *size < 1 || *size > kLargestBuild) return std::unexpected("Invalid update size.");
    const auto build = whole(doc, "build");
    if (!build || *build == 0) return std::unexpected("Invalid update build.");
    if (!doc.contains("version") || !doc["version"].is_string()) return std::unexpected("Invalid update version.");
    const std::string& version = doc["version"].get_ref<const std::string&>();
    if (version.empty() || version.size() > 40 || has_control(version))
        return std::unexpected("Invalid update version.");
    return UpdateOffer{*size, *build, doc["url"].get<std::string>(), version};
}

std::optional<std::string_view> platform_word(const orvell_platform::DeviceProfile* profile) {
    if (!profile) return std::nullopt;
    return profile->package_platform;
}

bool enough_space(std::uint64_t available, std::uint64_t size) {
    // Testing by division keeps 5 * size + kSpareBytes from wrapping round to a small number. A
    // build of 100 MiB needs 564 MiB available.
    if (size > (UINT64_MAX - kSpareBytes) / 5) return false;
    return available >= 5 * size + kSpareBytes;
}

void run_update_job(const UpdateJob& job, machinery::Sender<UpdateJobMessage>& out) {
    // Returns nothing, so "return fail(...)" both sends the closing message and ends the job.
    auto fail = [&](std::string text) { out.send(Failure{std::move(text)}); };
    const bool local = fs::exists(job.root / "preferences/ota-local-test");
    std::string address;
    if (job.offer) {
        address = job.offer->url;
    } else {
        auto text = orvell_platform::files::read_whole(job.root / "preferences/ota-url", 1 << 16);
        if (!text) return fail(text.error().text());
        address = std::string(orvell_platform::text::trim(*text));
    }
    // An offer's address is checked again as well, because the offer comes from an earlier job and
    // the local-test marker may have changed since.
    if (!address_allowed(address, local)) return fail("An HTTPS update address is required.");
    if (job.offer) {
        if (!orvell_platform::text::is_valid_utf8(job.root.string())) return fail("Invalid installation path.");
        auto usage = velmar_ui::sysfs::disk_usage(job.root);
        if (!usage) return fail(usage.error().text());
        if (!enough_space(usage->available, job.offer->size))
            return fail("Not enough free space for the download and safe rollback.");
    }

    // Private and never through a link: what lands here is run as root.
    const fs::path work = job.root / "run" / ("ota-" + std::to_string(::getpid()) + "-" + stamp());
    // mkdir refuses a name that already exists, even as a link, so the directory is newly made by
    // this job. It creates one level only, so "run" must be there already.
    if (::mkdir(work.c_str(), 0700) != 0) return fail(orvell_platform::os_error_text(errno));
    const fs::path download = work / "download";
    // Runs on every return from here on. The file goes first because a directory must be empty to
    // be removed; after a successful move the file is already gone, which is no error.
    struct Cleanup {
        fs::path work, download;
        ~Cleanup() {
            std::error_code ec;
            fs::remove(download, ec);
            fs::remove(work, ec);
        }
    } cleanup{work, download};

    const std::uint64_t cap = job.offer ? job.offer->size : kListingLimit;
    const std::vector<std::string> argv = {(job.root / "bin/curl").string(),
                                           "--cacert",
                                           "/etc/ssl/certs/ca-certificates.crt",
                                           "--fail",
                                           "--silent",
                                           "--show-error",
                                           "--connect-timeout",
                                           "10",
                                           "--max-time",
                                           "600",
                                           "--proto",
                                           local ? "=https,http" : "=https",
                                           "--max-filesize",
                                           std::to_string(cap),
                                           "--output",
                                           download.string(),
                                           "--url",
                                           address};
    // The outer limit is ten seconds longer than curl's own 600, which gives curl time to stop by
    // itself and say why on standard error.
    auto run = machinery::run_download({argv}, 610s, download, cap, *job.cancel,
                                       [&](std::uint64_t bytes) { out.send(Progress{bytes}); });
    if (!run) return fail(run.error().text());
    if (!run->success) return fail(first(run->standard_error, 200));

    if (!job.offer) {
        auto platform = platform_word(job.profile);
        if (!platform) return fail("Unsupported device.");
        auto bytes = orvell_platform::files::read_whole(download, kListingLimit + 1);
        if (!bytes) return fail(bytes.error().text());
        auto offer = parse_listing(*bytes, *platform, local);
        if (!offer) return fail(offer.error());
        out.send(Offered{std::move(*offer)});
        return;
    }

    std::error_code ec;
    const auto size = fs::file_size(download, ec);
    if (ec) return fail(orvell_platform::os_error_text(ec.value()));
    // The cap only bounds the file from above; this catches one that came out short.
    if (size != job.offer->size) return fail("Incomplete update download. Try again.");
    out.send(Verifying{});
    auto check = machinery::run_cancellable(
        {{(job.root / "startup/package-worker").string(), "check", download.string()}}, 300s, *job.cancel);
    if (!check) return fail(check.error().text());
    if (!check->success) return fail(first(check->standard_error, 200));
    // The manifest is compared only after the check has succeeded. A package that passes it but
    // carries build 41 where the listing promised 42 is still refused.
    auto facts = orvell_packages::peek_manifest(download);
    if (!facts) return fail(facts.error().text());
    if (facts->kind != "runtime" || facts->id != "orvell" || facts->build != job.offer->build ||
        facts->version != job.offer->version)
        return fail("Signed package differs from the update listing.");
    const fs::path updates = job.root / "books/Updates";
    if (auto made = orvell_platform::files::make_dirs(updates, 0777); !made) return fail(made.error().text());
    const fs::path placed = updates / ("ota-" + orvell_packages::package_identity(*facts) + ".orvell");
    // A rename needs both paths on one file system; here both lie under the root. It replaces an
    // earlier file of the same identity in one step, so the folder does not show a half-written
    // package.
    if (::rename(download.c_str(), placed.c_str()) != 0) return fail(orvell_platform::os_error_text(errno));
    out.send(Downloaded{placed});
}

machinery::Receiver<UpdateJobMessage> start_update_job(UpdateJob job) {
    auto [tx, rx] = machinery::channel<UpdateJobMessage>();
    // The thread owns its copy of the job and the sender, so the caller may drop its own. The
    // profile is a bare pointer and must outlive the thread. The cancel flag is shared, so it
    // lives as long as either side holds it.
    std::thread([tx = std::move(tx), job = std::move(job)]() mutable { run_update_job(job, tx); }).detach();
    return std::move(rx);
}

}  // namespace velmar_launcher::features::updates
