#include "features/catalogues/catalogues.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <thread>

#include "orvell_platform/visible.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "features/catalogues/opds/catalogues.h"
#include "features/catalogues/opds/helper.h"
#include "features/catalogues/opds/opensearch.h"
#include "orvell_formats/epub.h"
#include "orvell_platform_linux/log.h"

namespace velmar_launcher::features::catalogues {

using machinery::HelperOutput;
using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::Status;
using orvell_platform::UniqueFd;

namespace {

constexpr std::string_view kLeaves = "Destination leaves Books";

std::string trimmed(std::string_view s) { return std::string(orvell_platform::text::trim(s)); }

std::unexpected<Error> refuse(std::string_view reason) {
    return std::unexpected<Error>(Error::other(std::string(reason)));
}

std::unexpected<Error> os_failure(int code) { return orvell_platform::fail_errno(code); }

// Whether path lies in folder or is folder, compared whole component by
// whole component (both canonical).
bool inside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

std::string form_title(opds::FormKind::Kind kind) {
    switch (kind) {
        case opds::FormKind::Kind::Add:
            return "The catalogue's address?";
        case opds::FormKind::Kind::Edit:
            return "Edit catalogue address";
        case opds::FormKind::Kind::Search:
            return "Search for what?";
    }
    return {};
}

}  // namespace

// ---- stages, progress and the worker ----

orvell_platform::Result<std::size_t> clean_stages(const fs::path& books) { return opds::clean_stages(books); }

orvell_platform::Result<Stage> make_stage(const fs::path& books) { return opds::make_stage(books); }

std::optional<ProgressLine> read_progress(std::string_view standard_output) {
    return opds::last_progress(standard_output);
}

void helper_thread(std::vector<std::string> argv, std::chrono::milliseconds limit,
                   std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<ProgressSlot> progress,
                   machinery::Sender<machinery::HelperOutput> result, std::function<void()> after_success) {
    auto out = machinery::run_progress({std::move(argv)}, limit, *cancel, [&](std::string_view so_far) {
        if (auto line = read_progress(so_far)) {
            std::lock_guard lock(progress->mutex);
            progress->latest = *line;
        }
    });
    if (out && out->success && after_success && !cancel->load()) after_success();
    if (out)
        result.send(std::move(*out));
    else
        result.send(machinery::HelperOutput{"", out.error().text(), false});
}

FetchedPage read_fetched_page(const fs::path& output, bool describe, std::string_view address) {
    FetchedPage page;
    // The helper never keeps a page larger than this.
    constexpr std::size_t kPageCap = 33554432;
    auto text = orvell_platform::files::read_whole(output, kPageCap);
    if (!text) {
        page.feed = std::unexpected(text.error().text());
        page.search_template = std::unexpected(text.error().text());
    } else if (describe) {
        page.search_template = opds::parse_opensearch(*text);
    } else {
        page.feed = opds::parse_feed(*text, address);
    }
    return page;
}

// ---- placing a book ----

Status place_book(const fs::path& books, const fs::path& destination, const fs::path& staged,
                  const std::function<void()>& between) {
    std::error_code ec;
    const fs::path canon_books = fs::canonical(books, ec);
    if (ec) return os_failure(ec.value());
    const fs::path folder = destination.parent_path();
    const fs::path name = destination.filename();
    if (folder.empty() || name.empty()) return refuse("Missing destination folder");

    // The nearest folder on the way up that exists: what it resolves to
    // must be in Books; the rest is made below it.
    fs::path existing = folder;
    while (true) {
        struct stat st {};
        if (::stat(existing.c_str(), &st) == 0) break;
        const fs::path up = existing.parent_path();
        if (up.empty() || up == existing) return refuse("Missing Books folder");
        existing = up;
    }
    const fs::path canon_existing = fs::canonical(existing, ec);
    if (ec) return os_failure(ec.value());
    if (!inside(canon_existing, canon_books)) return refuse(kLeaves);
    const fs::path target = (canon_existing / folder.lexically_relative(existing)).lexically_normal();
    if (!inside(target, canon_books)) return refuse(kLeaves);

    if (between) between();

    // Down from Books one folder at a time, never through a link: a folder
    // swapped for a link since the check above is refused here, and the
    // book goes into the folder actually opened.
    UniqueFd dir(::open(canon_books.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return os_failure(errno);
    for (const fs::path& part : target.lexically_relative(canon_books)) {
        if (part.empty() || part == ".") continue;
        if (part == "..") return refuse(kLeaves);
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(dir.get(), part.c_str(), flags);
        if (fd < 0 && errno == ENOENT) {
            if (::mkdirat(dir.get(), part.c_str(), 0755) != 0 && errno != EEXIST) return os_failure(errno);
            fd = ::openat(dir.get(), part.c_str(), flags);
        }
        if (fd < 0) {
            const int e = errno;
            struct stat st {};
            if (e == ELOOP ||
                (::fstatat(dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)))
                return refuse(kLeaves);
            return os_failure(e);
        }
        dir.reset(fd);
    }

    UniqueFd stage(::open(staged.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!stage) return os_failure(errno);
    UniqueFd book(::openat(stage.get(), staged.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!book) return os_failure(errno);
    struct stat st {};
    if (::fstat(book.get(), &st) != 0) return os_failure(errno);
    if (!S_ISREG(st.st_mode)) return refuse("The download is not a plain file");
    if (::fsync(book.get()) != 0) return os_failure(errno);
    if (::linkat(stage.get(), staged.filename().c_str(), dir.get(), name.c_str(), 0) != 0) {
        const int e = errno;
        if (e == EEXIST)
            return std::unexpected<Error>(Error(ErrorKind::AlreadyExists, orvell_platform::os_error_text(e), e));
        return os_failure(e);
    }
    if (::fsync(dir.get()) != 0) return os_failure(errno);
    return {};
}

// ---- the controller ----

std::shared_ptr<Catalogues> Catalogues::load(const fs::path& root, std::shared_ptr<HomePreferences> prefs) {
    if (auto cleaned = clean_stages(root / "books"); !cleaned)
        orvell_platform_linux::log::say("slate-session: catalogue interrupted-download cleanup: " +
                                        cleaned.error().text());
    auto c = std::make_shared<Catalogues>();
    c->root = root;
    c->browser = opds::GetBooks(opds::load_catalogues(root / "data"));
    c->prefs = std::move(prefs);
    if (c->prefs) c->browser.epub3_only = c->prefs->prefs.books_epub3_only;
    return c;
}

void Catalogues::cancel_helper() {
    if (helper) helper->cancel->store(true);
}

void Catalogues::spawn_helper(HelperJob job, std::string_view address, const fs::path& output,
                              std::optional<std::uint64_t> expected_size) {
    if (helper) {
        browser.notice = "Please wait for the current request to finish.";
        return;
    }
    const bool download = std::holds_alternative<Download>(job);
    // Both command builders check the address again: a feed's link that is
    // no web address, or one the fetching program could take as an option,
    // never reaches the helper.
    auto argv = download ? opds::download_command(root, address, output, expected_size)
                         : opds::fetch_command(root, address, output);
    if (!argv) {
        browser.notice = argv.error();
        if (const auto* d = std::get_if<Download>(&job)) {
            std::error_code ec;
            fs::remove_all(d->stage, ec);
        }
        return;
    }
    if (!download) {
        if (auto made = orvell_platform::files::make_dirs(output.parent_path()); !made) {
            browser.notice = made.error().text();
            return;
        }
    }
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto progress = std::make_shared<ProgressSlot>();
    auto fetched = std::make_shared<PageSlot>();
    std::function<void()> after_success;
    if (!download) {
        const auto* fetch = std::get_if<Fetch>(&job);
        const bool describe = fetch && fetch->request.kind == opds::FetchRequest::Kind::Describe;
        after_success = [fetched, output = fs::path(output), describe, address = std::string(address)] {
            FetchedPage page = read_fetched_page(output, describe, address);
            std::lock_guard lock(fetched->mutex);
            fetched->page = std::move(page);
        };
    }
    auto [tx, rx] = machinery::channel<machinery::HelperOutput>();
    std::thread(helper_thread, std::move(*argv), download ? download_limit : fetch_limit, cancel, progress,
                std::move(tx), std::move(after_success))
        .detach();
    helper = RunningHelper{std::move(job), std::move(cancel), std::move(progress), std::move(rx), std::move(fetched)};
}

void Catalogues::start_fetch(opds::FetchRequest request) {
    if (helper) return;
    if (auto refused = opds::check_fetch_address(request.address)) {
        browser.notice = *refused;
        return;
    }
    browser.notice = opds::fetch_status_text(request);
    browser.pending = request;
    const std::string address = request.address;
    spawn_helper(Fetch{std::move(request)}, address, opds::feed_output(root), std::nullopt);
    if (!helper) browser.pending.reset();
}

void Catalogues::start_download(std::string_view title, std::string_view author, std::string_view address,
                                std::optional<std::uint64_t> expected_size) {
    if (helper) return;
    if (auto refused = opds::check_fetch_address(address)) {
        browser.notice = *refused;
        return;
    }
    const fs::path books = root / "books";
    const fs::path destination =
        books / opds::catalogue_folder_name(browser.catalogue_name) / opds::download_label(title, author, "epub");
    struct stat st {};
    if (::lstat(destination.c_str(), &st) == 0) {
        browser.notice = "This book is already in My Library.";
        return;
    }
    auto stage = make_stage(books);
    if (!stage) {
        browser.notice = "Could not prepare the download: " + stage.error().text();
        return;
    }
    browser.progress = opds::Progress{expected_size, 0, std::string(title), destination.string()};
    browser.notice.clear();
    const fs::path folder = stage->path();
    const fs::path staged = folder / "book.epub";
    auto owner = std::make_shared<const Stage>(std::move(*stage));
    spawn_helper(Download{std::string(title), folder, destination, staged, std::move(owner)}, address, staged,
                 expected_size);
    if (!helper) browser.progress.reset();
}

bool Catalogues::save(std::vector<opds::Catalogue> list) {
    if (auto failed = opds::save_catalogues(root / "data", list)) {
        browser.notice = "Could not save catalogues: " + *failed;
        return false;
    }
    browser.catalogues = std::move(list);
    return true;
}

void Catalogues::open_form(Page& view, opds::FormKind form, std::string text) {
    if (helper) return;
    browser.form = form;
    view.catalogue_form_title = form_title(form.kind);
    form_text = text;
    view.catalogue_form_text = std::move(text);
    view.catalogue_form_message.clear();
    view.catalogue_form_open = true;
}

void Catalogues::close_form(Page& view) {
    browser.form.reset();
    view.catalogue_form_open = false;
}

void Catalogues::open_row(Page& view, std::uint32_t index) {
    if (helper) return;
    std::uint32_t loaded = 0;
    switch (browser.row_kind(index, &loaded)) {
        case opds::PageKind::Loaded:
            browser.page = loaded;
            break;
        case opds::PageKind::Next:
            start_fetch({opds::FetchRequest::Kind::More, *browser.feed.next, "", 0});
            break;
        case opds::PageKind::Previous:
            start_fetch({opds::FetchRequest::Kind::More, *browser.feed.previous, "", 1});
            break;
        case opds::PageKind::Nothing:
            break;
    }
    show(view);
}

void Catalogues::turn_page(Page& view, std::int32_t delta) {
    const auto current = static_cast<std::int64_t>(browser.page_position().first);
    open_row(view, static_cast<std::uint32_t>(std::max<std::int64_t>(current + delta, 0)));
}

void Catalogues::show(Page& view) const {
    browser.show(view);
    if (!browser.epub3_only)
        for (opds::BrowserRow& row : view.get_books_rows)
            if (row.kind == opds::RowKind::FormatRow) row.note = "EPUB 2 or 3";
    if (browser.progress) view.get_books_status = browser.status_text() + std::string(kLeaveToCancel);
}

bool Catalogues::poll(const Navigation& nav, Page& view) {
    if (!page_is(nav, ui::Page::GetBooks)) {
        cancel_helper();
        close_form(view);
    }
    if (!helper) return std::exchange(library_changed, false);
    bool changed = false;
    {
        std::lock_guard lock(helper->progress->mutex);
        if (auto line = std::exchange(helper->progress->latest, std::nullopt); line && browser.progress) {
            browser.progress->done = line->first;
            browser.progress->total = line->second;
            changed = true;
        }
    }
    if (auto out = helper->result.try_receive()) {
        finish(*out, view);
    } else if (helper->result.closed()) {
        finish(machinery::HelperOutput{"", std::string(kHelperStopped), false}, view);
    } else if (changed) {
        show(view);
    }
    return std::exchange(library_changed, false);
}

void Catalogues::finish(const machinery::HelperOutput& out, Page& view) {
    RunningHelper done = std::move(*helper);
    helper.reset();
    browser.pending.reset();
    browser.progress.reset();
    browser.notice.clear();
    const bool cancelled = done.cancel->load();
    // The worker wrote the page before it sent the answer; a page it did
    // not get to (cancelled meanwhile) is read here.
    const auto page = [&](bool describe, std::string_view address) {
        if (done.fetched) {
            std::lock_guard lock(done.fetched->mutex);
            if (done.fetched->page) return std::move(*done.fetched->page);
        }
        return read_fetched_page(opds::feed_output(root), describe, address);
    };
    if (const auto* check = std::get_if<Check>(&done.job)) {
        if (!cancelled) finish_check(*check, out, view, [&] { return page(false, check->address); });
    } else if (const auto* fetch = std::get_if<Fetch>(&done.job)) {
        if (cancelled)
            browser.notice = "Request cancelled.";
        else
            finish_fetch(*fetch, out, [&] {
                return page(fetch->request.kind == opds::FetchRequest::Kind::Describe, fetch->request.address);
            });
    } else {
        finish_download(std::get<Download>(done.job), out, cancelled);
    }
    show(view);
}

void Catalogues::finish_check(const Check& job, const machinery::HelperOutput& out, Page& view,
                              const std::function<FetchedPage()>& page) {
    const auto& form = browser.form;
    const bool same_form = form && form->kind == job.form.kind &&
                           (job.form.kind != opds::FormKind::Kind::Edit || form->index == job.form.index);
    if (!same_form) return;
    if (trimmed(form_text) != job.address) {
        view.catalogue_form_message = "The address changed. Press the button to check it again.";
        return;
    }
    if (!out.success) {
        view.catalogue_form_message = opds::fetch_error_message(out.standard_error);
        return;
    }
    auto list = opds::GetBooks::commit_catalogue(browser.catalogues, job.form, job.address, page().feed);
    if (!list) {
        view.catalogue_form_message = list.error();
        return;
    }
    if (save(std::move(*list)))
        close_form(view);
    else
        view.catalogue_form_message = browser.notice;
}

void Catalogues::finish_fetch(const Fetch& job, const machinery::HelperOutput& out,
                              const std::function<FetchedPage()>& page) {
    if (!out.success) {
        browser.notice = opds::fetch_error_message(out.standard_error);
        return;
    }
    FetchedPage fetched = page();
    const opds::FetchRequest& request = job.request;
    if (request.kind == opds::FetchRequest::Kind::Describe) {
        auto& templ = fetched.search_template;
        if (!templ) {
            browser.notice = templ.error();
            return;
        }
        auto address = opds::expand_search_template(*templ, request.words);
        if (!address) {
            browser.notice = address.error();
            return;
        }
        browser.search_template = *templ;
        start_fetch({opds::FetchRequest::Kind::Search, *address, request.words, 0});
        return;
    }
    auto& feed = fetched.feed;
    if (!feed) {
        browser.notice = feed.error();
        return;
    }
    switch (request.kind) {
        case opds::FetchRequest::Kind::Open:
            browser.open_feed(request.address, std::move(*feed));
            break;
        case opds::FetchRequest::Kind::Search:
            browser.open_feed(request.address, std::move(*feed));
            browser.query = request.words;
            break;
        case opds::FetchRequest::Kind::More:
            if (request.direction == 0) {
                const std::size_t before = browser.feed.entries.size();
                browser.append_entries(std::move(*feed));
                if (browser.feed.entries.size() > before)
                    browser.page = static_cast<std::uint32_t>(before / opds::page_rows);
            } else {
                browser.replace_feed(std::move(*feed));
                if (browser.page > 0) --browser.page;
            }
            break;
        case opds::FetchRequest::Kind::Describe:
            break;
    }
}

void Catalogues::finish_download(const Download& job, const machinery::HelperOutput& out, bool cancelled) {
    if (cancelled) {
        browser.notice = "Download cancelled.";
    } else if (!out.success) {
        browser.notice = opds::fetch_error_message(out.standard_error);
    } else if (auto version = orvell_formats::epub::version(job.staged); !version) {
        browser.notice = version.error().text();
    } else if (browser.epub3_only && version->starts_with("2")) {
        browser.notice = opds::epub2_not_kept_message(job.title);
    } else if (auto placed = place_book(root / "books", job.destination, job.staged, before_placing_walk); placed) {
        browser.notice = job.title + " is in My Library.";
        library_changed = true;
    } else if (placed.error().kind == ErrorKind::AlreadyExists) {
        // Another book of that name arrived while this one downloaded.
        browser.notice = "This book is already in My Library.";
    } else {
        browser.notice = "Could not save the book: " + placed.error().text();
    }
    std::error_code ec;
    fs::remove_all(job.stage, ec);
    if (ec)
        orvell_platform_linux::log::say("slate-session: catalogue cleanup: " +
                                        orvell_platform::os_error_text(ec.value()));
}

// ---- callbacks ----

void open_get_books(Catalogues& c, Navigation& nav, Page& view) {
    if (c.helper) return;
    c.browser.close_feed();
    view.get_books_return_page = key_of(page_is(nav, ui::Page::Transfer) ? ui::Page::Transfer : ui::Page::Library);
    nav.open_panel.clear();
    go_to(nav, ui::Page::GetBooks);
    c.show(view);
}

void get_books_back(Catalogues& c, Navigation& nav, Page& view) {
    c.cancel_helper();
    c.close_form(view);
    if (!c.browser.feed_open)
        nav.current_page = view.get_books_return_page;
    else if (!c.browser.go_back())
        c.browser.leave_feed();
    c.show(view);
}

void get_books_page_chosen(Catalogues& c, Page& view, std::int32_t index) {
    c.open_row(view, static_cast<std::uint32_t>(std::max(index, 0)));
}

void get_books_row_chosen(Catalogues& c, Page& view, std::int32_t row) {
    if (c.browser.row_menu) {
        c.browser.row_menu.reset();
        c.show(view);
        return;
    }
    if (c.helper) return;
    const auto at = static_cast<std::uint32_t>(std::max(row, 0));
    const std::vector<opds::BrowserRow> rows = c.browser.rows();
    if (at >= rows.size()) return;
    switch (rows[at].kind) {
        case opds::RowKind::Catalogue:
            if (const opds::Catalogue* cat = c.browser.catalogue_at_row(at)) {
                c.browser.catalogue_name = cat->name;
                c.start_fetch({opds::FetchRequest::Kind::Open, cat->url, "", 0});
            }
            break;
        case opds::RowKind::AddCatalogue:
            c.open_form(view, {opds::FormKind::Kind::Add, 0}, "");
            break;
        case opds::RowKind::FormatRow:
            c.browser.epub3_only = !c.browser.epub3_only;
            if (c.prefs) {
                c.prefs->prefs.books_epub3_only = c.browser.epub3_only;
                (void)c.prefs->save();
            }
            break;
        case opds::RowKind::Section:
            if (const opds::Entry* e = c.browser.entry_at_row(at))
                if (auto link = e->navigation_link())
                    c.start_fetch({opds::FetchRequest::Kind::Open, link->href, "", 0});
            break;
        case opds::RowKind::Book:
            if (const opds::Entry* e = c.browser.entry_at_row(at)) {
                auto link = e->download_link();
                if (!link)
                    c.browser.notice = "This entry does not offer an EPUB this reader can open.";
                else if (c.browser.epub3_only && link->epub_class() == 2)
                    c.browser.notice = opds::epub2_only_message(e->title);
                else
                    c.start_download(e->title, trimmed(e->author), link->href, link->length);
            }
            break;
    }
    c.show(view);
}

void get_books_row_menu(Catalogues& c, Page& view, std::int32_t row) {
    const auto at = static_cast<std::uint32_t>(std::max(row, 0));
    if (c.browser.catalogue_at_row(at) && !c.helper) {
        if (c.browser.row_menu == at)
            c.browser.row_menu.reset();
        else
            c.browser.row_menu = at;
    }
    c.show(view);
}

void get_books_menu_dismissed(Catalogues& c, Page& view) {
    c.browser.row_menu.reset();
    c.show(view);
}

void get_books_menu_chosen(Catalogues& c, Page& view, std::int32_t choice) {
    if (!c.browser.row_menu) return;
    const std::uint32_t row = *c.browser.row_menu;
    c.browser.row_menu.reset();
    if (const opds::Catalogue* cat = c.browser.catalogue_at_row(row)) {
        if (choice <= 0) {
            c.open_form(view, {opds::FormKind::Kind::Edit, row}, cat->url);
        } else if (choice == 1) {
            const std::string name = cat->name;
            std::vector<opds::Catalogue> list = c.browser.catalogues;
            list.erase(list.begin() + row);
            if (c.save(std::move(list))) c.browser.notice = name + " removed.";
        }
    }
    c.show(view);
}

void get_books_search(Catalogues& c, Page& view) {
    c.open_form(view, {opds::FormKind::Kind::Search, 0}, c.browser.query);
}

void catalogue_form_cancel(Catalogues& c, Page& view) {
    c.cancel_helper();
    c.close_form(view);
    c.show(view);
}

void catalogue_form_edited(Catalogues& c, std::string_view typed) { c.form_text = typed; }

void catalogue_form_submit(Catalogues& c, Page& view, std::string_view typed) {
    if (!c.browser.form) return;
    c.form_text = typed;
    const std::string text = trimmed(typed);
    if (c.helper) {
        view.catalogue_form_message = "Please wait for the current check, or Cancel.";
        return;
    }
    const opds::FormKind form = *c.browser.form;
    if (form.kind == opds::FormKind::Kind::Search) {
        if (text.empty()) {
            view.catalogue_form_message = "Type something to search for.";
            return;
        }
        std::optional<std::string> templ = c.browser.search_template;
        if (!templ && c.browser.search && c.browser.search->kind == opds::SearchLink::Kind::Template)
            templ = c.browser.search->href;
        if (templ) {
            auto address = opds::expand_search_template(*templ, text);
            if (!address) {
                view.catalogue_form_message = address.error();
                return;
            }
            c.start_fetch({opds::FetchRequest::Kind::Search, *address, text, 0});
        } else if (!c.browser.search) {
            c.browser.notice = "This catalogue does not offer search.";
        } else {
            c.start_fetch({opds::FetchRequest::Kind::Describe, c.browser.search->href, text, 0});
        }
        c.close_form(view);
        c.show(view);
        return;
    }
    if (opds::check_address(text)) {
        view.catalogue_form_message = "Enter a complete http:// or https:// address.";
        return;
    }
    view.catalogue_form_message = "Checking the catalogue address\u2026";
    const std::string notice = c.browser.notice;
    c.spawn_helper(Check{form, text}, text, opds::feed_output(c.root), std::nullopt);
    // An address the helper may not be handed says why in the notice; the
    // form is where the user looks now.
    if (!c.helper) {
        view.catalogue_form_message = std::exchange(c.browser.notice, notice);
    }
    c.show(view);
}

void show(const Page& page, View& view) {
    // Titles, authors, the feed's own title and the server's words reach
    // the glass with nothing hidden in them: an override or a control shows
    // as its code, never turning or breaking what is around it.
    using orvell_platform::text::reveal_hidden;
    view.get_books_rows = page.get_books_rows;
    for (opds::BrowserRow& row : view.get_books_rows) {
        row.title = reveal_hidden(row.title);
        row.detail = reveal_hidden(row.detail);
        row.note = reveal_hidden(row.note);
    }
    view.get_books_status = reveal_hidden(page.get_books_status);
    view.get_books_return_page = page.get_books_return_page;
    view.catalogue_form_open = page.catalogue_form_open;
    view.catalogue_form_title = page.catalogue_form_title;
    view.catalogue_form_text = page.catalogue_form_text;
    view.catalogue_form_message = reveal_hidden(page.catalogue_form_message);
    view.get_books_title = reveal_hidden(page.get_books_heading);
    view.get_books_subtitle = reveal_hidden(page.get_books_trail);
    view.get_books_note = reveal_hidden(page.get_books_count_text);
    view.get_books_empty_text = reveal_hidden(page.get_books_empty_text);
    view.get_books_action_label = page.get_books_search_label;
    view.get_books_page = page.get_books_page;
    view.get_books_page_count = page.get_books_page_count;
    view.get_books_menu_key = page.get_books_menu_key;
    view.get_books_menu_rows.clear();
    for (const std::string& label : page.get_books_menu_rows)
        view.get_books_menu_rows.push_back(velmar_launcher::library::menu_row(label));
    view.get_books_menu_x = page.get_books_menu_x;
    view.get_books_menu_y = page.get_books_menu_y;
    view.get_books_menu_width = page.get_books_menu_width;
    view.get_books_menu_pointer_x = page.get_books_menu_pointer_offset;
    view.get_books_menu_pointer_side = page.get_books_menu_pointer_side;
}

// ---- the feature on the window ---------------------------------------------

Feature::Feature(const ui::MainWindow& window, std::shared_ptr<Catalogues> state)
    : hold_(window, "Get books"), state_(std::move(state)) {
    state_->show(page_);
    show(page_, view_);
}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, const fs::path& root,
                                       std::shared_ptr<HomePreferences> prefs) {
    auto feature = std::make_shared<Feature>(window, Catalogues::load(root, std::move(prefs)));
    ui::connect(window, feature);
    feature->hold_.show(feature->view_);
    return feature;
}

template <class Work>
void Feature::run(Work&& work) {
    hold_.run(view_, [&](Navigation& nav) {
        std::forward<Work>(work)(*state_, nav, page_);
        show(page_, view_);
    });
}

void Feature::refresh() {
    show(page_, view_);
    hold_.show(view_);
}

bool Feature::poll(const Navigation& nav) {
    const bool arrived = state_->poll(nav, page_);
    const View before = view_;
    show(page_, view_);
    if (!(view_ == before)) hold_.show(view_);
    return arrived;
}

void Feature::turn_page(std::int32_t delta) {
    state_->turn_page(page_, delta);
    refresh();
}

void Feature::open_get_books() {
    run([](Catalogues& c, Navigation& nav, Page& p) { catalogues::open_get_books(c, nav, p); });
}
void Feature::get_books_back() {
    run([](Catalogues& c, Navigation& nav, Page& p) { catalogues::get_books_back(c, nav, p); });
}
void Feature::get_books_paged(int page) {
    run([&](Catalogues& c, Navigation&, Page& p) { get_books_page_chosen(c, p, page); });
}
void Feature::get_books_row_chosen(int row) {
    run([&](Catalogues& c, Navigation&, Page& p) { catalogues::get_books_row_chosen(c, p, row); });
}
void Feature::catalogue_row_selected(int row) {
    run([&](Catalogues& c, Navigation&, Page& p) { get_books_row_menu(c, p, row); });
}
void Feature::catalogue_selection_cleared() {
    run([](Catalogues& c, Navigation&, Page& p) { get_books_menu_dismissed(c, p); });
}
void Feature::catalogue_menu_chosen(int index) {
    run([&](Catalogues& c, Navigation&, Page& p) { get_books_menu_chosen(c, p, index); });
}
void Feature::open_catalogue_search() {
    run([](Catalogues& c, Navigation&, Page& p) { get_books_search(c, p); });
}
void Feature::catalogue_form_edited(const std::string& text) {
    run([&](Catalogues& c, Navigation&, Page&) { catalogues::catalogue_form_edited(c, text); });
}
void Feature::catalogue_form_accepted(const std::string& text) {
    run([&](Catalogues& c, Navigation&, Page& p) { catalogue_form_submit(c, p, text); });
}
void Feature::catalogue_form_cancelled() {
    run([](Catalogues& c, Navigation&, Page& p) { catalogue_form_cancel(c, p); });
}

}  // namespace velmar_launcher::features::catalogues
