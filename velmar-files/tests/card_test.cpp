// The file manager against real cards: a copy of /usr/share/doc with odd
// names beside it, checked against stat and sha256sum; twin copies changed
// through the app and through mv, mkdir, rmdir and rm; a full card; and a
// book move killed after every step it makes on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "game/actions.h"
#include "game/operations.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "velmar_launcher/collections.h"
#include "orvell_records/relocation.h"
#include "orvell_formats/sha256.h"

namespace vf = velmar_files;
namespace fs = std::filesystem;
namespace rl = orvell_records::relocation;
using orvell_testing::put;
using orvell_testing::run;
using orvell_testing::sh;
using orvell_testing::slurp;
using orvell_testing::TempDir;

namespace {

const fs::path kDoc = "/usr/share/doc";

// 251 letters plus the four bytes of ".txt" reach NAME_MAX, the longest name Linux allows; one
// more byte and the file could not be made.
const std::string kLong = std::string(251, 'n') + ".txt";  // 255 bytes

// A card: /usr/share/doc linked in whole (cp -al), with odd names beside it.
bool make_card(const fs::path& card) {
    // The -l makes hard links, so the card's files are the system's own inodes: renaming or
    // removing a name here leaves /usr/share/doc alone, but writing into one of these files would
    // change it there too. Hard links cannot cross file systems, so cp fails when the card lies on
    // another one. The card must not exist yet, or cp would put the tree in a "doc" folder inside
    // it.
    if (!run("cp -al " + sh(kDoc) + " " + sh(card.native()))) return false;
    const fs::path odd = card / "Odd Names";
    put(odd / "name with spaces.txt", "spaces");
    // The same word in two byte spellings: here é is one code point (C3 A9), on the next line a
    // plain e followed by a combining accent (CC 81). Names have to be kept byte for byte for both
    // to be found again.
    put(odd / "Caf\xC3\xA9 NFC.txt", "nfc");
    put(odd / "Cafe\xCC\x81 NFD.txt", "nfd");
    put(odd / kLong, "long");
    put(odd / "FSCK0001.REC", "repair");
    put(odd / ".dotfile", "dot");
    fs::create_directories(odd / ".dotfolder");
    ::symlink("name with spaces.txt", (odd / "link in").c_str());
    ::symlink("/etc/hostname", (odd / "link out").c_str());
    ::symlink("..", (odd / "folder link").c_str());
    return true;
}

// One item as stat reports it: size in bytes, modification time in seconds since 1970, and day as
// that time's YYYY-MM-DD in UTC.
struct Stat {
    std::uint64_t size = 0;
    std::uint64_t modified = 0;
    bool folder = false;
    std::string day;
};

// stat's own view of every item below card.
std::map<fs::path, Stat> stat_all(const fs::path& card) {
    // stat does not follow links, so a link to a folder reports "symbolic link" and not
    // "directory". TZ=UTC fixes the day that %y prints, whatever zone the machine is in.
    auto out = run("cd " + sh(card.native()) +
                   " && TZ=UTC find . -mindepth 1 -exec stat --printf '%n\\t%s\\t%Y\\t%F\\t%y\\n' {} +");
    std::map<fs::path, Stat> all;
    if (!out) return all;
    std::istringstream lines(*out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::size_t start = 0, tab;
        // Each tab closes a field, and what follows the last tab is pushed after the loop, so a
        // plain name gives five fields. A name with a tab in it gives more and is skipped below.
        while ((tab = line.find('\t', start)) != std::string::npos) {
            f.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        f.push_back(line.substr(start));
        if (f.size() != 5) continue;
        Stat s{std::stoull(f[1]), std::stoull(f[2]), f[3] == "directory", f[4].substr(0, 10)};
        all[(card / fs::path(f[0]).lexically_normal()).lexically_normal()] = s;
    }
    return all;
}

// One line per item: path, type, then the size for a file or the target for a link. Folder sizes
// are left out, since they can depend on what a folder held before. The bytewise sort removes
// find's directory order, so equal trees give equal text. Times and contents are not compared.
std::string listing(const fs::path& tree) {
    return run("cd " + sh(tree.native()) +
               " && find . -mindepth 1 \\( -type f -printf '%P\\t%y\\t%s\\n' \\) -o \\( ! -type f -printf "
               "'%P\\t%y\\t%l\\n' \\) | LC_ALL=C sort")
        .value_or("find failed");
}

// "" when the two trees list alike, else the first lines of their diff.
std::string difference(const fs::path& a, const fs::path& b) {
    const std::string la = listing(a), lb = listing(b);
    if (la == lb) return "";
    TempDir d;
    put(d / "a", la);
    put(d / "b", lb);
    // diff exits with 1 when its inputs differ, which is the expected case here; the pipe and "||
    // true" keep that from counting as a failed command.
    return run("diff " + sh((d / "a").native()) + " " + sh((d / "b").native()) + " | head -20 || true")
        .value_or("diff failed");
}

// A missing name marks the test as failed but does not stop it: the caller goes on with row 0.
std::size_t index_of(const vf::Browser& b, std::string_view name) {
    for (std::size_t i = 0; i < b.entries.size(); ++i) {
        if (b.entries[i].name == name) return i;
    }
    ADD_FAILURE() << name << " is not listed in " << b.folder;
    return 0;
}

// Hashes the path's own bytes, not the file's content. printf '%s' adds no newline and takes
// percent signs and backslashes literally; the first 64 characters are the digest, ahead of the
// "-" that sha256sum prints for standard input.
std::string sha256sum(const fs::path& p) {
    auto out = run("printf '%s' " + sh(p.native()) + " | sha256sum");
    return out ? out->substr(0, 64) : "sha256sum failed";
}

}  // namespace

// Walks the card through the browser alone, with a stack of folders still to read, and holds each
// row against stat's map. Names are compared as sets per folder, so a missing row and an extra one
// both show.
TEST(Card, EveryFolderListsWhatStatSees) {
    if (!fs::is_directory(kDoc)) GTEST_SKIP() << kDoc << " is not on this machine";
    TempDir d;
    const fs::path card = d / "card";
    ASSERT_TRUE(make_card(card));
    const auto truth = stat_all(card);
    // stat_all gives an empty map when its command fails, so this also stops a run that has
    // nothing to compare with.
    ASSERT_GT(truth.size(), 100u);

    auto b = vf::make_browser(card);
    b.show_hidden = true;
    std::vector<fs::path> folders{card};
    std::size_t checked = 0;
    while (!folders.empty()) {
        b.folder = folders.back();
        folders.pop_back();
        vf::reread(b);
        std::set<std::string> expected;
        for (const auto& [path, s] : truth) {
            if (path.parent_path() == b.folder) expected.insert(path.filename());
        }
        std::set<std::string> listed;
        for (const auto& e : b.entries) {
            listed.insert(e.name);
            const auto it = truth.find(b.folder / e.name);
            // Fatal, because the next line reads through the iterator.
            ASSERT_NE(it, truth.end()) << b.folder / e.name;
            const Stat& s = it->second;
            EXPECT_EQ(e.is_folder, s.folder) << it->first;
            // The browser gives folders the size 0, where stat reports the directory's own size.
            EXPECT_EQ(e.size, s.folder ? 0 : s.size) << it->first;
            EXPECT_EQ(e.modified, s.modified) << it->first;
            EXPECT_EQ(vf::date_text(e.modified), s.day) << it->first;
            // Links are not folders, so "folder link", which points to "..", is never entered and
            // the walk comes to an end.
            if (e.is_folder) folders.push_back(b.folder / e.name);
            ++checked;
        }
        EXPECT_EQ(listed, expected) << b.folder;
    }
    // Equal counts mean the walk reached the items of nested folders too, not just those of the
    // folders it happened to open.
    EXPECT_EQ(checked, truth.size());

    // Hidden names stay out until asked for; links are rows, never folders.
    b.show_hidden = false;
    b.folder = card / "Odd Names";
    vf::reread(b);
    std::vector<std::string> names;
    for (const auto& e : b.entries) names.push_back(e.name + (e.is_folder ? "/" : ""));
    // FSCK0001.REC is hidden along with the dot names. "Cafe" plus accent comes before "Café"
    // because the byte of e (65) is below C3, and the long name is last because "na" sorts before
    // "nn".
    EXPECT_EQ(names, (std::vector<std::string>{"Cafe\xCC\x81 NFD.txt", "Caf\xC3\xA9 NFC.txt", "folder link", "link in",
                                               "link out", "name with spaces.txt", kLong}));
    EXPECT_FALSE(vf::open_folder(b, "folder link") && b.folder == card);
}

// The records are planted and looked up under names from the sha256sum tool, so the app's own
// hashing is checked against an independent one.
TEST(Card, RecordNamesAreTheSha256OfThePath) {
    if (!run("command -v sha256sum")) GTEST_SKIP() << "sha256sum is not installed";
    TempDir d;
    const fs::path books = d / "Books";
    const fs::path data = d / "data";
    fs::create_directories(books / "Shelf");
    fs::create_directories(data);
    for (const std::string& name : {std::string("Cafe\xCC\x81 NFD.epub"), std::string("a b.epub"), kLong}) {
        put(books / name, "book");
        put(data / (sha256sum(books / name) + ".pos"), "where I was");
        // Made after the book is put in place, so the listing, the index and the stamp handed to
        // move_book all describe the book as it is now.
        auto b = vf::make_browser(books);
        const auto i = index_of(b, name);
        ASSERT_TRUE(vf::move_book(b, data, i, name, books / "Shelf", b.entries[i].stamp())) << name;
        EXPECT_EQ(slurp(data / (sha256sum(books / "Shelf" / name) + ".pos")), "where I was") << name;
        EXPECT_FALSE(fs::exists(data / (sha256sum(books / name) + ".pos"))) << name;
    }
}

TEST(Card, TwinCopiesEndAlike) {
    if (!fs::is_directory(kDoc)) GTEST_SKIP() << kDoc << " is not on this machine";
    TempDir d;
    const fs::path app = d / "app";
    const fs::path shell = d / "shell";
    ASSERT_TRUE(make_card(app));
    ASSERT_TRUE(make_card(shell));
    ASSERT_EQ(difference(app, shell), "");

    // Two package folders to work in, the same on both.
    auto b = vf::make_browser(app);
    std::vector<std::string> packages;
    for (const auto& e : b.entries) {
        if (e.is_folder && fs::exists(app / e.name / "copyright") && !fs::is_symlink(app / e.name / "copyright")) {
            packages.push_back(e.name);
        }
    }
    ASSERT_GE(packages.size(), 3u);
    const std::string p1 = packages[0], p2 = packages[1], p3 = packages[2];

    // Through the app, tap by tap.
    vf::Files f;
    f.browser = vf::make_browser(app);
    const vf::Context c;
    vf::Effects e;
    using K = vf::FilesEvent::Kind;
    using E = vf::FilesEvent;
    auto tap = [&](std::vector<E> events) { vf::carry_out_all(f, c, events, e); };
    // Looks the row up when the event is built, before any event of that tap runs. A row that an
    // event creates or shifts therefore needs a new tap.
    auto row = [&](std::string_view name) { return static_cast<int>(index_of(f.browser, name)); };
    auto target = [&](std::string_view label) {
        const auto& tree = f.browser.sheet.tree;
        for (std::size_t i = 0; i < tree.size(); ++i) {
            if (tree[i].label == label) return static_cast<int>(i);
        }
        ADD_FAILURE() << label << " is not offered";
        return -1;
    };
    // Two taps are needed: target() reads the sheet's tree, which choosing item 1 of the row's
    // menu fills in. In one tap it would be searched too early.
    auto move_to = [&](std::string_view name, std::string_view label) {
        tap({E::row_menu(row(name)), E::of(K::menu_chosen, 1)});
        tap({E::move_chosen(target(label), 0)});
        EXPECT_EQ(f.browser.notice, "") << name;
    };
    // Leaves the notice unchecked, as the last call below is meant to be refused.
    auto remove = [&](std::string_view name) {
        tap({E::row_menu(row(name)), E::of(K::menu_chosen, 2), E::confirmed("")});
    };
    tap({E::of(K::overflow_pressed), E::of(K::menu_chosen, 0), E::confirmed("New Shelf")});
    tap({E::open(row(p1))});
    tap({E::row_menu(row("copyright")), E::of(K::menu_chosen, 0), E::confirmed("licence.txt")});
    move_to("licence.txt", "Books/New Shelf");
    tap({E::of(K::back_pressed)});
    move_to(p2, "Books/New Shelf");
    tap({E::open(row("Odd Names"))});
    for (const char* gone : {"link in", "folder link", "name with spaces.txt"}) remove(gone);
    tap({E::of(K::back_pressed)});
    tap({E::open(row(p3))});
    remove("copyright");
    tap({E::of(K::overflow_pressed), E::of(K::menu_chosen, 0), E::confirmed("Empty")});
    remove("Empty");
    tap({E::of(K::back_pressed)});
    remove(p3);  // still holds its other files
    EXPECT_EQ(f.browser.notice, "That folder still has things in it.");
    // Each back was pressed inside a folder, so it went up one level and none asked to leave the
    // app.
    EXPECT_FALSE(f.leave);

    // Through the shell.
    const std::string s = sh(shell.native());
    // The same changes in the same order, chained with && so that one failing command fails the
    // whole. The refused removal of p3 has no counterpart, as it must change nothing.
    ASSERT_TRUE(run("cd " + s + " && mkdir 'New Shelf' && mv " + sh(p1 + "/copyright") + " " + sh(p1 + "/licence.txt") +
                    " && mv " + sh(p1 + "/licence.txt") + " 'New Shelf'/ && mv " + sh(p2) +
                    " 'New Shelf'/ && rm 'Odd Names/link in' 'Odd Names/folder link' 'Odd Names/name with spaces.txt'"
                    " && rm " +
                    sh(p3 + "/copyright") + " && mkdir " + sh(p3 + "/Empty") + " && rmdir " + sh(p3 + "/Empty")));
    EXPECT_EQ(difference(app, shell), "");
}

TEST(Card, AFullCardRefusesAndChangesNothing) {
    // Runs in a child because unshare changes the mounts of the process that calls it. The result
    // comes back as an exit status: 0 passed, 1 a check failed, 2 no temporary folder, 77 skip.
    // The reasons travel on stderr.
    const auto child = orvell_testing::in_child([]() -> int {
        if (::unshare(CLONE_NEWNS) != 0) {
            std::fprintf(stderr, "skip: no private mount namespace here (%s)\n", std::strerror(errno));
            return 77;
        }
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        char tmpl[] = "/tmp/full-card-XXXXXX";
        if (!::mkdtemp(tmpl)) return 2;
        const fs::path top = tmpl;
        const fs::path card = top / "card";
        fs::create_directories(card);
        std::string how = "a loop-mounted ext4 image";
        const fs::path image = top / "card.img";
        // -m 0 reserves no blocks for root, and -N 64 keeps the inodes few so that they run out
        // quickly. The tmpfs used when this fails has both limits as well.
        if (!run("truncate -s 4M " + sh(image.native()) + " && mkfs.ext4 -q -m 0 -N 64 " + sh(image.native()) +
                 " && mount -o loop " + sh(image.native()) + " " + sh(card.native()) + " 2>/dev/null")) {
            how = "a small tmpfs";
            if (::mount("tmpfs", card.c_str(), "tmpfs", 0, "size=256k,nr_inodes=64") != 0) {
                std::fprintf(stderr, "skip: neither a loop device nor a tmpfs can be mounted here (%s)\n",
                             std::strerror(errno));
                fs::remove_all(top);
                return 77;
            }
        }
        std::fprintf(stderr, "card: %s\n", how.c_str());
        int failures = 0;
        auto check = [&](bool ok, const std::string& what) {
            if (!ok) {
                std::fprintf(stderr, "FAILED: %s\n", what.c_str());
                ++failures;
            }
        };
        const fs::path books = card / "Books";
        const fs::path data = card / "data";
        // Everything the move needs is made before the filling, since nothing could be added
        // afterwards.
        fs::create_directories(books / "Shelf");
        fs::create_directories(data);
        put(books / "a.epub", "book");
        put(data / (orvell_formats::sha256::hex((books / "a.epub").native()) + ".pos"), "P");
        // Fill the blocks, then the inodes.
        {
            const std::string chunk(4096, 'x');
            const int fd = ::open((card / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
            // Writes until the system refuses. The empty files that follow use up the inodes;
            // their loop ends at the first failed open, and its count is only an upper bound.
            while (fd >= 0 && ::write(fd, chunk.data(), chunk.size()) > 0) {
            }
            if (fd >= 0) ::close(fd);
            for (int i = 0; i < 100000; ++i) {
                const int f = ::open((card / ("i" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (f < 0) break;
                ::close(f);
            }
        }
        const std::string before = listing(card);
        auto b = vf::make_browser(books);
        auto made = vf::make_folder(b, "New");
        // Error 28 is ENOSPC; the message must carry the system's text and not just say that
        // something failed.
        check(!made && made.error() == "That folder could not be made: No space left on device (os error 28)",
              "make_folder: " + (made ? std::string("made") : made.error()));
        const auto i = index_of(b, "a.epub");
        auto moved = vf::move_book(b, data, i, "a.epub", books / "Shelf", b.entries[i].stamp());
        check(!moved && moved.error() == "The book was not moved: No space left on device (os error 28)",
              "move_book: " + (moved ? std::string("moved") : moved.error()));
        check(listing(card) == before, "the card changed");
        ::umount(card.c_str());
        fs::remove_all(top);
        return failures == 0 ? 0 : 1;
    });
    if (child.status == 77) GTEST_SKIP() << child.err;
    EXPECT_EQ(child.status, 0) << child.err;
}

namespace {

// Counts down in the forked child. With 3, the first two steps leave 2 and 1 and the third reaches
// 0 and kills. If the move has fewer steps, 0 is never reached and it finishes.
int steps_left = 0;
void kill_at_step(const char*) {
    if (--steps_left == 0) ::kill(::getpid(), SIGKILL);
}

}  // namespace

TEST(Card, ABookMoveKilledAfterAnyStepSettlesAtTheNextStart) {
    namespace col = velmar_launcher::collections;
    int n = 1;
    // Each round starts from fresh files and kills one step later than the last. The first round
    // that outlives its move ends the loop, so a move of k steps stops at n = k + 1.
    for (; n < 200; ++n) {
        TempDir d;
        const fs::path books = d / "Books";
        const fs::path data = d / "data";
        const fs::path from = books / "Novel.epub";
        const fs::path to = books / "Shelf/Novel.epub";
        auto record = [&](const fs::path& book, const char* kind) {
            return data / (orvell_formats::sha256::hex(book.native()) + "." + kind);
        };
        fs::create_directories(books / "Shelf");
        put(from, "book");
        put(books / "Novel.sdr/metadata.epub.lua", "return {}");
        put(record(from, "pos"), "P");
        put(record(from, "notes"), "N");
        // This record holds the book's path and digest in its text, so a move has to rewrite it as
        // well as rename it.
        put(record(from, "home"),
            "path=" + from.native() + "\ndigest=" + orvell_formats::sha256::hex(from.native()) + "\n");
        col::Collections shelf;
        shelf.create("Reading now", 1);
        shelf.set_member("Reading now", from, true);
        ASSERT_TRUE(col::save(shelf, data));

        // The hook is set only in the child, so the recovery below runs in the parent without
        // being cut short. SIGKILL cannot be caught, so no cleanup runs, and _exit likewise leaves
        // without running the destructor of d, which the parent still needs.
        const pid_t pid = ::fork();
        if (pid == 0) {
            steps_left = n;
            rl::testing::set_step_hook(&kill_at_step);
            auto b = vf::make_browser(books);
            std::size_t i = 0;
            while (i < b.entries.size() && b.entries[i].name != "Novel.epub") ++i;
            ::_exit(vf::move_book(b, data, i, "Novel.epub", books / "Shelf", b.entries[i].stamp()) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        const bool finished = WIFEXITED(status);
        if (finished)
            ASSERT_EQ(WEXITSTATUS(status), 0) << "the move failed without a kill";
        else
            ASSERT_EQ(WTERMSIG(status), SIGKILL);

        // Stands for the next start of the app; nullopt means it has nothing to complain of. It
        // must also hold when the move had finished.
        ASSERT_EQ(vf::recover_at_start(data), std::nullopt) << "after step " << n;
        EXPECT_FALSE(fs::exists(data / ".files-relocation")) << n;
        // A staging folder cut short may stay; it is never read, and the
        // next move clears it.
        const bool moved = fs::exists(to);
        // The book must be in exactly one place. Either outcome is accepted, undone or completed,
        // but the records, the companion folder and the collection must then all agree with it.
        EXPECT_NE(moved, fs::exists(from)) << n;
        const fs::path book = moved ? to : from;
        const fs::path other = moved ? from : to;
        EXPECT_EQ(slurp(record(book, "pos")), "P") << n;
        EXPECT_EQ(slurp(record(book, "notes")), "N") << n;
        EXPECT_EQ(slurp(record(book, "home")),
                  "path=" + book.native() + "\ndigest=" + orvell_formats::sha256::hex(book.native()) + "\n")
            << n;
        for (const char* kind : {"pos", "notes", "home"}) EXPECT_FALSE(fs::exists(record(other, kind))) << n << kind;
        EXPECT_TRUE(fs::exists(fs::path(book).replace_extension("sdr") / "metadata.epub.lua")) << n;
        const auto read_back = col::parse(slurp(data / "collections.tab"));
        ASSERT_EQ(read_back.items.size(), 1u);
        EXPECT_EQ(read_back.items[0].members, std::vector<fs::path>{book}) << n;
        if (finished) {
            EXPECT_TRUE(moved);
            break;
        }
    }
    // Ending at 13 or later means at least 12 different steps were cut short; staying below 200
    // shows that the loop ended with a finished move and not at its bound.
    EXPECT_GT(n, 12) << "too few steps were tried";
    EXPECT_LT(n, 200);
}
