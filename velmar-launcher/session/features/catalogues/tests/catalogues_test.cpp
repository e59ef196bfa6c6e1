// The Get books page over the real catalogue helper (this build's
// slate-opds, which runs curl) and a stand-in catalogue on 127.0.0.1.
#include "features/catalogues/catalogues.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <chrono>
#include <map>
#include <thread>

#include "calibre_library.h"

#include "orvell_platform/visible.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"
#include "standins.h"
#include "features/catalogues/opds/catalogues.h"
#include "web_standins.h"

namespace {

namespace fs = std::filesystem;
namespace cat = velmar_launcher::features::catalogues;
namespace opds = velmar_launcher::opds;
using namespace std::chrono_literals;
using velmar_launcher::modules::HomePreferences;
using velmar_launcher::modules::Navigation;

// An empty title or a length of 0 leaves that attribute out, so the feed says nothing about it.
// The arguments go into the XML unescaped: a character reference such as &#x202E; reaches the
// reader as a reference, and a bare ampersand in a title would break the feed.
std::string acquisition(const std::string& href, const std::string& title = "", std::size_t length = 0) {
    return "<link rel=\"http://opds-spec.org/acquisition\" type=\"application/epub+zip\" href=\"" + href + "\"" +
           (title.empty() ? "" : " title=\"" + title + "\"") +
           (length ? " length=\"" + std::to_string(length) + "\"" : "") + "/>";
}

// The title doubles as the entry's id, so entries of one feed need different titles to have
// different ids. links may be empty, which gives an entry with nothing to fetch.
std::string entry(const std::string& title, const std::string& author, const std::string& links) {
    return "<entry><title>" + title + "</title><author><name>" + author + "</name></author><id>" + title + "</id>" +
           links + "</entry>";
}

// The subsection relation with an OPDS catalogue type, in place of an acquisition link, is what
// makes the page show this entry as a section to open and not as a book.
std::string section(const std::string& title, const std::string& href) {
    return "<entry><title>" + title + "</title><id>" + title +
           "</id><link rel=\"subsection\" type=\"application/atom+xml;profile=opds-catalog\" href=\"" + href +
           "\"/></entry>";
}

// The body follows the title as it stands, so feed-level links (search, next) and entries are
// simply joined into one string by the caller.
std::string feed(const std::string& title, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><feed xmlns=\"http://www.w3.org/2005/Atom\"><title>" + title +
           "</title>" + body + "</feed>";
}

// A catalogue over HTTPS on 127.0.0.1 whose certificate is at fault: the
// fault is the name of a file in the folder it serves; it prints its port.
constexpr const char* kTlsCatalogue = R"(import datetime, http.server, ipaddress, ssl, sys, os
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
# A catalogue over HTTPS whose certificate is at fault: "expired" (a month
# past its end), "future" (not valid for a month) or "untrusted" (valid,
# but signed by itself). The fault is the name of a file in the folder.
folder = sys.argv[1]
fault = next(f for f in ("expired", "future", "untrusted") if os.path.exists(os.path.join(folder, f)))
now = datetime.datetime.now(datetime.timezone.utc)
day = datetime.timedelta(days=1)
# The authority the client is told to trust (ca.pem), which signs the
# expired and the future certificate; the untrusted one signs itself.
ca_key = ec.generate_private_key(ec.SECP256R1())
ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Test authority")])
ca = (x509.CertificateBuilder().subject_name(ca_name).issuer_name(ca_name).public_key(ca_key.public_key())
      .serial_number(x509.random_serial_number()).not_valid_before(now - 90 * day).not_valid_after(now + 90 * day)
      .add_extension(x509.BasicConstraints(ca=True, path_length=None), True).sign(ca_key, hashes.SHA256()))
with open(os.path.join(folder, "ca.pem"), "wb") as f:
    f.write(ca.public_bytes(serialization.Encoding.PEM))
key = ec.generate_private_key(ec.SECP256R1())
name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")])
start, end = {"expired": (now - 60 * day, now - 30 * day), "future": (now + 30 * day, now + 60 * day),
              "untrusted": (now - day, now + 30 * day)}[fault]
issuer, signer = (name, key) if fault == "untrusted" else (ca_name, ca_key)
cert = (x509.CertificateBuilder().subject_name(name).issuer_name(issuer).public_key(key.public_key())
        .serial_number(x509.random_serial_number()).not_valid_before(start).not_valid_after(end)
        .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), False)
        .sign(signer, hashes.SHA256()))
pem = os.path.join(folder, "server.pem")
with open(pem, "wb") as f:
    f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                              serialization.NoEncryption()))
    f.write(cert.public_bytes(serialization.Encoding.PEM))
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *a): pass
httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), lambda *a: Quiet(*a, directory=folder))
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(pem)
httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
print(httpd.server_address[1], flush=True)
httpd.serve_forever()
)";

// Plays the session's part by hand: a test calls the page's functions, and poll, run from settle,
// collects the helper's answer and updates view. Nothing moves on between polls, so a test can
// look at the state while a helper is still running. Each test gets its own folder, server and
// Catalogues object.
class GetBooks : public testing::Test {
protected:
    void SetUp() override {
        root = d / "root";
        www = d / "www";
        fs::create_directories(root / "books");
        fs::create_directories(root / "bin");
        fs::create_directories(www);
        // The page runs the helper from root/bin. Being a link, it can be removed and replaced by
        // a script, as HelperFailuresEndAsSentences does, without touching the built program.
        fs::create_symlink(SLATE_OPDS_PROGRAM, root / "bin/slate-opds");
        orvell_testing::put(d / "server.py", web_standins::kCatalogueServer);
        // The server must run before the catalogue is saved, because base holds the port it was
        // given. A fatal failure here makes googletest skip the test body.
        ASSERT_TRUE(server.start(d / "server.py", www)) << server.why;
        base = server.base();

        // The returned strings are the exact bytes of the files served. They give the lengths
        // announced in the feeds and are compared later with what lands in the Books folder.
        book3 = web_standins::make_epub(www / "three.epub", "3.0", 200000);
        book2 = web_standins::make_epub(www / "two.epub", "2.0");
        std::string books;
        // Eight entries fill one screen page. With the next link in the same feed the page count
        // becomes 2 although only the first page has been loaded.
        for (int i = 1; i <= 8; ++i)
            books += entry("Book " + std::to_string(i), "Writer", acquisition("/three.epub", "", book3.size()));
        // The search link is a template: the words typed replace {searchTerms}. It is relative, as
        // is the section's link, so both have to be resolved against the address the feed came
        // from.
        orvell_testing::put(www / "root.xml", feed("Stand-in",
                                                   "<link rel=\"search\" type=\"application/atom+xml\" "
                                                   "href=\"/found.xml?q={searchTerms}\"/>" +
                                                       section("All books", "/books.xml")));
        orvell_testing::put(www / "books.xml", feed("Stand-in::All books",
                                                    "<link rel=\"next\" type=\"application/atom+xml\" "
                                                    "href=\"/books2.xml\"/>" +
                                                        books));
        // Tests choose these by row number: 0 is Third Book, 1 Second Book, 2 Old Book. Third Book
        // comes from the slow path so that a download can be watched. Second Book and Old Book are
        // the same EPUB 2 file, but only Old Book's link says "older EPUB", which separates
        // refusing by the mark from refusing after a look inside.
        orvell_testing::put(
            www / "books2.xml",
            feed("Stand-in::All books",
                 entry("Third Book", "Three Writer", acquisition("/slow/150/three.epub", "", book3.size())) +
                     entry("Second Book", "Two Writer", acquisition("/two.epub", "", book2.size())) +
                     entry("Old Book", "Writer", acquisition("/two.epub", "older EPUB"))));
        orvell_testing::put(www / "found.xml",
                            feed("Found", entry("Third Book", "Three Writer", acquisition("/three.epub"))));
        // The result is true on failure, hence ASSERT_FALSE. The file has to be written before
        // load below, which reads the list of catalogues from root/data.
        ASSERT_FALSE(opds::save_catalogues(root / "data", {{"Stand-in", base + "/root.xml"}}));

        // The preferences are written below d and not below root, so a test can read home.conf
        // back or open the same store a second time.
        prefs = std::make_shared<HomePreferences>();
        prefs->store.dir = d / "prefs";
        fs::create_directories(d / "prefs");
        c = cat::Catalogues::load(root, prefs);
    }

    // Polls like the session's loop until no helper runs.
    void settle(std::chrono::seconds limit = 20s) {
        // The limit keeps a helper that hangs from hanging the whole run. Tests that move many
        // megabytes pass a longer one.
        const auto until = std::chrono::steady_clock::now() + limit;
        while (c->helper && std::chrono::steady_clock::now() < until) {
            // poll returns true when a book has been added to the library, not when a feed has
            // arrived, so changed counts placed books over the whole test.
            changed += c->poll(nav, view) ? 1 : 0;
            std::this_thread::sleep_for(5ms);
        }
        // ASSERT in a helper function ends only that function. The test that called settle carries
        // on, with the failure recorded.
        ASSERT_FALSE(c->helper) << "the helper never answered";
        // One more poll after the helper is gone: if a finished download were reported twice,
        // changed would come out one too high.
        changed += c->poll(nav, view) ? 1 : 0;
    }
    // The page remembers where it was opened from and returns there on the last Back, so from has
    // to be set in nav before the call.
    void open_page(const std::string& from = "library") {
        nav.current_page = from;
        cat::open_get_books(*c, nav, view);
        ASSERT_EQ(nav.current_page, "get-books");
    }
    // Opens the stand-in catalogue and its "All books" section, then the
    // second page with the three books below.
    void open_books() {
        // Row 0 is chosen twice, but on different pages: first it is the catalogue in the list,
        // then the "All books" section of its root feed. Each step needs settle before the next,
        // because a running helper blocks further choices. Page numbers count from 0, so 1 asks
        // for the second page.
        open_page();
        cat::get_books_row_chosen(*c, view, 0);
        settle();
        cat::get_books_row_chosen(*c, view, 0);
        settle();
        cat::get_books_page_chosen(*c, view, 1);
        settle();
        ASSERT_EQ(view.get_books_rows.size(), 3u) << view.get_books_status;
    }
    // Looks only directly inside Books, which is where stages are made, and goes by the prefix
    // alone. It therefore finds a folder with a malformed stage name too.
    std::vector<fs::path> stages() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(root / "books"))
            if (e.path().filename().string().starts_with(".opds-")) out.push_back(e.path());
        return out;
    }

    // The order matters: members are destroyed in reverse, so c and the server go before the
    // folder that holds their files.
    orvell_testing::TempDir d;
    fs::path root, www;
    web_standins::Server server;
    std::string base, book3, book2;
    std::shared_ptr<HomePreferences> prefs;
    std::shared_ptr<cat::Catalogues> c;
    Navigation nav{"library", ""};
    cat::Page view;
    int changed = 0;
};

TEST_F(GetBooks, BrowsesPagesAndWalksBackToWhereItCameFrom) {
    open_page("transfer");
    EXPECT_EQ(view.get_books_return_page, "transfer");
    ASSERT_EQ(view.get_books_rows.size(), 3u);  // the catalogue, "Add a catalogue", "Download"
    EXPECT_EQ(view.get_books_rows[0].title, "Stand-in");
    EXPECT_EQ(view.get_books_rows[2].note, "EPUB 2 or 3");

    cat::get_books_row_chosen(*c, view, 0);
    // This status is set as the row is chosen, before any poll. It names the host without the
    // port.
    EXPECT_EQ(view.get_books_status, "Asking 127.0.0.1.");
    settle();
    EXPECT_EQ(view.get_books_status, "");
    ASSERT_EQ(view.get_books_rows.size(), 1u);
    // The root feed's search link is not an entry, so the section is its one row.
    EXPECT_EQ(view.get_books_rows[0].kind, opds::RowKind::Section);
    cat::get_books_row_chosen(*c, view, 0);
    settle();
    EXPECT_EQ(view.get_books_rows.size(), 8u);
    EXPECT_EQ(view.get_books_heading, "All books");
    EXPECT_EQ(view.get_books_page_count, 2);

    // The page after the loaded entries comes from the feed's next link;
    // turning back shows the loaded first page without asking again.
    cat::get_books_page_chosen(*c, view, 1);
    EXPECT_EQ(view.get_books_status, "Asking 127.0.0.1 for more.");
    settle();
    EXPECT_EQ(view.get_books_page, 1);
    EXPECT_EQ(view.get_books_rows[0].title, "Third Book");
    // No settle is needed after this: the first page's entries are still held, and the check that
    // no helper runs proves that nothing was fetched again. The second turn back, from page 0,
    // stays there and does not go negative.
    c->turn_page(view, -1);
    EXPECT_FALSE(c->helper);
    EXPECT_EQ(view.get_books_page, 0);
    c->turn_page(view, -1);
    EXPECT_EQ(view.get_books_page, 0);

    // Back: the section's catalogue page, the list, then the page it came from.
    cat::get_books_back(*c, nav, view);
    EXPECT_EQ(view.get_books_heading, "Stand-in");
    cat::get_books_back(*c, nav, view);
    EXPECT_EQ(view.get_books_heading, "Get books");
    EXPECT_EQ(nav.current_page, "get-books");
    cat::get_books_back(*c, nav, view);
    EXPECT_EQ(nav.current_page, "transfer");
}

// A page nested 70,000 levels deep is read and parsed by the worker, not
// by the loop's poll: the loop finds the parsed page even once the file is
// gone. Entries nested deeper than a catalogue ever goes count as unclosed.
TEST_F(GetBooks, ADeepPageIsParsedOffTheLoop) {
    // The text is 70,000 times 7 bytes of opening tags and 8 of closing tags, about 1 MB. That is
    // far below the 32 MiB cap for a page, so the depth alone is what is tried here.
    std::string deep;
    for (int i = 0; i < 70000; ++i) deep += "<entry>";
    deep += "<title>Too deep</title>";
    for (int i = 0; i < 70000; ++i) deep += "</entry>";
    // Book A comes before the nest, so there is one complete entry to show when everything after
    // it counts as unclosed.
    orvell_testing::put(www / "deep.xml", feed("Deep", entry("Book A", "Writer", acquisition("/three.epub")) + deep));
    // Checks that an inner entry neither becomes an entry of its own nor replaces the outer title,
    // and that reading picks up again afterwards: the expected entries are Outer and After.
    orvell_testing::put(www / "nested.xml",
                        feed("Nested", "<entry><title>Outer</title><entry><title>Inner</title></entry></entry>" +
                                           entry("After", "W", "")));
    open_page();
    // Starts the fetch directly, without a row, so any address can be tried. It skips what
    // choosing a row would set up, such as the catalogue's name.
    c->start_fetch({opds::FetchRequest::Kind::Open, base + "/deep.xml", "", 0});
    ASSERT_TRUE(c->helper);
    const auto until = std::chrono::steady_clock::now() + 20s;
    // Waits for the worker's parsed page without calling poll, which would consume it. The worker
    // fills the slot from its own thread, so it is read under its mutex; the lock ends with each
    // round and is not held during the sleep.
    for (bool ready = false; !ready && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(5ms);
        std::lock_guard lock(c->helper->fetched->mutex);
        ready = c->helper->fetched->page.has_value();
    }
    // With the file gone before the first poll, the page can come only from what the worker
    // parsed. A loop that read the file itself would end with a notice instead of a row.
    fs::remove(opds::feed_output(root));
    settle();
    EXPECT_EQ(c->browser.notice, "");
    ASSERT_EQ(view.get_books_rows.size(), 1u);
    EXPECT_EQ(view.get_books_rows[0].title, "Book A");

    c->start_fetch({opds::FetchRequest::Kind::Open, base + "/nested.xml", "", 0});
    settle();
    ASSERT_EQ(c->browser.feed.entries.size(), 2u);
    EXPECT_EQ(c->browser.feed.entries[0].title, "Outer");
    EXPECT_EQ(c->browser.feed.entries[1].title, "After");
}

// The helper counts what arrives: a chunked answer of 100 MiB (no length
// for curl to refuse) stops at the page's cap, and a book announced as
// 1,000 bytes stops long before 100 MiB. Nothing of either is kept.
TEST_F(GetBooks, AnswersStopAtTheirCaps) {
    open_page();
    c->start_fetch({opds::FetchRequest::Kind::Open, base + "/chunked/100", "", 0});
    settle(60s);
    // 33554432 bytes is 32 MiB. Both the finished name and the ".part" name must be gone, so that
    // a later fetch cannot take the cut-off answer for a page.
    EXPECT_EQ(c->browser.notice, "The answer is larger than 33554432 bytes, more than a catalogue page may be.");
    EXPECT_FALSE(fs::exists(opds::feed_output(root)));
    EXPECT_FALSE(fs::exists(opds::feed_output(root).string() + ".part"));

    orvell_testing::put(www / "big.xml", feed("Big", entry("Small Book", "W", acquisition("/chunked/100", "", 1000))));
    c->browser.catalogue_name = "Stand-in";
    c->start_fetch({opds::FetchRequest::Kind::Open, base + "/big.xml", "", 0});
    settle();
    cat::get_books_row_chosen(*c, view, 0);
    ASSERT_TRUE(c->helper);
    settle(60s);
    // The limit is not the announced length itself: 1050576 is 1 MiB (1048576) plus 2,000, for an
    // entry that announced 1,000 bytes. A catalogue whose length is slightly off can therefore
    // still deliver its book.
    EXPECT_EQ(c->browser.notice, "The book is larger than 1050576 bytes.");
    EXPECT_TRUE(stages().empty());
    EXPECT_FALSE(fs::exists(root / "books/Stand-in/Small Book - W.epub"));
}

// The Books folder on a small card of its own (a tmpfs in a private mount
// namespace): a book of no announced size that would fill it is stopped
// with the card's last 16 MiB still free, and nothing of it is kept.
TEST_F(GetBooks, AnUnannouncedBookKeepsTheCardsFloor) {
    // A chroot's root is no mount point of its own: it cannot be made private.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here";
    // The helper is started after the namespace was split off, so it inherits the new mounts and
    // sees the small card. The server was started in SetUp, stays outside, and needs only www,
    // which is not covered by the mount.
    const fs::path books = root / "books";
    if (::mount("tmpfs", books.c_str(), "tmpfs", 0, "size=40m") != 0) GTEST_SKIP() << "no tmpfs here";
    // A destructor, so the card is unmounted also when an assertion ends the test early, and
    // before the fixture's folder goes. MNT_DETACH takes the mount away even while something still
    // has a file open on it.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{books};
    // No length is announced, so nothing can be refused up front: the helper has to watch the free
    // space as it writes. The book is 64 MiB and the card 40 MiB, so the 16 MiB floor is reached
    // after at most 24 MiB.
    orvell_testing::put(www / "endless.xml", feed("Endless", entry("Endless Book", "W", acquisition("/chunked/64"))));
    open_page();
    c->browser.catalogue_name = "Stand-in";
    c->start_fetch({opds::FetchRequest::Kind::Open, base + "/endless.xml", "", 0});
    settle();
    cat::get_books_row_chosen(*c, view, 0);
    ASSERT_TRUE(c->helper);
    settle(60s);
    EXPECT_EQ(c->browser.notice, "There is not enough free space on the device for this download.");
    struct statvfs st {};
    ASSERT_EQ(::statvfs(books.c_str(), &st), 0);
    // f_bavail counts blocks of f_frsize bytes that an ordinary user may still take. One factor is
    // widened first so that the product is formed in 64 bits. The floor, 16 << 20, is 16777216
    // bytes.
    EXPECT_GE(static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize, 16u << 20);
    EXPECT_TRUE(stages().empty());
    EXPECT_FALSE(fs::exists(books / "Stand-in/Endless Book - W.epub"));
}

TEST_F(GetBooks, AddsACatalogueThroughTheFormOnceItsAddressAnswers) {
    open_page();
    cat::get_books_row_chosen(*c, view, 1);  // "Add a catalogue"
    ASSERT_TRUE(view.catalogue_form_open);
    EXPECT_EQ(view.catalogue_form_title, "The catalogue's address?");

    // These are turned down from the text alone, so no helper may start. An unsupported scheme and
    // white space inside an address get different sentences; white space around an address is
    // trimmed and accepted, as the next submissions show.
    const std::pair<std::string, std::string> refused[] = {
        {"ftp://127.0.0.1/root.xml", "Enter a complete http:// or https:// address."},
        {"file:///etc/passwd", "Enter a complete http:// or https:// address."},
        {"http://127.0.0.1/a b",
         "That link holds white space or control characters, so this device does not fetch it."},
    };
    for (const auto& [text, message] : refused) {
        cat::catalogue_form_submit(*c, view, text);
        EXPECT_EQ(view.catalogue_form_message, message) << text;
        EXPECT_FALSE(c->helper) << text;
    }

    // The address changed while it was checked: nothing is saved.
    cat::catalogue_form_submit(*c, view, "  " + base + "/slow/50/root.xml ");
    EXPECT_EQ(view.catalogue_form_message, "Checking the catalogue address\u2026");
    // A second press while the check runs must not start another helper or restart the first; it
    // changes only the message.
    cat::catalogue_form_submit(*c, view, "  " + base + "/slow/50/root.xml ");
    EXPECT_EQ(view.catalogue_form_message, "Please wait for the current check, or Cancel.");
    // The answer belongs to the address that was submitted. Once the text differs, a good answer
    // says nothing about what the field now holds, so it is dropped and the saved list still has
    // its one catalogue.
    cat::catalogue_form_edited(*c, base + "/slow/50/root.xml?changed");
    settle();
    EXPECT_EQ(view.catalogue_form_message, "The address changed. Press the button to check it again.");
    EXPECT_EQ(opds::load_catalogues(root / "data").size(), 1u);

    // Checked and answered with a feed: catalogues.tab holds it.
    cat::catalogue_form_submit(*c, view, base + "/books.xml");
    settle();
    EXPECT_FALSE(view.catalogue_form_open);
    const auto saved = opds::load_catalogues(root / "data");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1], (opds::Catalogue{"127.0.0.1", base + "/books.xml"}));
    // Four rows: two catalogues, "Add a catalogue" and "Download". The add row has thus moved from
    // 1 to 2, the number chosen next.
    EXPECT_EQ(view.get_books_rows.size(), 4u);

    // An address that answers with no feed says so in the form.
    cat::get_books_row_chosen(*c, view, 2);
    cat::catalogue_form_submit(*c, view, base + "/no-such-feed.xml");
    settle();
    EXPECT_TRUE(view.catalogue_form_open);
    // The form stays open on a failed check, so the address can be corrected instead of typed
    // again.
    EXPECT_EQ(view.catalogue_form_message, "The server answered 404, so there is nothing to read there.");
}

// A feed offers search in one of two ways: the link is itself a template, or it leads to a
// description that holds one and has to be fetched first. The cases cover both, a description
// without a usable template, and a feed with no search link.
TEST_F(GetBooks, SearchesByTemplateOrThroughADescription) {
    orvell_testing::put(www / "osd.xml",
                        "<OpenSearchDescription xmlns=\"http://a9.com/-/spec/opensearch/1.1/\"><Url "
                        "type=\"application/atom+xml;profile=opds-catalog\" template=\"" +
                            base + "/found.xml?q={searchTerms}\"/></OpenSearchDescription>");
    orvell_testing::put(www / "described.xml",
                        feed("Described",
                             "<link rel=\"search\" type=\"application/opensearchdescription+xml\" "
                             "href=\"/osd.xml\"/>"));
    // A well-served page that is no search description: the fetch succeeds, so the failure has to
    // come from reading it and needs a sentence of its own.
    orvell_testing::put(www / "bad-osd.xml", "<html>no search here</html>");
    orvell_testing::put(www / "bad.xml", feed("Bad",
                                              "<link rel=\"search\" type=\"application/opensearchdescription+xml\" "
                                              "href=\"/bad-osd.xml\"/>"));
    orvell_testing::put(www / "plain.xml", feed("Plain", ""));
    struct Case {
        std::string feed;
        std::string notice;  // empty: the results are shown
    };
    const Case cases[] = {
        {"/root.xml", ""},
        {"/described.xml", ""},
        {"/bad.xml",
         "That catalogue's search offers nothing this device can read: it answers in a format this reader "
         "has no way to show."},
        {"/plain.xml", "This catalogue does not offer search."},
    };
    open_page();
    for (const Case& k : cases) {
        c->browser.catalogue_name = "Stand-in";
        c->start_fetch({opds::FetchRequest::Kind::Open, base + k.feed, "", 0});
        settle();
        cat::get_books_search(*c, view);
        ASSERT_TRUE(view.catalogue_form_open) << k.feed;
        EXPECT_EQ(view.catalogue_form_title, "Search for what?");
        // Blank words are refused with the form still open. The words submitted next are trimmed,
        // as the label "Third Book" without its spaces shows.
        cat::catalogue_form_submit(*c, view, "   ");
        EXPECT_EQ(view.catalogue_form_message, "Type something to search for.");
        cat::catalogue_form_submit(*c, view, " Third Book ");
        EXPECT_FALSE(view.catalogue_form_open) << k.feed;
        settle();
        // The form has closed by now even where search fails, so the failure is reported in the
        // page's status and not in the form.
        EXPECT_EQ(view.get_books_status, k.notice) << k.feed;
        if (k.notice.empty()) {
            ASSERT_EQ(view.get_books_rows.size(), 1u) << k.feed;
            EXPECT_EQ(view.get_books_rows[0].title, "Third Book");
            EXPECT_EQ(view.get_books_search_label, "Third Book");
        }
        // The page is opened once for all cases, so each must end at the catalogue list. How many
        // steps that takes differs: results lie one page deeper than a feed whose search failed.
        cat::get_books_back(*c, nav, view);
        while (c->browser.feed_open) cat::get_books_back(*c, nav, view);
    }
}

// Follows one book from the first progress line to its place in the library, then the two ways a
// name can be taken already: before the download starts and while it is running.
TEST_F(GetBooks, DownloadsWithProgressAndPlacesTheBookOnce) {
    open_books();
    cat::get_books_row_chosen(*c, view, 0);  // Third Book, served slowly
    ASSERT_TRUE(c->helper);
    EXPECT_EQ(view.get_books_status, "Third Book   0% Leave this page to cancel.");
    bool partway = false;
    // Polls by hand instead of through settle, because the statuses in between are what is checked
    // and settle would run past them.
    while (c->helper) {
        changed += c->poll(nav, view) ? 1 : 0;
        const std::string& s = view.get_books_status;
        // The poll that ends the download also replaces the status, so the helper is checked again
        // after it. The three spaces tell a progress line from the final "Third Book is in My
        // Library."
        if (c->helper && s.starts_with("Third Book   ") && s != "Third Book   0% Leave this page to cancel." &&
            s != "Third Book   100% Leave this page to cancel.")
            partway = s.ends_with("% Leave this page to cancel.");
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(partway) << "no progress between the ends was shown";
    EXPECT_EQ(view.get_books_status, "Third Book is in My Library.");
    // The three feeds that open_books loaded did not count; only the placed book did.
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(c->poll(nav, view));  // once
    // The folder is the catalogue's saved name and the file is "{title} - {author}.epub".
    // Comparing all the bytes with book3 shows that the slow transfer was neither cut short nor
    // padded.
    const fs::path placed = root / "books/Stand-in/Third Book - Three Writer.epub";
    EXPECT_EQ(orvell_testing::slurp(placed), book3);
    EXPECT_TRUE(stages().empty());

    // The same entry again: no helper, nothing new.
    cat::get_books_row_chosen(*c, view, 0);
    // The name is looked up before anything is fetched, so a book that is already there costs no
    // download.
    EXPECT_FALSE(c->helper);
    EXPECT_EQ(view.get_books_status, "This book is already in My Library.");

    // The same name appearing during the download is not written over.
    cat::get_books_row_chosen(*c, view, 1);
    ASSERT_TRUE(c->helper);
    // Written after the download began, so the look-up before the start could not see it. Only the
    // final placing can notice it, and it has to fail there instead of replacing the file. The
    // reader is told the same as when the book was there from the start, and changed stays at 1.
    orvell_testing::put(root / "books/Stand-in/Second Book - Two Writer.epub", "mine");
    settle();
    EXPECT_EQ(view.get_books_status, "This book is already in My Library.");
    EXPECT_EQ(orvell_testing::slurp(root / "books/Stand-in/Second Book - Two Writer.epub"), "mine");
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(stages().empty());
}

TEST_F(GetBooks, ProgressLinesStayFarInsideTheRunnersCap) {
    // The runner keeps 256 KiB of a helper's output: an hour-long download
    // may print a line a second, no more.
    const fs::path out = d / "book.epub";
    std::atomic<bool> cancel{false};
    // Runs the real download command without the page, to see the helper's raw output. The last
    // argument is the announced size, which comes back as the total in the progress lines.
    auto argv = opds::download_command(root, base + "/slow/150/three.epub", out, book3.size());
    ASSERT_TRUE(argv);
    const auto t0 = std::chrono::steady_clock::now();
    auto run = velmar_launcher::machinery::run_progress({*argv}, 20s, cancel, [](std::string_view) {});
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_TRUE(run && run->success) << (run ? run->standard_error : run.error().text());
    const int lines = orvell_testing::count(run->standard_output, "progress\t");
    EXPECT_GE(lines, 2);
    // One line a second, plus one at the start and one at the end: a run of 2.6 seconds may print
    // 2 + 2 = 4 lines. At that rate an hour of lines with nine-digit counts, 29 bytes each, comes
    // to about 104,400 bytes, well below the 262,144 that are kept.
    EXPECT_LE(lines, static_cast<int>(seconds) + 2) << run->standard_output;
    // The last line must report the full size on both sides, whatever the once-a-second pace, or a
    // finished download could stay below 100%.
    EXPECT_TRUE(run->standard_output.ends_with("progress\t" + std::to_string(book3.size()) + "\t" +
                                               std::to_string(book3.size()) + "\n"));
    EXPECT_EQ(orvell_testing::slurp(out), book3);
}

TEST_F(GetBooks, LeavingThePageByAnyMeansCancels) {
    orvell_testing::put(www / "crawl.xml",
                        feed("Crawl", entry("Crawling Book", "W", acquisition("/slow/1000/three.epub"))));
    // leave is the way out of the page. Back goes through the page's own function, while the other
    // cases only change nav.current_page, as another part of the session would, and the next poll
    // has to notice it.
    struct Case {
        std::string name;
        bool download;
        std::function<void()> leave;
        std::string notice;
    };
    const Case cases[] = {
        {"back during a download", true, [this] { cat::get_books_back(*c, nav, view); }, "Download cancelled."},
        {"another page during a download", true, [this] { nav.current_page = "home"; }, "Download cancelled."},
        {"the panel's page during a fetch", false, [this] { nav.current_page = "wifi"; }, "Request cancelled."},
        {"back during a fetch", false, [this] { cat::get_books_back(*c, nav, view); }, "Request cancelled."},
    };
    for (const Case& k : cases) {
        open_page();
        c->browser.catalogue_name = "Stand-in";
        c->start_fetch({opds::FetchRequest::Kind::Open, base + "/crawl.xml", "", 0});
        settle();
        if (k.download)
            cat::get_books_row_chosen(*c, view, 0);
        else
            c->start_fetch({opds::FetchRequest::Kind::Open, base + "/hang", "", 0});
        ASSERT_TRUE(c->helper) << k.name;
        // The page is left once curl is under way (it names the address).
        const auto until = std::chrono::steady_clock::now() + 60s;
        // Leaving earlier could stop the helper before it had started curl, and the test would not
        // show that the grandchild dies as well. Polling goes on meanwhile, so the wait itself
        // does not look like a stalled session.
        while (!web_standins::process_mentions(base + "/") && std::chrono::steady_clock::now() < until) {
            changed += c->poll(nav, view) ? 1 : 0;
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(web_standins::process_mentions(base + "/")) << k.name << ": curl never started";
        // The helper is recognised by root. The server's script and folder are d/server.py and
        // d/www, outside root, so the server is not mistaken for a process of the run.
        ASSERT_TRUE(web_standins::process_mentions(root.string())) << k.name;
        k.leave();
        settle();
        // The sentence depends on what was running, a download or a page, and not on how the page
        // was left.
        EXPECT_EQ(c->browser.notice, k.notice) << k.name;
        EXPECT_TRUE(stages().empty()) << k.name;
        EXPECT_FALSE(fs::exists(root / "books/Stand-in/Crawling Book - W.epub")) << k.name;
        // curl names the address (its answer goes through a pipe), the helper the root.
        // The run's group is killed as the page is left; on a busy machine a
        // killed process can take a moment to be gone. One that is left runs
        // on for its thousand seconds.
        EXPECT_TRUE(orvell_testing::within(orvell_testing::kGuard,
                                           [&] { return !web_standins::process_mentions(root.string()); }))
            << k.name << ": a process of the run is left";
        EXPECT_TRUE(orvell_testing::within(orvell_testing::kGuard,
                                           [&] { return !web_standins::process_mentions(base + "/"); }))
            << k.name << ": curl is left";
        cat::get_books_back(*c, nav, view);
    }
}

// The filter works at two points. A link marked as the older EPUB is refused without a fetch; an
// unmarked one has to be downloaded and looked into, and is then thrown away.
TEST_F(GetBooks, TheEpub3FilterIsSavedAndKeepsNoEpub2) {
    open_books();
    cat::get_books_row_chosen(*c, view, 2);  // offered only as the older EPUB: fine without the filter
    settle();
    EXPECT_EQ(view.get_books_status, "Old Book is in My Library.");
    while (c->browser.feed_open) cat::get_books_back(*c, nav, view);

    // Back at the list with its one catalogue, row 2 is the "Download" row. Choosing it switches
    // between "EPUB 2 or 3" and "EPUB 3 only" and writes the choice to home.conf at once.
    cat::get_books_row_chosen(*c, view, 2);  // the format row
    EXPECT_EQ(view.get_books_rows[2].note, "EPUB 3 only");
    EXPECT_NE(orvell_testing::slurp(d / "prefs/home.conf").find("books-epub3-only=on"), std::string::npos);
    EXPECT_TRUE(prefs->prefs.books_epub3_only);

    open_books();
    cat::get_books_row_chosen(*c, view, 2);  // marked as the older EPUB: not even fetched
    EXPECT_FALSE(c->helper);
    EXPECT_EQ(view.get_books_status, opds::epub2_only_message("Old Book"));
    cat::get_books_row_chosen(*c, view, 1);  // unmarked, and it turns out to be EPUB 2
    settle();
    EXPECT_EQ(view.get_books_status, opds::epub2_not_kept_message("Second Book"));
    // The refused book must leave neither a file nor a stage, although it was downloaded
    // completely. It also does not count as a change to the library.
    EXPECT_FALSE(fs::exists(root / "books/Stand-in/Second Book - Two Writer.epub"));
    EXPECT_TRUE(stages().empty());
    EXPECT_EQ(changed, 1);  // the Old Book only

    // The choice survives the session.
    c = cat::Catalogues::load(root, HomePreferences::open(prefs->store));
    // Read back through a new HomePreferences opened from the same store, so the value comes from
    // what was saved and not from the object the earlier choice changed.
    EXPECT_TRUE(c->browser.epub3_only);
}

// The rows are 0 "Local", 1 "Option", 2 "Spaced", 3 "Elsewhere" and 4 ".hidden". The first four
// must be refused before a process starts. "Option" begins with a dash, which a command line would
// read as an option, and contains "://", so looking for that alone would let it through.
TEST_F(GetBooks, AHostileFeedNeverReachesTheHelper) {
    // Served by Python's own file server, as any web server would serve it.
    orvell_testing::put(www / "hostile.xml",
                        feed("Hostile", entry("Local", "W", acquisition("file:///etc/passwd")) +
                                            entry("Option", "W", acquisition("-K/etc/passwd?://x")) +
                                            entry("Spaced", "W", acquisition("http://127.0.0.1/a b")) +
                                            section("Elsewhere", "file:///etc/") +
                                            entry(".hidden", "..Writer", acquisition("/three.epub"))));
    // Finds a free port by binding to port 0, gives it up and has Python's file server take it.
    // The port is printed before that server listens, so the first requests can fail; the retries
    // below are there for this.
    orvell_testing::put(d / "plain.py",
                        "import subprocess, sys, socket\n"
                        "s = socket.socket(); s.bind(('127.0.0.1', 0)); port = s.getsockname()[1]; s.close()\n"
                        "print(port, flush=True)\n"
                        "subprocess.run([sys.executable, '-m', 'http.server', '--bind', '127.0.0.1', '--directory', "
                        "sys.argv[1], str(port)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n");
    web_standins::Server plain;
    // The script stays as the parent of the file server and waits for it, so the port it printed
    // belongs to a process further down.
    ASSERT_TRUE(plain.start(d / "plain.py", www)) << plain.why;
    open_page();
    c->browser.catalogue_name = "..Hidden catalogue";
    // Until the file server listens.
    (void)orvell_testing::within(
        orvell_testing::kGuard, [&] { return c->browser.feed_open; },
        [&] {
            // Each try is a whole fetch, settled before the next, since a second one cannot start
            // while a helper runs. A refused connection leaves feed_open false and leads to
            // another round.
            c->start_fetch({opds::FetchRequest::Kind::Open, plain.base() + "/hostile.xml", "", 0});
            settle();
            if (!c->browser.feed_open) std::this_thread::sleep_for(50ms);
        });
    ASSERT_TRUE(c->browser.feed_open) << c->browser.notice;
    const std::string not_web =
        " is not an address this device can fetch. A catalogue's address begins https:// or "
        "http://.";
    const std::pair<int, std::string> cases[] = {
        {0, "file:///etc/passwd" + not_web},
        {1, "-K/etc/passwd?://x" + not_web},
        {2, "That link holds white space or control characters, so this device does not fetch it."},
        {3, "file:///etc/" + not_web},
    };
    for (const auto& [row, notice] : cases) {
        cat::get_books_row_chosen(*c, view, row);
        EXPECT_FALSE(c->helper) << row;
        // The notice repeats the refused address, except where it holds white space or control
        // characters; there the sentence leaves it out.
        EXPECT_EQ(c->browser.notice, notice) << row;
        EXPECT_TRUE(stages().empty()) << row;
    }
    // Leading full stops would hide the folder and the book from the library.
    cat::get_books_row_chosen(*c, view, 4);
    // The notice keeps the title as the feed gave it, ".hidden", while the names on the card lose
    // their leading full stops: "..Hidden catalogue" becomes "Hidden catalogue", and ".hidden" by
    // "..Writer" becomes "hidden - Writer.epub".
    settle();
    EXPECT_EQ(c->browser.notice, ".hidden is in My Library.");
    EXPECT_EQ(orvell_testing::slurp(root / "books/Hidden catalogue/hidden - Writer.epub"), book3);
}

// Whether a name is valid UTF-8 with nothing in it that prints nothing or
// turns the text around it.
bool plain_name(const std::string& name) { return orvell_platform::text::reveal_hidden(name) == name; }

// What a server says reaches the page with its overrides and controls shown
// as codes, and the book's name on the card holds neither.
TEST_F(GetBooks, AServersWordsShowNothingHidden) {
    // U+202E turns the direction of the text after it, so "gnp.exe" could pass for a name ending
    // in "png"; U+200B is a space of no width and U+0085 a control character. They are written as
    // character references and become real characters only when the feed is parsed.
    orvell_testing::put(www / "tricks.xml",
                        feed("Shelf&#x202E;gnp.exe&#10;two",
                             entry("Tale&#x202E;bupe.exe&#x85;", "Wri&#x200B;ter", acquisition("/three.epub"))));
    open_page();
    c->browser.catalogue_name = "Stand-in";
    c->start_fetch({opds::FetchRequest::Kind::Open, base + "/tricks.xml", "", 0});
    settle();
    ASSERT_TRUE(c->browser.feed_open) << c->browser.notice;
    // view holds the page's own state, and show makes from it what is displayed. Hidden characters
    // become codes on that way, so the checks look at shown and not at view.
    cat::View shown;
    cat::show(view, shown);
    // (The feed reader already makes the line feed a space.)
    EXPECT_EQ(shown.get_books_title, "Shelf<U+202E>gnp.exe two");
    ASSERT_EQ(shown.get_books_rows.size(), 1u);
    EXPECT_EQ(shown.get_books_rows[0].title, "Tale<U+202E>bupe.exe<U+0085>");
    for (const auto& row : shown.get_books_rows) {
        EXPECT_TRUE(plain_name(row.title) && plain_name(row.detail) && plain_name(row.note)) << row.title;
    }
    cat::get_books_row_chosen(*c, view, 0);
    ASSERT_TRUE(c->helper);
    settle();
    cat::show(view, shown);
    EXPECT_TRUE(plain_name(shown.get_books_status)) << shown.get_books_status;
    // The code has to be visible in the sentence as well. A status that silently dropped the
    // character would pass the check before this one.
    EXPECT_NE(shown.get_books_status.find("<U+202E>"), std::string::npos) << shown.get_books_status;
    std::vector<std::string> names;
    // Walks folders as well as files, so the catalogue's folder name is held to the same rule as
    // the book's.
    for (const auto& e : fs::recursive_directory_iterator(root / "books")) {
        names.push_back(e.path().lexically_relative(root / "books").string());
        EXPECT_TRUE(plain_name(e.path().filename().string())) << e.path();
    }
    EXPECT_NE(std::find_if(names.begin(), names.end(),
                           [](const std::string& n) { return n.starts_with("Stand-in/Tale") && n.ends_with(".epub"); }),
              names.end());
}

// The helper is replaced by small shell scripts. Each case checks the sentence shown, that the
// request is no longer pending, and that the script's process is gone.
TEST_F(GetBooks, HelperFailuresEndAsSentences) {
    struct Case {
        std::string name;
        std::string script;  // the helper's body; empty: the real one
        std::string notice;
    };
    // Covers a timeout, a known curl error turned into advice, the helper's own message (its
    // prefix dropped, a capital and a full stop added), and a death by signal with no output to
    // quote.
    const Case cases[] = {
        {"hangs", "sleep 30", "The helper did not respond. Try again."},
        {"fails", "echo 'curl: (7) Failed to connect' >&2; exit 7",
         "Cannot connect. Check the server address, port and OPDS path."},
        {"complains", "echo 'velmar-opds: the disk is full' >&2; exit 1", "The disk is full."},
        {"dies", "kill -9 $$", "That catalogue could not be reached, and nothing said why."},
    };
    // Shortens the wait for the case that sleeps for 30 seconds. It holds for the other scripts
    // too, which have to finish within the same half second.
    c->fetch_limit = 500ms;
    // poll takes any other current page as a sign that the reader has left and would cancel the
    // request.
    nav.current_page = "get-books";
    for (const Case& k : cases) {
        fs::remove(root / "bin/slate-opds");
        // The script first writes its own process id, so that the test can check afterwards that
        // exactly this process has ended, above all the sleeping one.
        standins::script(root / "bin/slate-opds", "echo $$ >" + (d / "pid").string() + "\n" + k.script);
        c->start_fetch({opds::FetchRequest::Kind::Open, base + "/root.xml", "", 0});
        settle();
        EXPECT_EQ(c->browser.notice, k.notice) << k.name;
        EXPECT_FALSE(c->browser.pending) << k.name;
        const auto pid = standins::read_pid(d / "pid");
        ASSERT_TRUE(pid) << k.name;
        EXPECT_TRUE(standins::gone(*pid)) << k.name;
    }
    // A worker that went without a word.
    auto [tx, rx] = velmar_launcher::machinery::channel<velmar_launcher::machinery::HelperOutput>();
    { auto gone = std::move(tx); }
    // The sender was destroyed just above, so the channel is closed with nothing in it. poll has
    // to tell that from a channel that is merely still empty; otherwise the helper would seem to
    // run for ever and the page would stay blocked.
    c->helper = cat::RunningHelper{cat::Fetch{}, std::make_shared<std::atomic<bool>>(false),
                                   std::make_shared<cat::ProgressSlot>(), std::move(rx)};
    c->poll(nav, view);
    EXPECT_FALSE(c->helper);
    EXPECT_EQ(c->browser.notice, "The catalogue helper stopped.");
}

// The real helper and curl against a catalogue whose certificate is at
// fault: the sentence names the fault, never curl's closing advice.
TEST_F(GetBooks, ACertificateFaultIsNamed) {
    orvell_testing::put(d / "tls.py", kTlsCatalogue);
    const std::pair<std::string, std::string> cases[] = {
        {"expired", "The catalogue's certificate has expired. Ask its owner to renew it."},
        {"future", "The catalogue's certificate is not valid yet. Check the date and time on this device."},
        {"untrusted", "The catalogue's certificate is not trusted. Check the address, or ask the catalogue's owner."},
    };
    nav.current_page = "get-books";
    for (const auto& [fault, sentence] : cases) {
        const fs::path served = d / ("tls-" + fault);
        // The empty file's name tells the server script which certificate to make. Each fault has
        // its own folder, so no case finds another's marker or certificates.
        orvell_testing::put(served / fault, "");
        orvell_testing::put(served / "root.xml", feed("Secure", entry("Only Book", "Writer", acquisition("/b.epub"))));
        web_standins::Server tls;
        // The script writes ca.pem before it prints its port, so the file exists once the server's
        // address is known.
        ASSERT_TRUE(tls.start(d / "tls.py", served)) << tls.why;
        // The test's authority stands for the device's trusted ones.
        ASSERT_EQ(::setenv("CURL_CA_BUNDLE", (served / "ca.pem").c_str(), 1), 0);
        // The server's base begins with "http", so dropping four characters and putting "https" in
        // front gives the same host and port over TLS. The fetch has to start while CURL_CA_BUNDLE
        // is set, because a child process gets its environment when it is created.
        c->start_fetch({opds::FetchRequest::Kind::Open, "https" + tls.base().substr(4) + "/root.xml", "", 0});
        settle();
        ::unsetenv("CURL_CA_BUNDLE");
        EXPECT_EQ(c->browser.notice, sentence) << fault;
    }
}

TEST_F(GetBooks, RowMenuEditsAndRemovesCatalogues) {
    open_page();
    // The menu belongs to the row it was opened on, row 0 here. In it, choice 0 edits the address
    // and choice 1 removes the catalogue.
    cat::get_books_row_menu(*c, view, 0);
    EXPECT_EQ(view.get_books_menu_key, "row");
    cat::get_books_row_chosen(*c, view, 1);  // only closes the menu
    EXPECT_EQ(view.get_books_menu_key, "");
    EXPECT_FALSE(view.catalogue_form_open);

    cat::get_books_row_menu(*c, view, 0);
    cat::get_books_menu_chosen(*c, view, 0);
    ASSERT_TRUE(view.catalogue_form_open);
    EXPECT_EQ(view.catalogue_form_title, "Edit catalogue address");
    EXPECT_EQ(view.catalogue_form_text, base + "/root.xml");
    // The new address would pass the check, as it is a real feed. That the old one is still saved
    // afterwards is therefore due to the cancel alone.
    cat::catalogue_form_submit(*c, view, base + "/books.xml");
    cat::catalogue_form_cancel(*c, view);  // stops the check: nothing saved
    settle();
    EXPECT_FALSE(view.catalogue_form_open);
    EXPECT_EQ(opds::load_catalogues(root / "data")[0].url, base + "/root.xml");

    cat::get_books_row_menu(*c, view, 0);
    cat::get_books_menu_chosen(*c, view, 1);
    EXPECT_EQ(view.get_books_status, "Stand-in removed.");
    // An empty file: no catalogues (the shipped ones come back only without a file).
    EXPECT_TRUE(opds::load_catalogues(root / "data").empty());
    // With no catalogue left, the add row moves up to 0, so row numbers shift with the length of
    // the list.
    EXPECT_EQ(view.get_books_rows[0].title, "Add a catalogue");
}

// Reopening, turning the page and searching would each change the state that the running download
// reports into, so all three are ignored while c->helper is set.
TEST_F(GetBooks, WhileAHelperRunsThePageStaysPut) {
    open_books();
    cat::get_books_row_chosen(*c, view, 0);
    ASSERT_TRUE(c->helper);
    nav.current_page = "get-books";
    cat::open_get_books(*c, nav, view);
    EXPECT_TRUE(c->browser.feed_open);  // not reset to the list
    cat::get_books_page_chosen(*c, view, 0);
    // Still 1, the page open_books ended on. The first page is loaded and could be shown at once;
    // it is the running helper that prevents it.
    EXPECT_EQ(view.get_books_page, 1);
    cat::get_books_search(*c, view);
    EXPECT_FALSE(view.catalogue_form_open);
    // Lets the download finish before the fixture removes the folders it writes to.
    settle();
}

TEST_F(GetBooks, StagesOfAnInterruptedSessionAreClearedAtWiring) {
    fs::path left;
    {
        // The session that made it ended: its lock went with it.
        auto made = opds::make_stage(root / "books", 1, 2);
        ASSERT_TRUE(made) << made.error().text();
        left = made->path();
    }
    // The stage is called ".opds-1-2", from the numbers passed in. The half-written book shows
    // that it is removed with its contents and not just when empty.
    orvell_testing::put(left / "book.epub", "half a book");
    // The name fits the pattern of a stage, but there is no owner file inside. A matching name
    // alone must not be enough to delete a folder.
    orvell_testing::put(root / "books/.opds-3-4/notes.txt", "somebody's own folder");
    // Loading is what clears old stages. The load in SetUp ran before these two folders existed,
    // so a second one is needed.
    c = cat::Catalogues::load(root, prefs);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(root / "books/.opds-3-4/notes.txt"));
}

// ---- placing the book ----

class Placing : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(books);
        fs::create_directories(outside);
        // The Stage is a temporary, so its lock is released at the end of this line and only the
        // folder's path is kept. That is enough here, as nothing in this fixture clears stages.
        stage = cat::make_stage(books)->path();
        orvell_testing::put(stage / "book.epub", "the book");
    }
    // d has to come first: members are initialised in the order they are declared, and books and
    // outside are built from it.
    orvell_testing::TempDir d;
    fs::path books = d / "books", outside = d / "outside", stage;
};

TEST_F(Placing, OnlyIntoBooksAndNeverOverAFile) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string error;       // empty: placed
        fs::path lands = "Cat";  // the folder below Books that holds the book
    };
    const Case cases[] = {
        {"a new folder", [] {}, ""},
        {"a link to another folder of Books",
         [this] {
             // A link is not refused for being a link. What counts is where it ends: this one
             // stays inside Books, so the book lands in Real and is reached through Cat.
             fs::create_directories(books / "Real");
             fs::create_directory_symlink(books / "Real", books / "Cat");
         },
         "", "Real"},
        {"a link out of Books", [this] { fs::create_directory_symlink(outside, books / "Cat"); },
         "Destination leaves Books"},
        {"a file in the way", [this] { orvell_testing::put(books / "Cat/Title.epub", "somebody's book"); },
         "File exists (os error 17)"},
        {"a folder swapped for a link after the check", [] {}, "Destination leaves Books"},
    };
    // The same staged file serves all cases, which works because placing does not take it out of
    // the stage. The folders are reset each time; remove_all on a link removes the link and not
    // what it points to.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(books / "Cat");
        fs::remove_all(books / "Real");
        fs::remove_all(outside);
        fs::create_directories(outside);
        k.arrange();
        // Empty for all cases but the swap. place_book takes it as a step to run between its check
        // of the folder and the placing, which makes the race happen every time instead of by
        // chance.
        std::function<void()> between;
        if (k.name.starts_with("a folder swapped")) {
            fs::create_directories(books / "Cat");
            between = [&] {
                // By now the real folder has been checked. Placing by path would follow the new
                // link and write to outside, so the check must still hold at the moment the book
                // is placed.
                fs::remove_all(books / "Cat");
                fs::create_directory_symlink(outside, books / "Cat");
            };
        }
        auto placed = cat::place_book(books, books / "Cat/Title.epub", stage / "book.epub", between);
        // Checked for each case, refused or not: an error alone would not show that nothing had
        // been written through the link first.
        EXPECT_TRUE(fs::is_empty(outside));
        if (k.error.empty()) {
            ASSERT_TRUE(placed) << placed.error().text();
            EXPECT_EQ(orvell_testing::slurp(books / k.lands / "Title.epub"), "the book");
            struct stat a {
            }, b{};
            ::stat((books / k.lands / "Title.epub").c_str(), &a);
            ::stat((stage / "book.epub").c_str(), &b);
            // Equal inode numbers mean a hard link. Linking fails if the name is already taken,
            // where a rename would replace the file, and the book appears under its name complete
            // or not at all.
            EXPECT_EQ(a.st_ino, b.st_ino);  // a second name, not a copy
            fs::remove(books / k.lands / "Title.epub");
        } else {
            ASSERT_FALSE(placed);
            EXPECT_EQ(placed.error().text(), k.error);
            if (k.name == "a file in the way") {
                // The kind, and not just the text, has to say that the file exists, so that a
                // caller can tell "already in the library" from a real failure to save.
                EXPECT_EQ(placed.error().kind, orvell_platform::ErrorKind::AlreadyExists);
                EXPECT_EQ(orvell_testing::slurp(books / "Cat/Title.epub"), "somebody's book");
            }
        }
    }
}

TEST_F(Placing, ACatalogueFolderLinkedOutOfBooksRefusesTheDownload) {
    // Through the page: the Books folder of a whole session.
    orvell_testing::TempDir d2;
    const fs::path root = d2 / "root";
    fs::create_directories(root / "books");
    fs::create_directories(root / "bin");
    // The catalogue's folder is already there as a link out of Books before the session starts, so
    // the download itself succeeds and the refusal comes when the book is placed.
    fs::create_directory_symlink(outside, root / "books/Stand-in");
    auto prefs = std::make_shared<HomePreferences>();
    auto c = cat::Catalogues::load(root, prefs);
    c->browser.catalogue_name = "Stand-in";
    web_standins::make_epub(d2 / "book.epub", "3.0");
    // The script copies a ready book to its third argument, the output path in the stage. The
    // download address is therefore never contacted.
    standins::script(root / "bin/slate-opds", "cp '" + (d2 / "book.epub").string() + "' \"$3\"\n");
    c->start_download("Title", "", "http://127.0.0.1:9/book.epub", std::nullopt);
    // The current page must be the Get books page, or poll would cancel the download before it
    // could be placed.
    Navigation nav{"get-books", ""};
    cat::Page view;
    ASSERT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return !c->helper; },
        [&] {
            c->poll(nav, view);
            std::this_thread::sleep_for(5ms);
        }))
        << "the helper never answered";
    EXPECT_EQ(c->browser.notice, "Could not save the book: Destination leaves Books");
    EXPECT_TRUE(fs::is_empty(outside));
    for (const auto& e : fs::directory_iterator(root / "books"))
        EXPECT_FALSE(e.path().filename().string().starts_with(".opds-")) << e.path();
}

}  // namespace

namespace {

// A new user's round against a real catalogue: calibre's content server
// over a calibredb library of an EPUB 2 and an EPUB 3 book.
class CalibreCatalogue : public testing::Test {
protected:
    // One server for the whole suite, since each test only reads from it. It is a pointer so that
    // it starts and stops in the suite's set-up and tear-down and not with the program.
    static inline calibre_library::Server* library = nullptr;

    static void SetUpTestSuite() {
        library = new calibre_library::Server();
        library->start();
    }
    static void TearDownTestSuite() {
        delete library;
        library = nullptr;
    }

    void SetUp() override {
        // Missing tools skip the test, while any other reason for not starting is a failure. start
        // only records the reason, and it is judged here for each test.
        if (library->tools_missing()) GTEST_SKIP() << library->why_not;
        ASSERT_TRUE(library->why_not.empty()) << library->why_not;
        root = d / "root";
        fs::create_directories(root / "books");
        fs::create_directories(root / "bin");
        fs::create_symlink(SLATE_OPDS_PROGRAM, root / "bin/slate-opds");
        prefs = std::make_shared<HomePreferences>();
        prefs->store.dir = d / "prefs";
        fs::create_directories(d / "prefs");
        // No catalogue list has been saved below this root, so the page starts with the shipped
        // ones. The tests therefore find rows by title and not by number.
        c = cat::Catalogues::load(root, prefs);
    }

    void settle() {
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return !c->helper; },
            [&] {
                changed += c->poll(nav, view) ? 1 : 0;
                std::this_thread::sleep_for(5ms);
            });
        ASSERT_FALSE(c->helper) << "the helper never answered";
    }
    // The row whose title is title, or -1.
    int row_titled(const std::string& title) const {
        for (std::size_t i = 0; i < view.get_books_rows.size(); ++i)
            if (view.get_books_rows[i].title == title) return static_cast<int>(i);
        return -1;
    }
    // From the catalogue list into calibre's newest books, both loaded.
    void open_newest() {
        while (c->browser.feed_open) cat::get_books_back(*c, nav, view);
        const int catalogue = row_titled("127.0.0.1");
        ASSERT_GE(catalogue, 0);
        cat::get_books_row_chosen(*c, view, catalogue);
        settle();
        const int newest = row_titled("By Newest");
        ASSERT_GE(newest, 0) << view.get_books_status;
        cat::get_books_row_chosen(*c, view, newest);
        settle();
        // The second feed page adds to the entries already loaded. Two books fit on one screen
        // page, so the row count goes from 1 to 2 instead of a new page showing 1.
        ASSERT_EQ(view.get_books_rows.size(), 1u);  // one book a page on this server
        cat::get_books_page_chosen(*c, view, 1);
        settle();
        ASSERT_EQ(view.get_books_rows.size(), 2u) << view.get_books_status;
    }

    orvell_testing::TempDir d;
    fs::path root;
    std::shared_ptr<HomePreferences> prefs;
    std::shared_ptr<cat::Catalogues> c;
    Navigation nav{"library", ""};
    cat::Page view;
    int changed = 0;
};

TEST_F(CalibreCatalogue, AddBrowseSearchFilterAndDownload) {
    cat::open_get_books(*c, nav, view);
    // The form's address check fetches the address and saves catalogues.tab.
    cat::get_books_row_chosen(*c, view, row_titled("Add a catalogue"));
    ASSERT_TRUE(view.catalogue_form_open);
    cat::catalogue_form_submit(*c, view, library->base + "/opds");
    settle();
    ASSERT_FALSE(view.catalogue_form_open) << view.catalogue_form_message;
    const auto saved = opds::load_catalogues(root / "data");
    ASSERT_FALSE(saved.empty());
    // A new catalogue goes to the end of the list, behind the shipped ones, and takes the host as
    // its name.
    EXPECT_EQ(saved.back(), (opds::Catalogue{"127.0.0.1", library->base + "/opds"}));

    open_newest();
    std::map<std::string, std::string> links;
    // Kept now, because later searches and pages replace the feed. Two titles in the map also
    // prove that the two entries are different books.
    for (const opds::Entry& e : c->browser.feed.entries) links[e.title] = e.download_link().value_or(opds::Link{}).href;
    ASSERT_EQ(links.size(), 2u);

    // The search template calibre offers.
    cat::get_books_search(*c, view);
    // Searches from inside the newest books, which shows that the template is found in a feed
    // below the root as well.
    cat::catalogue_form_submit(*c, view, "Third Book");
    settle();
    ASSERT_EQ(view.get_books_rows.size(), 1u) << view.get_books_status;
    EXPECT_EQ(view.get_books_rows[0].title, "Third Book");
    EXPECT_EQ(view.get_books_trail, "Third Book");

    // EPUB 3 only: calibre does not mark its EPUB 2, which is fetched and
    // then not kept.
    while (c->browser.feed_open) cat::get_books_back(*c, nav, view);
    cat::get_books_row_chosen(*c, view, row_titled("Download"));
    ASSERT_TRUE(c->browser.epub3_only);
    open_newest();
    cat::get_books_row_chosen(*c, view, row_titled("Second Book"));
    settle();
    // The helper did fetch this one: the feed gave no sign of the version, so it was known only
    // from the file. The same book is accepted below once the filter is off.
    EXPECT_EQ(view.get_books_status, opds::epub2_not_kept_message("Second Book"));
    cat::get_books_row_chosen(*c, view, row_titled("Third Book"));
    settle();
    EXPECT_EQ(view.get_books_status, "Third Book is in My Library.");

    while (c->browser.feed_open) cat::get_books_back(*c, nav, view);
    cat::get_books_row_chosen(*c, view, row_titled("Download"));
    open_newest();
    cat::get_books_row_chosen(*c, view, row_titled("Second Book"));
    settle();
    EXPECT_EQ(view.get_books_status, "Second Book is in My Library.");
    // Third Book and the second try at Second Book. The try that was not kept did not count.
    EXPECT_EQ(changed, 2);

    // Byte for byte what curl fetches from the same link.
    for (const auto& [title, writer] :
         {std::pair<std::string, std::string>{"Second Book", "Two Writer"}, {"Third Book", "Three Writer"}}) {
        const fs::path placed = root / "books/127.0.0.1" / (title + " - " + writer + ".epub");
        const fs::path fetched = d / (title + ".curl");
        // The link goes to curl as it stands in the parsed entry, so it has to be a complete
        // address there. With -f an error answer makes curl fail instead of saving the error page
        // as a book.
        ASSERT_TRUE(orvell_testing::run("curl -sf -o " + orvell_testing::sh(fetched.string()) + " " +
                                        orvell_testing::sh(links[title])));
        const std::string bytes = orvell_testing::slurp(placed);
        // Without this, two empty files would pass as equal.
        EXPECT_FALSE(bytes.empty()) << placed;
        EXPECT_EQ(bytes, orvell_testing::slurp(fetched)) << title;
    }
    for (const auto& e : fs::directory_iterator(root / "books"))
        EXPECT_FALSE(e.path().filename().string().starts_with(".opds-")) << e.path();
}

}  // namespace

namespace {

// The helper's output as it grows: the last progress line wins, whatever
// follows it, and a line still being written counts.
TEST(CatalogueProgress, TheLastProgressLineOfTheOutputSoFar) {
    namespace cat = velmar_launcher::features::catalogues;
    using P = std::optional<cat::ProgressLine>;
    // A line that cannot be read does not wipe out an earlier one: after "5 of 9", a line with "x"
    // as its count still gives 5 of 9. A total that is no number is kept as unknown, but a line
    // with no total at all is not a progress line. The unfinished line ending in "10" is taken as
    // it stands, 55 of 10, so a total can be too small for a moment.
    const std::pair<std::string, P> cases[] = {
        {"", std::nullopt},
        {"fetching\nstill fetching\n", std::nullopt},
        {"progress\t10\t100\nprogress\t70\t100\n", cat::ProgressLine{70, 100}},
        {"progress\t40\t100\nsaved to stage\n", cat::ProgressLine{40, 100}},
        {"progress\t40\t100\nprogress\t55\t10", cat::ProgressLine{55, 10}},
        {"progress\t8\t100\r\nprogress\t9\t100\r\n", cat::ProgressLine{9, 100}},
        {"progress\t12\tunknown\n", cat::ProgressLine{12, std::nullopt}},
        {"progress\t12\n", std::nullopt},
        {"progress\t5\t9\nprogress\tx\t9\n", cat::ProgressLine{5, 9}},
        {"\n\n", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(cat::read_progress(text), want) << text;
}

}  // namespace
