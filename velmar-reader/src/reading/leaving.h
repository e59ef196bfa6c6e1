// What the reader leaves behind for the rest of the system while it is not
// showing a book, and the small state readers of the status strip: the
// sitting added to the reading records, the prepared powered-off face, the
// book's cover from the engine, the battery and the clock, and the log line
// that says in which order the leaving steps ran.
//
// The callers (the start-up after the first frame, the park and the leave)
// decide when each runs; every folder and outside file arrives as an
// argument, so nothing here reaches for process-wide state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "crengine/document.h"
#include "velmar_ui/services/conf.h"
#include "velmar_ui/services/face.h"
// hold.h reaches the input layer, whose touch tracker has a member named
// like one of Qt's keywords; a file that includes Qt first must still be
// able to include this one.
#pragma push_macro("slots")
#undef slots
#include "velmar_ui/device/hold.h"
#pragma pop_macro("slots")
#include "orvell_records/speed.h"
#include "orvell_records/store.h"
#include "view/view.h"

namespace velmar_reader::app {

namespace fs = std::filesystem;

// ---- the sitting ---------------------------------------------------------

// Adds one sitting to the book's reading record and to the running totals
// of reader.conf (the caller saves the configuration), appends it to the
// sessions log in data_dir and saves the record there. A sitting with no
// page turned changes nothing and writes nothing. Returns the book's new
// record, which the caller keeps and then empties its sitting.
orvell_records::speed::Speed end_session(const fs::path& data_dir, velmar_ui::conf::Conf& totals,
                                         const orvell_records::speed::Speed& record,
                                         const orvell_records::store::Sitting& sitting, std::string_view book,
                                         std::uint32_t shown_page, std::uint32_t page_count);

// Logs the leaving order ("exit" for a leave, "park" for a park), as a
// WARNING when the panel was not handed back third.
void report_order(const velmar_ui::hold::Order& order, std::string_view name);

// ---- the faces -----------------------------------------------------------

// The book's cover fitted into width x height; none (said in the log) when
// the book has none or the engine refuses.
std::optional<crengine::document::Grey> ask_engine_for_cover(crengine::document::Document& doc, std::uint32_t width,
                                                             std::uint32_t height);

// Prepares face-off.pgm in state_dir from face.conf in data_dir unless the
// prepared one is still current, logging "face: {moment}: ...". The moment
// is "after the first frame" or "on the way out of the book". Once
// `give_up` says yes, while the face is composed, the one made before
// stays (said the same way).
void prerender_off_face(const fs::path& data_dir, const fs::path& state_dir, std::string_view moment,
                        const fs::path& home_conf = fs::path(velmar_ui::face::home_prefs),
                        const fs::path& pictures = fs::path(velmar_ui::face::sleep_pictures),
                        const std::function<bool()>& give_up = {});

// ---- the status strip ----------------------------------------------------

// Reads the battery under power_supply into the view's level (-1 without a
// battery or a capacity; 100 when it says "Full") and state word; whether
// either changed.
bool update_battery(view::View& view, const fs::path& power_supply = fs::path("/sys/class/power_supply"));

// The build's epoch: VELMAR_BUILD_EPOCH's value when it is a whole decimal
// number, else VELMAR_LINUX_P1_BUILD_DATE of the release file's text read
// as an ISO-8601 date; none otherwise.
std::optional<std::int64_t> build_epoch(std::optional<std::string_view> env_value,
                                        std::optional<std::string_view> release_text);

// The clock text of the status strip at `now` for the home preferences'
// clock choices: empty without a build epoch or when the clock does not
// read later than it (a clock that was never set shows no time).
std::string strip_clock_at(std::int64_t now, std::optional<std::int64_t> epoch, std::string_view home_prefs);

// The same for the system clock, VELMAR_BUILD_EPOCH and
// /etc/velmar-linux-release, else this build's own epoch. home_prefs is the home preferences' text
// (empty when there is none).
std::string strip_clock(std::string_view home_prefs);

// UTC seconds now (0 before the epoch) and the chosen zone's offset then.
std::pair<std::int64_t, std::int32_t> clock_now(std::string_view home_prefs);
std::int32_t zone_offset_at(std::int64_t now, std::string_view home_prefs);

}  // namespace velmar_reader::app
