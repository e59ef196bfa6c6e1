// boot-glass: its decisions over a tree of the test's own (FIFOs standing in
// for the input nodes, evdev answered through the seam), and the program on
// the umockdev testbeds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <regex>
#include <thread>

#include "boot_glass.h"
#include "orvell_testing/process.h"
#include "tool_run.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The time a line reports, which the tests cannot fix, as "#".
std::string norm(const std::string& err) {
    // Only the time after the word "after" is replaced. The read window's own figure stays in the
    // text, so the tests still compare it exactly.
    return std::regex_replace(err, std::regex("after [0-9]+ ms"), "after # ms");
}

const std::string kUsage =
    "usage: boot-glass [--chooser PATH --chooser-asset PATH] [--node-wait MS] [--read-window MS]\n";

// What one fake node answers.
struct FakeNode {
    bool multitouch = true;  // ABS_MT_POSITION_X and ABS_MT_TRACKING_ID
    bool direct = true;      // INPUT_PROP_DIRECT
    int slot_errno = 0;      // EVIOCGABS(ABS_MT_SLOT) refused with this
    int slot_min = 0, slot_max = 3;
    int mtslots_errno = 0;  // EVIOCGMTSLOTS refused with this
    // One id for each slot, -1 for a free one. There must be slot_max - slot_min + 1 of them,
    // because the fake EVIOCGMTSLOTS matches only a request whose buffer size fits this list:
    // slots 0 to 3 need 4 ids, which is (4 + 1) * 4 = 20 bytes.
    std::vector<std::int32_t> ids = {-1, -1, -1, -1};
};

// Builds one record in the layout the kernel's input nodes use, with the time left at zero. Coming
// back as a string, records can be joined and sent in a single write.
std::string event_bytes(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    input_event ev{};
    ev.type = type;
    ev.code = code;
    ev.value = value;
    return std::string(reinterpret_cast<const char*>(&ev), sizeof ev);
}

// A reMarkable 2's model file and an input folder of FIFOs.
struct Glass {
    orvell_testing::TempDir dir;
    std::string root = dir.path.string();
    std::string input = root + "/dev/input";
    std::map<std::string, FakeNode> nodes;
    // The test's own end of each FIFO, by node name. The destructor closes what is still listed,
    // so a test that closes one itself must also erase it.
    std::map<std::string, int> writers;
    int sleeps = 0;
    std::vector<std::string> exec_argv;
    int exec_fd_flags = -1;
    std::string exec_fd_node;  // the node the passed descriptor is open on
    // Holds a pointer into root and one to this object. root must therefore be declared earlier
    // and stay unchanged, and a Glass must not be copied, since the copy's seam would still point
    // at the first one.
    boot_glass_seam seam{root.c_str(), &Glass::ioctl, &Glass::sleep, &Glass::exec, this};

    // The length is given because the model file ends in a NUL that counts: 14 characters and the
    // NUL make 15. Built from a plain literal, the view would stop before it.
    explicit Glass(std::string_view model = std::string_view("reMarkable 2.0\0", 15)) {
        orvell_testing::put(dir.path / "proc/device-tree/model", model);
        std::filesystem::create_directories(input);
    }
    ~Glass() {
        for (auto& [_, fd] : writers) close(fd);
    }

    FakeNode& add(const std::string& name, FakeNode n = {}) {
        const std::string path = input + "/" + name;
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        // On Linux, opening a FIFO with O_RDWR does not wait for a reader. It also keeps a writer
        // on the FIFO, so the program sees no end of file, and keeps bytes sent before the program
        // opens the node.
        writers[name] = open(path.c_str(), O_RDWR | O_CLOEXEC);
        return nodes[name] = n;
    }
    void send(const std::string& name, const std::string& bytes) {
        ASSERT_EQ(write(writers.at(name), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    tool_test::Output run(std::vector<std::string> args) {
        // The name goes in before the pointers are taken: a later insert would move the strings
        // and leave argv pointing at the wrong places. The closing null is not part of the count
        // passed on, which is args.size().
        args.insert(args.begin(), "boot-glass");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return tool_test::capture(dir.path,
                                  [&] { return boot_glass_run(static_cast<int>(args.size()), argv.data(), &seam); });
    }

    // The node an open descriptor is on ("event1").
    static std::string name_of(int fd) {
        char buf[512] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        // readlink adds no NUL; the zeroed buffer and the byte held back supply it. On failure the
        // empty name matches no node.
        if (readlink(link.c_str(), buf, sizeof buf - 1) < 0) return {};
        return std::filesystem::path(buf).filename().string();
    }
    static int ioctl(void* ctx, int fd, unsigned long req, void* arg) {
        auto* g = static_cast<Glass*>(ctx);
        // The node is found by the file the descriptor is open on, not by its number, so the
        // program may open and close nodes in whatever order it likes. A descriptor on anything
        // else gets ENOTTY.
        auto it = g->nodes.find(name_of(fd));
        if (it == g->nodes.end()) {
            errno = ENOTTY;
            return -1;
        }
        const FakeNode& n = it->second;
        // Bit n lives in byte n / 8 at position n % 8: ABS_MT_POSITION_X, 53, sets bit 5 of byte
        // 6.
        auto set_bit = [](void* bits, unsigned bit) { static_cast<unsigned char*>(bits)[bit / 8] |= 1u << (bit % 8); };
        // The request number includes the buffer's length, so only a query with 8 bytes matches;
        // another length ends in the EINVAL at the bottom. ABS_MT_POSITION_Y is set even without
        // multitouch, so a node with that one axis must still be turned down. The result is the
        // byte count, as from the kernel.
        if (req == EVIOCGBIT(EV_ABS, 8)) {
            std::memset(arg, 0, 8);
            set_bit(arg, ABS_MT_POSITION_Y);
            if (n.multitouch) {
                set_bit(arg, ABS_MT_POSITION_X);
                set_bit(arg, ABS_MT_TRACKING_ID);
            }
            return 8;
        }
        if (req == EVIOCGPROP(4)) {
            std::memset(arg, 0, 4);
            if (n.direct) set_bit(arg, INPUT_PROP_DIRECT);
            return 4;
        }
        if (req == EVIOCGABS(ABS_MT_SLOT)) {
            if (n.slot_errno) {
                errno = n.slot_errno;
                return -1;
            }
            auto* a = static_cast<input_absinfo*>(arg);
            a->minimum = n.slot_min;
            a->maximum = n.slot_max;
            return 0;
        }
        // The buffer is one word naming the wanted code, followed by one word for each slot. The
        // caller has to fill in the first word; any code but ABS_MT_TRACKING_ID is refused with
        // EINVAL.
        if (req == EVIOCGMTSLOTS((n.ids.size() + 1) * 4)) {
            auto* words = static_cast<std::int32_t*>(arg);
            if (n.mtslots_errno || words[0] != ABS_MT_TRACKING_ID) {
                errno = n.mtslots_errno ? n.mtslots_errno : EINVAL;
                return -1;
            }
            std::memcpy(words + 1, n.ids.data(), n.ids.size() * 4);
            return 0;
        }
        errno = EINVAL;
        return -1;
    }
    // Sleeps for real, so that waits measured on a clock do run out, and counts the calls, which
    // tells a test how many pauses the program made between its passes.
    static void sleep(void* ctx, int ms) {
        static_cast<Glass*>(ctx)->sleeps++;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    // Records the arguments and then fails as a missing program would, so control returns to
    // boot-glass and its fallback can be tested. The descriptor named in argv[4] is looked at here
    // because boot-glass closes it once the exec has failed.
    static int exec(void* ctx, const char*, char* const argv[]) {
        auto* g = static_cast<Glass*>(ctx);
        for (int i = 0; argv[i]; i++) g->exec_argv.push_back(argv[i]);
        if (g->exec_argv.size() == 5) {
            const int fd = std::atoi(argv[4]);
            g->exec_fd_flags = fcntl(fd, F_GETFD);
            g->exec_fd_node = name_of(fd);
        }
        errno = ENOENT;
        return -1;
    }
};

TEST(BootGlass, UsageErrorsExit2WithTheUsageLine) {
    // An unknown option, each half of the chooser pair without the other, and options whose value
    // is missing, including one that follows a complete pair.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus", "1"},
        {"--chooser", "/bin/chooser"},
        {"--chooser-asset", "/x/chooser.pgm"},
        {"--node-wait"},
        {"--read-window", "5", "--chooser"},
        {"--chooser", "/c", "--chooser-asset", "/a", "--read-window"},
    };
    for (const auto& args : cases) {
        Glass g;
        auto r = g.run(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.err, kUsage) << args[0];
    }
}

TEST(BootGlass, AnyBoardButTheReMarkable2ExitsSilently) {
    // The name must match as a whole: one entry begins with the right name and goes on, another
    // stops short of it.
    for (std::string_view model :
         {std::string_view("reMarkable 1.0\0", 15), std::string_view("reMarkable Tatsu\0", 17),
          std::string_view("reMarkable 2.0 rev B"), std::string_view("reMarkable 2"), std::string_view("")}) {
        Glass g(model);
        // A good touch node is present, so the silent status 2 can only come from the model.
        g.add("event1");
        auto r = g.run({"--node-wait", "0"});
        EXPECT_EQ(r.status, 2) << model;
        EXPECT_EQ(r.err, "") << model;
    }
    Glass missing;
    std::filesystem::remove(missing.dir.path / "proc/device-tree/model");
    auto r = missing.run({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "");
}

TEST(BootGlass, TheLowestNumberedDirectMultitouchNodeIsTheOne) {
    // Made in both orders, so the folder lists them both ways round.
    for (bool low_first : {true, false}) {
        Glass g;
        // event0 has the lowest number but is not direct, and event2 has no multitouch, so the
        // choice lies between event1 and event3.
        FakeNode not_direct;
        not_direct.direct = false;
        FakeNode no_mt;
        no_mt.multitouch = false;
        g.add("event0", not_direct);
        if (low_first) g.add("event1");
        g.add("event3");
        if (!low_first) g.add("event1");
        g.add("event2", no_mt);
        // These answer as perfect touch nodes, so only their names keep them out. event01x would
        // otherwise tie with event1 if the digits were read and the rest ignored.
        for (const char* other : {"event", "event-1", "event01x", "mouse0"}) g.add(other);
        auto r = g.run({"--read-window", "0"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(norm(r.err), "boot-glass: " + g.input +
                                   "/event1 after # ms, 4 slots, 0 with a tracking id (read window "
                                   "0 ms); the glass is clear, so Orvell may start\n")
            << low_first;
    }
}

TEST(BootGlass, NoNodeGivesUpAfterTheNodeWait) {
    struct Case {
        const char* wait;
        const char* said;
        bool several_passes;
    };
    // A negative wait is taken as 0 and reported as 0, and still allows one pass over the folder.
    for (const Case& c : {Case{"0", "0", false}, Case{"-5", "0", false}, Case{"60", "60", true}}) {
        Glass g;
        FakeNode pen;
        pen.multitouch = false;
        g.add("event1", pen);
        auto r = g.run({"--node-wait", c.wait});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("boot-glass: no node under /dev/input answered to a direct multitouch panel in ") +
                             c.said + " ms, so this boot is stock\n");
        if (c.several_passes)
            EXPECT_GE(g.sleeps, 2) << c.wait;
        else
            EXPECT_EQ(g.sleeps, 0) << c.wait;  // exactly one pass
    }
    // No input folder at all is the same as no node.
    Glass bare;
    std::filesystem::remove_all(bare.input);
    EXPECT_EQ(bare.run({"--node-wait", "0"}).status, 2);
}

TEST(BootGlass, SlotCountsTheKernelWillNotGiveAreStock) {
    struct Case {
        int slot_errno, min, max, mtslots_errno;
        std::string said;
    };
    const std::string node = "/dev/input/event1 after # ms";
    // Slots 5 to 4 make a count of 0 and slots 0 to 1024 make 1025; both are turned into a range
    // error. The EIO is reported as the node gave it, and the EPERM comes from the later request,
    // when the 4 slots are already known.
    const std::vector<Case> cases = {
        {EIO, 0, 3, 0, ": the kernel would not say how many slots it has (Input/output error), so this boot is stock"},
        {0, 5, 4, 0,
         ": the kernel would not say how many slots it has (Numerical result out of range), so this boot is "
         "stock"},
        {0, 0, 1024, 0,
         ": the kernel would not say how many slots it has (Numerical result out of range), so this "
         "boot is stock"},
        {0, 0, 3, EPERM, ", 4 slots: EVIOCGMTSLOTS was refused (Operation not permitted), so this boot is stock"},
    };
    for (const auto& c : cases) {
        Glass g;
        FakeNode n;
        n.slot_errno = c.slot_errno;
        n.slot_min = c.min;
        n.slot_max = c.max;
        n.mtslots_errno = c.mtslots_errno;
        g.add("event1", n);
        auto r = g.run({});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(norm(r.err), "boot-glass: " + g.root + node + c.said + "\n");
    }
    // 1024 slots (0..1023) is still an answer.
    Glass wide;
    FakeNode n;
    n.slot_max = 1023;
    n.ids.assign(1024, -1);
    // The only contact sits far up the list, so it is counted only if all the slots are fetched
    // and looked through.
    n.ids[1000] = 9;
    wide.add("event1", n);
    auto r = wide.run({});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(
        r.err.find(", 1024 slots, 1 with a tracking id (read window 1000 ms); a finger is on the glass, so stock"),
        std::string::npos)
        << r.err;
}

TEST(BootGlass, HeldContactsAreCountedWithoutWatching) {
    Glass g;
    // The slots run from 2 to 6, which makes 5 rather than 6 or 7, and the ids 5, 0 and -7 make 3
    // contacts.
    FakeNode n;
    n.slot_min = 2;
    n.slot_max = 6;
    n.ids = {-1, 5, -1, 0, -7};  // 0 and -7 are ids all the same: only -1 is a free slot
    g.add("event1", n);
    // A lift waiting on the node is never read: nothing is watched.
    const std::string lift = event_bytes(EV_ABS, ABS_MT_TRACKING_ID, -1);
    g.send("event1", lift);
    auto r = g.run({"--read-window", "1000"});
    int unread = 0;
    // FIONREAD gives the bytes still waiting in the FIFO, and the test's end can ask because it is
    // open for reading too. One whole record must be left.
    ASSERT_EQ(ioctl(g.writers.at("event1"), FIONREAD, &unread), 0);
    EXPECT_EQ(unread, static_cast<int>(lift.size())) << "the node was read";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(norm(r.err), "boot-glass: " + g.input +
                               "/event1 after # ms, 5 slots, 3 with a tracking id (read window "
                               "1000 ms); a finger is on the glass, so stock\n");
}

TEST(BootGlass, TheReadWindowSeesOnlyAContactThatBegins) {
    struct Case {
        std::uint16_t type, code;
        std::int32_t value;
        int status;
    };
    // The EV_KEY row carries the tracking id's code number under another type, so the type has to
    // be checked as well as the code.
    const std::vector<Case> cases = {
        {EV_ABS, ABS_MT_TRACKING_ID, 3, 0},  {EV_ABS, ABS_MT_TRACKING_ID, 0, 0},
        {EV_ABS, ABS_MT_TRACKING_ID, -1, 1},  // a lift
        {EV_ABS, ABS_MT_POSITION_X, 300, 1}, {EV_KEY, ABS_MT_TRACKING_ID, 1, 1},
    };
    for (const auto& c : cases) {
        Glass g;
        g.add("event1");
        // Noise first, then the record; half a record at the end is left.
        g.send("event1", event_bytes(EV_SYN, SYN_REPORT, 0) + event_bytes(c.type, c.code, c.value) +
                             event_bytes(EV_SYN, SYN_REPORT, 0) + std::string(5, '\x39'));
        auto r = g.run({"--read-window", "150"});
        EXPECT_EQ(r.status, c.status) << c.code << " " << c.value << r.err;
        // A contact seen during the window is added to the count in the line, although all the
        // slots were free when they were read.
        EXPECT_NE(r.err.find(std::string("4 slots, ") + (c.status == 0 ? "1" : "0") +
                             " with a tracking id (read window 150 ms)"),
                  std::string::npos)
            << r.err;
    }
    // A finger that lands part way through the window.
    Glass late;
    late.add("event1");
    // The landing comes about 200 ms into a 900 ms window. Should the program be slow to open the
    // node, the FIFO keeps the records, so the result is the same.
    std::thread finger([&] {
        std::this_thread::sleep_for(200ms);
        late.send("event1", event_bytes(EV_ABS, ABS_MT_SLOT, 1) + event_bytes(EV_ABS, ABS_MT_TRACKING_ID, 44));
    });
    auto r = late.run({"--read-window", "900"});
    finger.join();
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(BootGlass, TheReadWindowIsClampedAndCanBeSkipped) {
    {
        Glass g;
        g.add("event1");
        const auto t0 = Clock::now();
        auto r = g.run({"--read-window", "5000"});
        const auto took = Clock::now() - t0;
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("(read window 1000 ms); the glass is clear"), std::string::npos) << r.err;
        // The lower bound shows that the window of 1000 ms is really waited out when nothing
        // touches the glass.
        EXPECT_GE(took, 990ms);
        EXPECT_LT(took, 4900ms);  // a guard only, inside the 5000 asked for
    }
    // A negative value and a word that is no number both count as 0, which means no watching at
    // all. The contact sent below would change the status to 0 if it were read.
    for (const char* skip : {"-3", "0", "none"}) {
        Glass g;
        g.add("event1");
        g.send("event1", event_bytes(EV_ABS, ABS_MT_TRACKING_ID, 12));  // waiting, never read
        auto r = g.run({"--read-window", skip});
        EXPECT_EQ(r.status, 1) << skip;
        EXPECT_NE(r.err.find("(read window 0 ms); the glass is clear"), std::string::npos) << r.err;
    }
    // The node's end ends the watch early: nothing seen, so clear.
    Glass g;
    g.add("event1");
    // The O_RDWR descriptor counts as a writer, and a FIFO has no end while one is open. With it
    // gone, the thread's descriptor is the last writer, and its close after 50 ms gives the
    // program the end of file.
    close(g.writers["event1"]);
    // Taken off the list so that the destructor does not close the same number again, which by
    // then could belong to another file.
    g.writers.erase("event1");
    const std::string path = g.input + "/event1";
    std::thread brief([&] {
        const int w = open(path.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the program's open
        std::this_thread::sleep_for(50ms);
        close(w);
    });
    auto r = g.run({"--read-window", "1000", "--node-wait", "3000"});
    brief.join();
    EXPECT_EQ(r.status, 1);
    // Said by the watch when the node's end stops it, on its own clock.
    EXPECT_NE(r.err.find("boot-glass: the node ended "), std::string::npos) << r.err;
}

TEST(BootGlass, AFingerHandsTheQuestionToTheChooser) {
    Glass g;
    FakeNode n;
    // Two contacts in four slots, so the count handed to the chooser cannot be mistaken for the
    // number of slots.
    n.ids = {-1, 8, 9, -1};
    g.add("event1", n);
    auto r = g.run(
        {"--chooser", "/opt/orvell/boot-chooser", "--chooser-asset", "/opt/orvell/chooser.pgm", "--read-window", "0"});
    // The seam's exec failed: stock, with the node handed over open.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(norm(r.err),
              "boot-glass: " + g.input +
                  "/event1 after # ms, 4 slots, 2 with a tracking id (read window "
                  "0 ms); asking on the glass\n"
                  "boot-glass: /opt/orvell/boot-chooser would not start, so this boot is stock, which is what a "
                  "finger held on the glass has always meant\n");
    ASSERT_EQ(g.exec_argv.size(), 5u);
    EXPECT_EQ(g.exec_argv[0], "/opt/orvell/boot-chooser");
    EXPECT_EQ(g.exec_argv[1], g.input + "/event1");
    EXPECT_EQ(g.exec_argv[2], "2");  // contacts, not slots
    EXPECT_EQ(g.exec_argv[3], "/opt/orvell/chooser.pgm");
    EXPECT_GE(std::atoi(g.exec_argv[4].c_str()), 3);
    // Read inside the fake exec. A descriptor still marked close-on-exec would show FD_CLOEXEC
    // here, and a real chooser would find it closed.
    EXPECT_EQ(g.exec_fd_flags, 0);  // open, and no longer close-on-exec
    EXPECT_EQ(g.exec_fd_node, "event1");
    EXPECT_EQ(fcntl(std::atoi(g.exec_argv[4].c_str()), F_GETFD), -1);  // closed once the exec failed
}

// The program on the umockdev testbeds: the touch node answered from the
// recorded ioctls, events replayed into it.
TEST(BootGlass, ProgramOnTheTestbeds) {
    if (!orvell_testing::have("umockdev-run")) GTEST_SKIP() << "umockdev is not installed";
    orvell_testing::TempDir dir;
    // Runs the real program under the testbed's run script. What stands before the "--" is for the
    // script, with the optional recording to replay into the touch node; what follows is the
    // program and its arguments.
    auto on = [&](const std::string& device, const std::string& play, std::vector<std::string> args) {
        std::vector<std::string> argv = {std::string(ORVELL_TESTDATA) + "/devices/run", device};
        if (!play.empty()) argv.insert(argv.end(), {"--play", "touch=" + play});
        argv.push_back("--");
        argv.push_back(tool_test::bin("boot-glass"));
        argv.insert(argv.end(), args.begin(), args.end());
        return tool_test::run(argv, dir.path);
    };
    // Builds the part of the line after the time. The tests compare the beginning and the end
    // separately, so the time itself need not be known.
    auto line = [](const std::string& slots_held, const std::string& window, const std::string& verdict) {
        return ", 32 slots, " + slots_held + " with a tracking id (read window " + window + " ms); " + verdict + "\n";
    };
    auto clear = on("remarkable2", "", {"--read-window", "200"});
    EXPECT_EQ(clear.status, 1) << clear.err;
    EXPECT_TRUE(clear.err.starts_with("boot-glass: /dev/input/event2 after ")) << clear.err;
    EXPECT_TRUE(clear.err.ends_with(line("0", "200", "the glass is clear, so Orvell may start"))) << clear.err;

    auto tapped = on("remarkable2", "tap-b", {});
    EXPECT_EQ(tapped.status, 0) << tapped.err;
    EXPECT_TRUE(tapped.err.ends_with(line("1", "1000", "a finger is on the glass, so stock"))) << tapped.err;

    // Replayed during the window, a lift leaves the glass clear, as it does in the FIFO test.
    auto lifted = on("remarkable2", "lift-b", {"--read-window", "400"});
    EXPECT_EQ(lifted.status, 1) << lifted.err;

    auto held = on("remarkable2-held", "", {});
    EXPECT_EQ(held.status, 0) << held.err;
    EXPECT_TRUE(held.err.ends_with(line("1", "1000", "a finger is on the glass, so stock"))) << held.err;

    // The chooser becomes this process: its status is the answer, and it
    // finds the node open on the descriptor it was given.
    const std::string asset = (dir.path / "chooser.pgm").string();
    auto asked = on("remarkable2-held", "", {"--chooser", BOOT_GLASS_CHOOSER_PROBE, "--chooser-asset", asset});
    // The status 3 is the probe's own; the other tests see only 0, 1 and 2 from boot-glass.
    EXPECT_EQ(asked.status, 3) << asked.err;
    EXPECT_NE(asked.err.find(line("1", "1000", "asking on the glass")), std::string::npos) << asked.err;
    EXPECT_TRUE(std::regex_search(
        asked.err, std::regex("chooser-probe: /dev/input/event2 1 " + asset + " ([0-9]+): descriptor open\n")))
        << asked.err;

    for (const char* board : {"remarkable1", "paper-pure", "unsupported-board"}) {
        auto refused = on(board, "", {"--node-wait", "0"});
        // With a node wait of 0 a supported board without a node would still log a line, so the
        // empty output shows that these boards are refused by model.
        EXPECT_EQ(refused.status, 2) << board;
        EXPECT_EQ(refused.err, "") << board;
    }
}

}  // namespace
