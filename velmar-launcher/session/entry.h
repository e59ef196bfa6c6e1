// slate-session's entry: "--shot" asks the running session's display owner
// for a picture of the panel; anything else runs the session, whose ending
// becomes the exit status. Status 70 tells the service that the panel drive
// itself failed, so that the stock system comes back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvell_platform/error.h"
#include "velmar_ui/panel/display.h"
#include "velmar_ui/panel/display_server.h"

namespace velmar_launcher::slate_session {

inline constexpr int kPanelFailed = 70;

// What a mode says and how the process ends.
struct Ending {
    std::vector<std::string> out;
    std::vector<std::string> err;
    int status = 0;
};

// Only the first argument counts, and only when it is exactly "--shot".
bool wants_shot(int argc, const char* const* argv);

// The screenshot mode's report of the owner's reply (or of the error that
// kept one from coming). The picture itself is the owner's to write.
Ending shot_ending(const orvell_platform::Result<velmar_ui::display::Reply>& reply,
                   const std::filesystem::path& shot_path = velmar_ui::display::kShotPath);

// How a run that returned `ran` ends; a recorded panel fault outranks every
// other outcome.
Ending session_ending(const orvell_platform::Status& ran, bool panel_fault);

// Writes an ending's lines and gives its status.
int finish(const Ending& ending);

// The process's entry; a session's run ends the process.
int main(int argc, char** argv);

}  // namespace velmar_launcher::slate_session
