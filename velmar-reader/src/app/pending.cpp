// Modes whose engine calls are not in this build yet.
#include "app/app.h"
#include "say.h"

namespace velmar_reader::app {

namespace {
int pending(const char* mode)
{
    say(std::string(mode) + " is not in this build yet.");
    return 1;
}
}  // namespace

int export_notes_cli(const Args&) { return pending("--export-notes"); }

}  // namespace velmar_reader::app
