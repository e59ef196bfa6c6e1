/*
 * Exercises the folder of sleep pictures and its .orvell-sleep work folder, where the current and
 * last files and the prepared .pgm pictures live. A source's stamp names its prepared file, so a
 * changed source no longer matches its old picture. prepare clears out what is not wanted and
 * hands back one job at a time, the caller converts the source into an output file, and publish
 * moves that into place if the source is unchanged and the output complete. import then chooses
 * among the complete pictures and records its choice in current, which selected reads back.
 */
#include "velmar_ui/services/sleepimages_pictures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "orvell_testing/files.h"

namespace si = velmar_ui::sleepimages;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::slurp;
using orvell_testing::TempDir;

TEST(SleepPictures, SelectedPicture) {
    TempDir d;
    const fs::path pics = d / "sleep";
    const std::string id(64, 'c');
    EXPECT_FALSE(si::selected(pics));
    put(pics / ".orvell-sleep/current", id);
    // An id in current is not enough; the prepared file it names must exist as well.
    EXPECT_FALSE(si::selected(pics));  // no prepared file
    put(pics / (".orvell-sleep/" + id + ".pgm"), "anything");
    EXPECT_EQ(si::selected(pics), (si::Selected{id, pics / ".orvell-sleep" / (id + ".pgm")}));

    // Links are never followed into a picture folder.
    fs::create_directory_symlink(pics, d / "linked");
    EXPECT_FALSE(si::selected(d / "linked"));
    fs::create_directories(d / "other");
    fs::create_directory_symlink(pics / ".orvell-sleep", d / "other/.orvell-sleep");
    EXPECT_FALSE(si::selected(d / "other"));
}

namespace {

// A complete prepared picture: the header and then one byte for each of the 1264 * 1680 = 2123520
// pixels.
const std::string kWhole = std::string(si::kPreparedHeader) + std::string(1264 * 1680, '\x80');

// Builds a picture folder inside a temporary one. The member order matters, since dir is made from
// tmp and work from dir.
struct Pictures {
    TempDir tmp;
    fs::path dir = tmp / "sleep";
    fs::path work = dir / ".orvell-sleep";

    Pictures() { fs::create_directories(dir); }
    fs::path source(const std::string& name, const std::string& bytes = "picture") {
        put(dir / name, bytes);
        return dir / name;
    }
    // Computed afresh on each call, so after a source is touched prepared() names a different file
    // than before.
    std::string stamp(const std::string& name) const { return si::file_stamp(dir / name).value(); }
    fs::path prepared(const std::string& name) const { return work / (stamp(name) + ".pgm"); }
    void prepare_whole(const std::string& name) { put(prepared(name), kWhole); }
    // last holds the identity of the source, whereas current holds its stamp.
    void shown_last(const std::string& name) { put(work / "last", si::identity(dir / name)); }
    std::string current() const { return slurp(work / "current"); }
};

std::optional<fs::path> rotate(const fs::path& dir) { return si::import(dir, true); }

}  // namespace

TEST(SleepPictures, ImportWithRotationStepsThroughTheNames) {
    Pictures p;
    for (auto name : {"a.jpg", "b.png", "c.pgm"}) {
        p.source(name);
        p.prepare_whole(name);
    }
    p.shown_last("b.png");
    EXPECT_EQ(rotate(p.dir), p.prepared("c.pgm"));
    EXPECT_EQ(p.current(), p.stamp("c.pgm"));
    EXPECT_EQ(slurp(p.work / "last"), si::identity(p.dir / "c.pgm"));
    // c.pgm was the last name, so the rotation wraps round to the first.
    EXPECT_EQ(rotate(p.dir), p.prepared("a.jpg"));
    EXPECT_EQ(rotate(p.dir), p.prepared("b.png"));
    EXPECT_EQ(rotate(p.dir), p.prepared("c.pgm"));
    // No .new file may be left beside current and last once a choice has been recorded.
    EXPECT_FALSE(fs::exists(p.work / "current.new"));
    EXPECT_FALSE(fs::exists(p.work / "last.new"));

    // Without rotation the current picture stays while it is intact ...
    EXPECT_EQ(si::import(p.dir, false), p.prepared("c.pgm"));
    EXPECT_EQ(slurp(p.work / "last"), si::identity(p.dir / "c.pgm"));
    // ... and a broken one gives way to the first in name order.
    put(p.prepared("c.pgm"), kWhole.substr(1));
    EXPECT_EQ(si::import(p.dir, false), p.prepared("a.jpg"));
    // A source not yet prepared is passed over (last still names c.pgm,
    // so the rotation wraps round to the start).
    p.source("0-first.png");
    EXPECT_EQ(rotate(p.dir), p.prepared("a.jpg"));
}

TEST(SleepPictures, ImportWithNothingPreparedRemovesCurrent) {
    Pictures p;
    put(p.work / "current", std::string(64, 'a'));
    EXPECT_FALSE(si::import(p.dir, true));
    EXPECT_FALSE(fs::exists(p.work / "current"));

    // Made for another panel size: not complete either.
    p.source("a.png");
    // The pixel count is that of a complete picture, so only the size given in the header tells
    // this file apart.
    put(p.prepared("a.png"), "P5\n1404 1872\n255\n" + std::string(1264 * 1680, '\0'));
    EXPECT_FALSE(si::import(p.dir, false));
    p.prepare_whole("a.png");
    EXPECT_EQ(si::import(p.dir, false), p.prepared("a.png"));

    fs::create_directory_symlink(p.dir, p.tmp / "link");
    EXPECT_FALSE(si::import(p.tmp / "link", false));
}

TEST(SleepPictures, WhichFilesArePictures) {
    Pictures p;
    p.source("PHOTO.JPEG");
    p.source("photo.gif");
    p.source("notes.txt");
    p.source("real.png");
    fs::create_symlink(p.dir / "real.png", p.dir / "link.png");
    fs::create_directories(p.dir / "folder.jpg");
    // Exactly 32 MiB is used; one byte more is not (sparse files keep this cheap).
    for (auto [name, size] : {std::pair{"big.pgm", 33554432}, std::pair{"huge.pgm", 33554433}}) {
        put(p.dir / name, "");
        ASSERT_EQ(::truncate((p.dir / name).c_str(), size), 0);
    }
    std::set<std::string> failed;
    std::vector<fs::path> jobs;
    // prepare offers one job per call and passes over stamps in failed, so the insert below is
    // what lets this loop move on and end.
    while (auto job = si::prepare(p.dir, failed)) {
        jobs.push_back(job->source);
        failed.insert(job->stamp);  // as if the conversion failed
    }
    std::sort(jobs.begin(), jobs.end());
    // The extension is matched without regard to case. The GIF, the text file, the link, the
    // folder and the oversized file never become jobs.
    EXPECT_EQ(jobs, (std::vector<fs::path>{p.dir / "PHOTO.JPEG", p.dir / "big.pgm", p.dir / "real.png"}));
}

TEST(SleepPictures, PrepareKeepsTheNextSixteen) {
    Pictures p;
    for (int i = 0; i < 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%02d.png", i);
        p.source(name);
        p.prepare_whole(name);
    }
    std::set<std::string> failed;
    // No job comes back because the sixteen wanted pictures are complete, yet the call still
    // deletes the other four. With no last file the window starts at the first name.
    EXPECT_FALSE(si::prepare(p.dir, failed));
    auto kept = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < 20; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "p%02d.png", i);
            if (fs::exists(p.prepared(name))) out.push_back(name);
        }
        return out;
    };
    std::vector<std::string> first16;
    for (int i = 0; i < 16; ++i) first16.push_back("p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png");
    EXPECT_EQ(kept(), first16);

    // The window follows the last shown picture and keeps the current one.
    for (int i = 16; i < 20; ++i) p.prepare_whole("p" + std::to_string(i) + ".png");
    p.shown_last("p09.png");
    put(p.work / "current", p.stamp("p02.png"));
    EXPECT_FALSE(si::prepare(p.dir, failed));
    std::vector<std::string> expect = {"p02.png"};
    // After p09 come p10 to p19, ten names, and the window wraps to p00 to p05 for the other six.
    // p02 is among those and already in the list, so the total stays 16, while p06 to p09 go.
    for (int i = 10; i < 20; ++i) expect.push_back("p" + std::to_string(i) + ".png");
    for (int i = 0; i < 6; ++i) {
        if (i != 2) expect.push_back("p0" + std::to_string(i) + ".png");
    }
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(kept(), expect);
    EXPECT_EQ(kept().size(), 16u);
}

TEST(SleepPictures, PrepareTidiesAndPicksTheSoonestNeeded) {
    Pictures p;
    p.source("a.png");
    p.source("b.png");
    p.prepare_whole("b.png");
    const std::string a = p.stamp("a.png");
    put(p.work / (a + ".preparing"), "half");
    put(p.work / (a + ".tmp"), "half");
    put(p.work / (std::string(64, 'f') + ".pgm"), kWhole);  // no source any more
    put(p.work / "keep.tmp", "x");                          // not a prepared name
    put(p.work / "current.new", "x");
    put(p.work / "last", "x");
    // One stamp that belongs to no source and one that belongs to b.png; prepare drops the first
    // from the set and keeps the second.
    std::set<std::string> failed{"0000", p.stamp("b.png")};
    auto job = si::prepare(p.dir, failed);
    ASSERT_TRUE(job);
    EXPECT_EQ(*job, (si::Job{p.dir / "a.png", p.prepared("a.png"), a}));
    EXPECT_EQ(failed, std::set<std::string>{p.stamp("b.png")});  // the gone stamp is forgotten
    EXPECT_FALSE(fs::exists(p.work / (a + ".preparing")));
    EXPECT_FALSE(fs::exists(p.work / (a + ".tmp")));
    EXPECT_FALSE(fs::exists(p.work / (std::string(64, 'f') + ".pgm")));
    // b's stamp failed, so its picture is not wanted either.
    EXPECT_FALSE(fs::exists(p.prepared("b.png")));
    for (auto name : {"keep.tmp", "current.new", "last"}) EXPECT_TRUE(fs::exists(p.work / name)) << name;

    // The conversion runs, then publish moves it into place.
    const fs::path output = fs::path(job->prepared).replace_extension("preparing");
    put(output, kWhole);
    EXPECT_TRUE(si::publish(job->source, job->prepared, job->stamp, output));
    EXPECT_TRUE(si::is_complete_pgm(job->prepared));
    EXPECT_FALSE(fs::exists(output));
    // a.png is now complete and b.png is still marked as failed, which leaves nothing to do.
    EXPECT_FALSE(si::prepare(p.dir, failed));
}

TEST(SleepPictures, TouchingASourceMakesItNew) {
    Pictures p;
    p.source("a.png");
    std::set<std::string> failed;
    auto job = si::prepare(p.dir, failed);
    ASSERT_TRUE(job);
    const fs::path output = p.work / "out.preparing";
    put(output, kWhole);
    // The source changes while the conversion runs: the result is refused.
    struct timespec times[2] = {{0, UTIME_NOW}, {1700000000, 123}};
    ASSERT_EQ(::utimensat(AT_FDCWD, job->source.c_str(), times, 0), 0);
    EXPECT_FALSE(si::publish(job->source, job->prepared, job->stamp, output));
    // A short output is refused too.
    auto again = si::prepare(p.dir, failed);
    ASSERT_TRUE(again);
    EXPECT_NE(again->stamp, job->stamp);
    // One pixel byte short, so the source is unchanged this time and only the completeness check
    // can refuse it.
    put(output, kWhole.substr(0, kWhole.size() - 1));
    EXPECT_FALSE(si::publish(again->source, again->prepared, again->stamp, output));
    put(output, kWhole);
    EXPECT_TRUE(si::publish(again->source, again->prepared, again->stamp, output));

    // Touched after being prepared: the old picture goes, a new job comes.
    times[1] = {1700000100, 0};
    ASSERT_EQ(::utimensat(AT_FDCWD, again->source.c_str(), times, 0), 0);
    // The new modification time gives a.png a new stamp, so the picture under the old stamp has no
    // source left and prepare deletes it.
    auto third = si::prepare(p.dir, failed);
    ASSERT_TRUE(third);
    EXPECT_FALSE(fs::exists(again->prepared));
    EXPECT_EQ(third->stamp, p.stamp("a.png"));
}
