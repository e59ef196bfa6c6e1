/*
 * Reads and sets device state through small kernel files and a few system calls: battery, front
 * light, disk space and network address. The attribute readers turn a missing, empty or unparsable
 * file into no value, and the battery and light code builds on them. For the light, a brightness
 * and warmth pair is turned into two lamp levels by interpolating in tables, and levels found on
 * the device are turned back by searching the same tables. No state is kept between calls, so the
 * present levels are read from the controllers each time.
 */
#include "velmar_ui/device/sysfs.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "orvell_platform/number.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace velmar_ui::sysfs {

namespace fs = std::filesystem;
namespace text = orvell_platform::text;
namespace log = orvell_platform_linux::log;
using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::Result;
using orvell_platform::UniqueFd;

namespace {

// No value stands both for an attribute that is absent and for one that is not a number in the
// range of T.
template <class T>
std::optional<T> attr_number(const fs::path& dir, std::string_view name) {
    auto a = attr(dir, name);
    if (!a) return std::nullopt;
    return orvell_platform::number::parse_signed<T>(*a);
}

// Puts four bytes together with the most significant first, whatever the byte order of the
// machine: 00 00 01 02 gives 258.
std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The brightness step 0 to 100 of a brightness; not finite gives 0.
int brightness_step(float brightness) {
    if (!std::isfinite(brightness)) return 0;
    // Rounds to whole steps, so a very small brightness becomes 0, which means off: 0.004 gives
    // step 0, 0.006 gives step 1.
    float e = std::round(std::clamp(brightness, 0.0f, 1.0f) * 100.0f);
    return std::min(100, static_cast<int>(e));
}

// The column of a table row nearest to a level (first on ties).
int nearest_column(const std::uint16_t (&row)[100], double target) {
    int best = 0;
    double best_d = std::abs(row[0] - target);
    for (int s = 1; s < 100; ++s) {
        double d = std::abs(row[s] - target);
        if (d < best_d) {
            best = s;
            best_d = d;
        }
    }
    return best;
}

}  // namespace

// ---- attributes ------------------------------------------------------------

std::optional<std::string> attr(const fs::path& directory, std::string_view name) {
    auto content = orvell_platform::files::read_whole(directory / name, 1u << 20);
    if (!content) return std::nullopt;
    std::string_view line = *content;
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = text::trim(line);
    // A blank first line counts as missing, so callers never get an empty string.
    if (line.empty()) return std::nullopt;
    return std::string(line);
}

// Directory order is not defined, so the paths are sorted to make the choice of the first matching
// node repeatable. A folder that cannot be opened gives an empty list, and an error on the way
// keeps what was found so far.
std::vector<fs::path> sorted_entries(const fs::path& directory) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(directory, ec);
    if (ec) return out;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// ---- battery ---------------------------------------------------------------

std::optional<VoltageCurve> read_ocv_table(const fs::path& curve_file) {
    auto bytes = orvell_platform::files::read_whole(curve_file, 1u << 20);
    if (!bytes) return std::nullopt;
    // Each entry is two 32-bit numbers, 8 bytes together. An empty file or a broken last pair
    // rejects the whole table.
    if (bytes->size() < 8 || bytes->size() % 8 != 0) {
        log::say(orvell_platform_linux::log::prefix() + "battery: " + curve_file.string() + " is " +
                 std::to_string(bytes->size()) + " bytes, which is not whole microvolt/percent pairs - ignoring it");
        return std::nullopt;
    }
    VoltageCurve curve;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes->data());
    // The first number of a pair is widened as unsigned, the second is read as signed. The order
    // of the file is kept, and percent_on_curve relies on it running from high to low voltage.
    for (std::size_t i = 0; i < bytes->size(); i += 8)
        curve.emplace_back(std::int64_t{be32(p + i)}, static_cast<std::int32_t>(be32(p + i + 4)));
    return curve;
}

// Interpolates linearly between the two points around v, on a curve with falling voltages. With
// (4000000, 80) and (3800000, 60), a v of 3900000 lies halfway and gives 60 + 0.5 * 20 = 70.
// Beyond either end the percent of that end point is used.
std::optional<std::int32_t> percent_on_curve(const VoltageCurve& curve, std::int64_t v) {
    if (curve.size() < 2) return std::nullopt;
    if (v >= curve.front().first) return curve.front().second;
    if (v <= curve.back().first) return curve.back().second;
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
        const auto& a = curve[i];
        const auto& b = curve[i + 1];
        if (!(b.first <= v && v <= a.first)) continue;
        // Two points with the same voltage would make the division below divide by zero.
        if (a.first == b.first) return a.second;
        double p = b.second + static_cast<double>(v - b.first) / static_cast<double>(a.first - b.first) *
                                  static_cast<double>(a.second - b.second);
        return static_cast<std::int32_t>(std::round(p));
    }
    return std::nullopt;
}

std::optional<Battery> find_battery_with_curve(const fs::path& power_supply, const fs::path& curve_file) {
    for (const fs::path& node : sorted_entries(power_supply)) {
        // The first node of type Battery in name order is the one reported; later ones are not
        // looked at.
        if (attr(node, "type") != "Battery") continue;
        Battery b;
        b.path = node;
        b.voltage_now = attr_number<std::int64_t>(node, "voltage_now");
        if (auto capacity = attr_number<std::int32_t>(node, "capacity")) {
            b.percent = capacity;
        } else {
            // The curve file is read only when the driver gives no usable capacity, and it helps
            // only if the voltage is known too.
            auto curve = read_ocv_table(curve_file);
            b.from_curve = curve && b.voltage_now;
            if (curve && b.voltage_now) b.percent = percent_on_curve(*curve, *b.voltage_now);
        }
        b.status = attr(node, "status");
        b.charge_now = attr_number<std::int64_t>(node, "charge_now");
        b.current_now = attr_number<std::int64_t>(node, "current_now");
        b.charge_full = attr_number<std::int64_t>(node, "charge_full");
        b.time_to_empty = attr_number<std::int64_t>(node, "time_to_empty_avg");
        // The averaged estimate is preferred, and the momentary one fills in when it is missing.
        if (!b.time_to_empty) b.time_to_empty = attr_number<std::int64_t>(node, "time_to_empty_now");
        return b;
    }
    return std::nullopt;
}

std::optional<Battery> find_battery(const fs::path& power_supply) {
    return find_battery_with_curve(power_supply, fs::path(ocv_table_file));
}

std::string hours_text(double hours) {
    if (!std::isfinite(hours) || hours <= 0) return "no estimate";
    if (hours < 1) return "under an hour";
    if (hours < 48) {
        // From 1 to below 48 hours the number is rounded: 1.4 gives "about an hour", 47.6 gives
        // "about 48 hours".
        auto n = static_cast<long long>(std::round(hours));
        return n == 1 ? "about an hour" : "about " + std::to_string(n) + " hours";
    }
    // At 48 hours or more this is at least 2 days, so the plural is right: 60 hours are 2.5 days
    // and give "about 3 days".
    return "about " + std::to_string(static_cast<long long>(std::round(hours / 24))) + " days";
}

std::string battery_report(const Battery& b) {
    if (!b.status) return "no battery data";
    if (*b.status == "Discharging") {
        // The kernel gives this time in seconds, hence the division by 3600.
        if (b.time_to_empty && *b.time_to_empty > 0) return hours_text(static_cast<double>(*b.time_to_empty) / 3600.0);
        if (b.charge_now && *b.charge_now > 0 && b.current_now && *b.current_now != 0) {
            // Drivers differ in the sign they give a discharge current, so only its size is used.
            // A charge of 1500000 and a current of -100000 give 15 hours.
            double current = std::abs(static_cast<double>(*b.current_now));
            return hours_text(static_cast<double>(*b.charge_now) / current);
        }
    }
    // Also reached while discharging if there is nothing to estimate from, and then gives
    // "discharging".
    std::string out = *b.status;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// ---- front light -------------------------------------------------------------

Frontlight frontlight(const fs::path& root) {
    Frontlight light;
    std::error_code ec;
    // A lamp counts as present only if its max_brightness exists. The error code overload keeps a
    // failing check from throwing, so such a lamp is left out.
    if (fs::exists(root / "0-0036" / "max_brightness", ec)) light.warm = root / "0-0036";
    if (fs::exists(root / "1-0036" / "max_brightness", ec)) light.cold = root / "1-0036";
    return light;
}

std::optional<float> backlight_level(const fs::path& controller) {
    auto max = attr_number<std::int64_t>(controller, "max_brightness");
    auto now = attr_number<std::int64_t>(controller, "brightness");
    // A maximum below 1 is refused before it is used as the upper bound of the clamp and as the
    // divisor.
    if (!max || !now || *max < 1) return std::nullopt;
    return static_cast<float>(std::clamp(*now, std::int64_t{0}, *max)) / static_cast<float>(*max);
}

// Scales the fraction to the controller's own range and returns the raw value written: 0.5 with a
// maximum of 255 is 127.5 and is written as 128. A fraction that is not finite writes 0.
Result<std::int64_t> set_backlight(const fs::path& controller, float fraction) {
    auto max = attr_number<std::int64_t>(controller, "max_brightness");
    if (!max)
        return orvell_platform::fail(ErrorKind::InvalidData,
                                     controller.string() + "/max_brightness is missing or not a number");
    if (*max < 1)
        return orvell_platform::fail(ErrorKind::InvalidData,
                                     controller.string() + "/max_brightness is " + std::to_string(*max));
    float f = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    auto raw = static_cast<std::int64_t>(std::round(static_cast<double>(f) * static_cast<double>(*max)));
    std::string line = std::to_string(raw) + "\n";
    // A kernel attribute is written in place: it cannot be replaced by a
    // rename the way the system's own files are.
    UniqueFd fd(::open((controller / "brightness").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!fd) return orvell_platform::fail_errno(errno);
    ssize_t n;
    do {
        n = ::write(fd.get(), line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return orvell_platform::fail_errno(errno);
    // The number has to arrive in a single write, because a second write would be taken as a new
    // value; a short one is therefore an error and is not continued.
    if (static_cast<std::size_t>(n) != line.size()) return orvell_platform::fail_errno(EIO);
    return raw;
}

// Brightness picks the column and warmth a position between two rows of both tables. The result is
// a fraction for each lamp, warm first.
std::pair<float, float> frontlight_mix(float brightness, float warmth) {
    const int e = brightness_step(brightness);
    if (e == 0) return {0.0f, 0.0f};
    // Warmth runs against the row number: row 0 is the warmest, row 10 the coldest. A warmth of
    // 0.75 gives t = 2.5, so rows 2 and 3 are mixed half and half. A warmth that is not finite
    // takes the coldest row.
    float t = std::isfinite(warmth) ? std::clamp((1.0f - std::clamp(warmth, 0.0f, 1.0f)) * 10.0f, 0.0f, 10.0f) : 10.0f;
    const int g = static_cast<int>(std::floor(t));
    // At t = 10 this stays at row 10 instead of going past the table, and f is 0 there.
    const int next = std::min(g, 9) + 1;
    const float f = t - static_cast<float>(g);
    // Step 0 has been answered above, so steps 1 to 100 map to columns 0 to 99.
    const int s = e - 1;
    float warm = warm_table[g][s] + f * (static_cast<float>(warm_table[next][s]) - warm_table[g][s]);
    float cold = cold_table[g][s] + f * (static_cast<float>(cold_table[next][s]) - cold_table[g][s]);
    return {warm / 2047.0f, cold / 2047.0f};
}

// The way back from frontlight_mix. For each brightness step, neighbouring rows span a line
// segment in the plane of cold and warm levels; the segment point nearest to the measured pair
// decides brightness and warmth.
std::pair<float, float> frontlight_unmix(float warm, float cold) {
    const double W = (std::isnan(warm) || !(warm > 0)) ? 0.0 : double{warm} * 2047.0;
    const double C = (std::isnan(cold) || !(cold > 0)) ? 0.0 : double{cold} * 2047.0;
    if (W == 0 && C == 0) return {0.0f, 0.0f};
    double best = std::numeric_limits<double>::infinity();
    int best_s = 0, best_j = 0;
    double best_u = 0;
    for (int s = 0; s < 100; ++s) {
        for (int j = 0; j < 10; ++j) {
            const double pc = cold_table[j][s], pw = warm_table[j][s];
            const double qc = cold_table[j + 1][s], qw = warm_table[j + 1][s];
            const double dc = qc - pc, dw = qw - pw;
            const double len2 = dc * dc + dw * dw;
            // u is how far along the segment the nearest point lies, held within its ends. If both
            // rows have the same levels the segment has no length, and u is 0 to avoid dividing by
            // zero.
            double u = len2 == 0 ? 0 : std::clamp(((C - pc) * dc + (W - pw) * dw) / len2, 0.0, 1.0);
            const double ec = pc + u * dc - C, ew = pw + u * dw - W;
            const double d = ec * ec + ew * ew;
            // The strict comparison keeps the first of equal matches, which is the lowest
            // brightness step.
            if (d < best) {
                best = d;
                best_s = s;
                best_j = j;
                best_u = u;
            }
        }
    }
    float brightness = std::min(1.0f, static_cast<float>(best_s + 1) / 100.0f);
    // Undoes the reversed row scale of frontlight_mix: row 2 with u = 0.5 gives 1 - 2.5 / 10 =
    // 0.75.
    float warmth = std::clamp(static_cast<float>(1.0 - (best_j + best_u) / 10.0), 0.0f, 1.0f);
    return {brightness, warmth};
}

FrontlightOutcome set_frontlight(const Frontlight& light, float brightness, float warmth) {
    FrontlightOutcome out;
    if (!light.warm && !light.cold) return out;
    float warm = 0, cold = 0;
    const int e = brightness_step(brightness);
    if (light.warm && light.cold) {
        std::tie(warm, cold) = frontlight_mix(brightness, warmth);
    } else if (light.warm) {
        // With a single lamp there is nothing to mix, so warmth is ignored and the row at that
        // lamp's end of the table is used: row 0 for warm, row 10 for cold.
        warm = e == 0 ? 0.0f : warm_table[0][e - 1] / 2047.0f;
    } else {
        cold = e == 0 ? 0.0f : cold_table[10][e - 1] / 2047.0f;
    }
    float current_warm = light.warm ? backlight_level(*light.warm).value_or(0.0f) : 0.0f;
    // If the warm lamp is to go down it is written first, otherwise the cold one is. An unreadable
    // warm level counts as 0, which puts cold first.
    out.warm_first = warm < current_warm;

    auto write = [&](const std::optional<fs::path>& controller, float fraction,
                     std::optional<Result<std::int64_t>>& slot) {
        if (!controller) return;
        slot = set_backlight(*controller, fraction);
        // An error is collected and does not stop the other lamp from being written. A slot left
        // empty means that there is no such controller.
        if (!*slot) out.errors.push_back(controller->string() + ": " + slot->error().text());
    };
    if (out.warm_first) {
        write(light.warm, warm, out.warm);
        write(light.cold, cold, out.cold);
    } else {
        write(light.cold, cold, out.cold);
        write(light.warm, warm, out.warm);
    }
    return out;
}

// Reads the light as it stands and expresses it as brightness and warmth, without changing it. A
// lamp whose level cannot be read is treated like one that is not there.
std::pair<float, float> frontlight_adopt(const Frontlight& light) {
    std::optional<float> warm = light.warm ? backlight_level(*light.warm) : std::nullopt;
    std::optional<float> cold = light.cold ? backlight_level(*light.cold) : std::nullopt;
    if (warm && cold) return frontlight_unmix(*warm, *cold);
    if (warm) {
        // Off has to be handled before the search, because even the first column stands for step 1
        // and would give a brightness of 0.01.
        if (*warm == 0) return {0.0f, 1.0f};
        int s = nearest_column(warm_table[0], double{*warm} * 2047.0);
        return {static_cast<float>(s + 1) / 100.0f, 1.0f};
    }
    if (cold) {
        if (*cold == 0) return {0.0f, 0.0f};
        int s = nearest_column(cold_table[10], double{*cold} * 2047.0);
        return {static_cast<float>(s + 1) / 100.0f, 0.0f};
    }
    return {0.0f, 0.0f};
}

std::tuple<float, float, bool> frontlight_levels(const fs::path& root) {
    Frontlight light = frontlight(root);
    auto [brightness, warmth] = frontlight_adopt(light);
    // The flag says that both controllers exist, not that their levels could be read.
    return {brightness, warmth, light.warm.has_value() && light.cold.has_value()};
}

std::vector<std::string> apply_frontlight(const fs::path& root, float brightness, float warmth) {
    // A NaN passes through these clamps unchanged; set_frontlight deals with it further down,
    // taking a NaN brightness as off.
    return set_frontlight(frontlight(root), std::clamp(brightness, 0.0f, 1.0f), std::clamp(warmth, 0.0f, 1.0f)).errors;
}

// ---- disk, network -------------------------------------------------------

Result<DiskUsage> disk_usage(const fs::path& path) {
    const std::string& p = path.native();
    // c_str() ends at the first NUL for statvfs, so such a path would measure a different, shorter
    // one.
    if (p.find('\0') != std::string::npos)
        return orvell_platform::fail(ErrorKind::InvalidInput, "the path holds a NUL byte");
    struct statvfs st {};
    if (::statvfs(p.c_str(), &st) != 0) return orvell_platform::fail_errno(errno);
    const std::uint64_t frag = st.f_frsize;
    DiskUsage u;
    u.total = frag * st.f_blocks;
    // f_bavail leaves out blocks reserved for privileged users, while f_bfree below includes them,
    // so used and available together can be less than the total.
    u.available = frag * st.f_bavail;
    const std::uint64_t free_bytes = frag * st.f_bfree;
    u.used = u.total > free_bytes ? u.total - free_bytes : 0;
    return u;
}

std::string size_text(std::uint64_t bytes) {
    char buf[48];
    // Units are decimal. 1500000000 gives "1.5 GB"; below the limit megabytes are cut, not
    // rounded, so 999999999 gives "999 MB".
    if (bytes >= 1000000000u)
        std::snprintf(buf, sizeof buf, "%.1f GB", static_cast<double>(bytes) / 1e9);
    else
        std::snprintf(buf, sizeof buf, "%llu MB", static_cast<unsigned long long>(bytes / 1000000u));
    return buf;
}

std::optional<std::string> interface_address(std::string_view name) {
    // The name must leave room for its terminating NUL, which comes from the zeroed request, as
    // only the characters themselves are copied.
    if (name.empty() || name.size() >= IFNAMSIZ) return std::nullopt;
    // The socket only serves as a handle for the ioctl; nothing is sent through it.
    UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock) return std::nullopt;
    ifreq req{};
    std::memcpy(req.ifr_name, name.data(), name.size());
    if (::ioctl(sock.get(), SIOCGIFADDR, &req) != 0) return std::nullopt;
    if (req.ifr_addr.sa_family != AF_INET) return std::nullopt;
    sockaddr_in in{};
    // Copied rather than cast, so the generic address is not accessed through a pointer of another
    // type.
    std::memcpy(&in, &req.ifr_addr, sizeof in);
    char buf[INET_ADDRSTRLEN];
    if (!::inet_ntop(AF_INET, &in.sin_addr, buf, sizeof buf)) return std::nullopt;
    return std::string(buf);
}

std::string usb_interface() {
    if (const auto* profile = orvell_platform::current()) return std::string(profile->usb_interface);
    // Used when there is no current device profile to name the interface.
    return "usb0";
}

}  // namespace velmar_ui::sysfs
