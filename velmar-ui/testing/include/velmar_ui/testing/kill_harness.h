// The apps' kill tests: a saved file survives a kill at any point of a save.
// A child that plays and saves as its app's loop does is killed by strace
// at each write, fsync and rename in turn, and with SIGKILL at random
// moments; after every kill the file reads whole as one of the texts the
// child could have left, and passes the app's own checks (it loads, nothing
// was set aside). Each app gives its case as one Save.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmar_ui::e2e::kill {

namespace fs = std::filesystem;

// Whether strace can inject a kill here (a container may refuse ptrace).
bool strace_works();

struct Save {
    // The file's name in the scratch folder ("game.save").
    std::string name;
    // What the file may hold after a kill, in order: before the child's
    // first save, then after each save that changed it.
    std::vector<std::string> texts;
    // The child and its arguments for the save at the path; the first is
    // the program.
    std::function<std::vector<std::string>(const fs::path& save)> child;
    // Puts the first state at the path (default: the first text).
    std::function<void(const fs::path& save)> seed = {};
    // The app's own checks of the file after a kill (it loads, nothing was
    // set aside); `where` names the kill.
    std::function<void(const fs::path& save, const std::string& where)> check = {};
    // The calls of one kind a run may make before the child is no longer
    // killed (a guard: the child ends by itself long before).
    int most_calls = 200;
};

// For each of write, fsync and rename: the child killed at its first such
// call, then at its second, and so on until it ends by itself. Each kill
// leaves one of the texts, the child's own end the last of them, and the
// kills, falling at different saves, leave more than two different texts.
void at_every_call(const Save& save);

struct RandomKills {
    int rounds = 20;
    unsigned seed = 20261218;
    // The kill comes this long after the child starts, chosen evenly.
    std::chrono::microseconds from{0}, to{40000};
    // The child's whole run is first measured once untouched, and `to`
    // stretched to 5/4 of it when that is longer (a slow or instrumented
    // build).
    bool measure = false;
    // The kills must leave more than this many different texts (0: no
    // check). When the rounds leave too few (a slow machine), further rounds
    // come with the window doubled, up to six times.
    std::size_t more_than = 0;
};

// The child killed with SIGKILL at random moments of its run; each kill
// leaves one of the texts and passes the app's checks.
void at_random_moments(const Save& save, const RandomKills& how);

}  // namespace velmar_ui::e2e::kill
