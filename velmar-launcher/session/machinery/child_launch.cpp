#include "machinery/child_launch.h"

#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <system_error>

#include "orvell_platform/storage.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/child.h"
#include "machinery/places.h"
#include "orvell_platform_linux/log.h"
#include "pages/page_keys.h"
#include "velmar_launcher/applications.h"
#include "velmar_ui/services/apps.h"
#include "orvell_records/relocation.h"

namespace velmar_launcher::machinery {

namespace fs = std::filesystem;
using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::Result;

namespace {

std::unexpected<Error> refuse(ErrorKind kind, std::string_view text) {
    return orvell_platform::fail(kind, std::string(text));
}

std::unexpected<Error> system_error(const std::error_code& ec, const fs::path& path) {
    return orvell_platform::fail_errno(ec.value(), path.string());
}

bool regular(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Anything at all at the path, a dangling link included.
bool something_at(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// `inner` lies below `outer`, compared component by component.
bool strictly_inside(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return i != inner.end();
}

// The folders every child shares with the session: home.conf's and the
// notes'. Without them a program on a reMarkable would look on a card that
// is not there (the notes app would say its storage is unavailable, and
// every app would miss the user's dark mode and time zone).
void set_places(ChildApp& app, const fs::path& root) {
    const Places places = places_of(root);
    app.set("VELMAR_PREFS_DIR", places.prefs.string());
    app.set("VELMAR_NOTES_DIR", places.notes.string());
}

}  // namespace

ChildOrigin ChildOrigin::from_word(std::string_view word) {
    namespace pages = page_keys;
    ChildOrigin o;
    o.open_from = pages::kHome;
    if (word == pages::kLibrary) {
        o.open_from = pages::kLibrary;
        o.back_label = "My Library";
    } else if (word == pages::kHome) {
        o.back_label = "Home";
    } else if (word == pages::kSettings) {
        o.back_label = "Settings";
    } else {
        o.back_label = "My Apps";
    }
    const std::string_view page = orvell_platform::text::trim(word);
    o.return_page = page.empty() || page == pages::kSleep || page == pages::kHandover ? pages::kHome : page;
    return o;
}

bool valid_app_identity(std::string_view identity) {
    if (identity.empty() || identity.size() > 32) return false;
    return std::all_of(identity.begin(), identity.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

void ChildApp::set(std::string name, std::string value) { variables.emplace_back(std::move(name), std::move(value)); }

std::vector<std::string> ChildApp::environment() const {
    std::vector<std::string> changes;
    changes.reserve(variables.size());
    for (const auto& [name, value] : variables) changes.push_back(name + "=" + value);
    return orvell_platform_linux::child::environment_with(changes);
}

Result<ChildApp> ChildApp::prepare(const fs::path& root, std::string_view name, std::string_view origin_word) {
    if (something_at(root / "packages/pending.json")) return refuse(ErrorKind::Other, kPendingInstall);
    std::error_code ec;
    fs::remove(root / "run/app-ask", ec);
    if (ec) return system_error(ec, root / "run/app-ask");

    const bool installed = name.starts_with("app:");
    const std::string_view identity = installed ? name.substr(4) : name;
    if (installed && !valid_app_identity(identity)) return refuse(ErrorKind::InvalidInput, kInvalidIdentity);
    // Both ways of installing KOReader keep one data folder.
    const std::string_view data_identity = !installed && name == "velmar-koreader" ? "koreader" : identity;
    auto data = orvell_platform::app_dir(root / "data/apps", data_identity);
    if (!data) return orvell_platform::fail(data.error());
    fs::create_directories(*data, ec);
    if (ec) return system_error(ec, *data);

    const ChildOrigin origin = ChildOrigin::from_word(origin_word);
    const std::string id(identity);
    ChildApp app;
    app.program = installed ? root / "apps" / id / "bin/app" : root / "bin" / id;
    app.set("VELMAR_DATA_DIR", data->string());
    app.set("ORVELL_REMARKABLE_ROOT", root.string());
    app.set("VELMAR_APP_DIR", (installed ? root / "apps" / id / "assets" : root / "app-assets" / id).string());
    app.set("VELMAR_ASK_FILE", (root / "run/app-ask").string());
    app.set("VELMAR_OPEN_FROM", origin.open_from);
    app.set("VELMAR_APP_BACK_LABEL", origin.back_label);
    set_places(app, root);
    if (!installed && name == "velmar-files") {
        app.set("VELMAR_FILES_ROOT", (root / "books").string());
        app.set("VELMAR_FILES_APPS", (root / "app-manifests").string());
        app.set("VELMAR_FILES_READER_DATA", (root / "data").string());
    } else if (!installed && name == "velmar-stats") {
        app.set("VELMAR_STATS_READER_DATA", (root / "data").string());
        app.set("VELMAR_STATS_READER_CACHE", (root / "cache").string());
    }
    return app;
}

Result<BookLaunch> book_launch(const fs::path& root, const fs::path& book, std::string_view origin_word) {
    const ChildOrigin origin = ChildOrigin::from_word(origin_word);
    if (velmar_launcher::applications::is_epub(book.native())) {
        // A book move cut short is settled first, so the reader finds the
        // book's records under its new name; a card that will not let it
        // finish does not keep the book shut.
        if (auto settled = orvell_records::relocation::recover(root / "data"); !settled)
            orvell_platform_linux::log::say("slate-session: book move recovery failed: " + settled.error().text() +
                                            "; the book opens all the same");
        else if (!settled->note.empty())
            orvell_platform_linux::log::say("slate-session: book move recovery: " + settled->note);
        // The reader is told which book, that the session started it, and
        // the folders it shares with the session and the notes app; its own
        // places come from the session's environment.
        BookLaunch launch;
        launch.record.program = root / "bin/velmar-reader";
        launch.record.set("ORVELL_SLATE_SESSION", "1");
        launch.record.set("VELMAR_OPEN", book.string());
        launch.record.set("VELMAR_OPEN_FROM", origin.open_from);
        launch.record.set("VELMAR_APP_BACK_LABEL", origin.back_label);
        // The files an HTML book names are held to the Books folder.
        launch.record.set("VELMAR_READER_BOOKS", (root / "books").string());
        set_places(launch.record, root);
        launch.open_path = book;
        return launch;
    }
    if (!velmar_launcher::applications::can_open(book.native())) return refuse(ErrorKind::Unsupported, kNoReader);
    std::string_view name;
    if (regular(root / "apps/koreader/bin/app") && regular(root / "apps/koreader/assets/koreader/reader.lua"))
        name = "app:koreader";
    else if (regular(root / "bin/velmar-koreader") && regular(root / "app-assets/velmar-koreader/koreader/reader.lua"))
        name = "velmar-koreader";
    else
        return refuse(ErrorKind::NotFound, kNoKoreader);
    auto record = ChildApp::prepare(root, name, origin_word);
    if (!record) return orvell_platform::fail(record.error());
    record->set("VELMAR_OPEN", book.string());
    return BookLaunch{std::move(*record), std::nullopt};
}

Result<std::optional<fs::path>> take_ask_request(const fs::path& root) {
    // Any whole path is taken here; where it may lead is judged below.
    const auto asked = velmar_ui::apps::take_open_request(root / "run/app-ask", {fs::path("/")});
    if (!asked) return std::optional<fs::path>();
    std::error_code ec;
    const fs::path books = fs::canonical(root / "books", ec);
    if (ec) return system_error(ec, root / "books");
    const fs::path real = fs::canonical(*asked, ec);
    if (ec) return system_error(ec, *asked);
    if (!strictly_inside(real, books) || !regular(real) || !velmar_launcher::applications::can_open(real.native()))
        return refuse(ErrorKind::InvalidInput, kOutsideBooks);
    return std::optional<fs::path>(real);
}

}  // namespace velmar_launcher::machinery
