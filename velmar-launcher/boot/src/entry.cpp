/*
 * Takes the boot question from command line to exit status: it parses the arguments, installs the
 * stop handler, identifies the board, loads the picture, writes the optional dump and hands over
 * to chooser::run. Everything it reports goes to standard error through say; the messages of the
 * run are held until the question has ended and are followed by one summary line. The picture is
 * checked before the run starts, so an unusable one ends in status 0 with the panel still
 * untouched.
 */
#include "entry.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "asset.h"
#include "chooser.h"
#include "orvell_platform/files.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/way_out.h"
#include "say.h"

namespace boot_chooser {

using chooser::Clock;

void say(std::string_view text) {
    std::string line = "boot-chooser: ";
    line.append(text);
    line.push_back('\n');
    std::size_t done = 0;
    // A write may take only part of the line or be interrupted by a signal, so the loop resumes at
    // the first unwritten byte. On any other failure the rest of the line is dropped.
    while (done < line.size()) {
        const ssize_t n = ::write(2, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

namespace {

void usage() {
    static const char text[] =
        "usage: boot-chooser NODE SLOTS ASSET [FD] [--dump PATH]\n"
        "boot-glass execs this with the node it opened, the slot count it read, the path of chooser.pgm and its own "
        "open descriptor on the node\n";
    (void)!::write(2, text, sizeof text - 1);
}

// A decimal 32-bit integer with an optional sign.
std::optional<int> int32_of(const std::string& s) {
    std::size_t i = 0;
    bool negative = false;
    // The sign is consumed here, so an empty string and a lone "+" both reach the next test with
    // nothing left and are refused.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
        // Testing after each digit keeps v far from overflowing 64 bits however long the string
        // is. One past INT32_MAX is let through for the sake of "-2147483648"; the same digits
        // without the minus are refused by the range test below.
        if (v > std::int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
    return static_cast<int>(v);
}

void on_stop(int) {
    // From here every wait of the way out is cut to fit the stop.
    orvell_platform_linux::way_out::begin();
    chooser::request_stop();
}

void install_stop_handler() {
    // The pipe is prepared before the handlers go in, because the handler uses it. If that fails
    // the handlers are still installed.
    if (!chooser::prepare_stop_wake())
        say("the stop's wake pipe would not open: " + orvell_platform::os_error_text(errno) +
            "; a stop is seen when the question's wait ends");
    // The zeroed flags leave SA_RESTART off, so a blocking read interrupted by the stop returns
    // EINTR instead of resuming.
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    // The handler wakes the loop's wait through the stop's pipe, whichever
    // thread it runs on.
    for (int sig : {SIGTERM, SIGINT}) {
        if (::sigaction(sig, &sa, nullptr) != 0) {
            say("the stop handler would not install: " + orvell_platform::os_error_text(errno));
            return;
        }
    }
}

}  // namespace

std::optional<Arguments> parse_arguments(const std::vector<std::string>& args) {
    Arguments a;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The argument after --dump is taken as the path whatever it looks like, so "--dump
        // --d.pgm" is valid. If the option is repeated, the last path wins.
        if (args[i] == "--dump") {
            if (i + 1 >= args.size()) return std::nullopt;
            a.dump = args[++i];
        } else if (args[i].starts_with("--")) {
            return std::nullopt;
        } else {
            // Only a double dash marks an option: "-3" lands here and is refused later as a
            // descriptor.
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 3 && positional.size() != 4) return std::nullopt;
    a.node = positional[0];
    a.slots = positional[1];
    a.asset = positional[2];
    if (positional.size() == 4) {
        a.fd = int32_of(positional[3]);
        // Descriptors 0 to 2 are the standard streams, so 3 is the lowest one accepted.
        if (!a.fd || *a.fd < 3) return std::nullopt;
    }
    return a;
}

int main(int argc, char** argv) {
    auto args = parse_arguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!args) {
        usage();
        return 2;
    }
    install_stop_handler();
    const auto* profile = orvell_platform::current();
    if (!profile) {
        say("this board is not one this chooser knows, so stock");
        return 2;
    }
    const auto start = Clock::now();
    // The 20 seconds also cover reading the picture and writing the dump, not just the wait for a
    // finger.
    const auto deadline = start + std::chrono::seconds(20);
    const auto geometry =
        chooser::Geometry::for_panel(profile->panel_width, profile->panel_height, orvell_platform::touch_mirror_x(),
                                     orvell_platform::touch_mirror_y());

    auto picture = read_asset(args->asset, geometry.width, geometry.height);
    if (!picture) {
        say(picture.error().text() +
            ", so no question is drawn and this boot is stock. The build host is where a payload without it should "
            "have been refused.");
        return 0;
    }
    // A dump that fails is only reported; the question is still asked.
    if (args->dump) {
        if (auto w = orvell_platform::files::write_whole(*args->dump, picture->pgm()); w)
            say("the composed frame is at " + *args->dump);
        else
            say(*args->dump + " was not written: " + w.error().text());
    }

    chooser::Report report;
    const auto out = chooser::run(deadline, geometry, args->asset, args->node, args->fd, report);
    for (const auto& m : out.messages) say(m);
    // own_descriptor counts only once the node has been opened, so node_opened is tested first.
    const char* opened = !report.node_opened     ? "never opened"
                         : report.own_descriptor ? "the probe's own descriptor"
                                                 : "opened by path";
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // The program tests match this line by regular expression, so a change of wording has to be
    // made there too. The slot count is printed as the text it arrived as.
    say("node " + args->node + " (" + opened + ", " + std::to_string(report.thrown_away) +
        " record(s) from before the frame thrown away, probe read " + args->slots +
        " slot(s) held), mirrors x=" + (geometry.mirror_x ? "true" : "false") +
        " y=" + (geometry.mirror_y ? "true" : "false") + ", tiles split " + std::to_string(geometry.split) + " band " +
        std::to_string(geometry.band) + ", " + std::to_string(report.whole_contacts) + " whole contact(s), " +
        std::to_string(report.unstarted_lifts) + " unstarted lift(s), ended: " + chooser::word(out.reason) +
        ", answered " + (out.answer == chooser::Answer::Orvell ? "Orvell" : "reMarkable") + " after " +
        std::to_string(elapsed) + " ms");
    // Only an answer of Orvell gives 3. A run cut short by a stop, a read error or the deadline
    // reports the stock answer and gives 0.
    return out.answer == chooser::Answer::Orvell ? 3 : 0;
}

}  // namespace boot_chooser
