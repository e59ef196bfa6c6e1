// panel-bridge: shows the session's panel surface through the vendor's
// e-paper plug-in for Qt on the reMarkable 2 and the Paper Pure model.
//
// Exit status: 0 --check verified the plug-in, or the loop ended (QUIT, end
// of input, SIGTERM, SIGINT); 2 usage, an unknown board, an unverified
// plug-in, a bad surface, a failed set-up, the wrong screen or plug-in; 3
// the scene would not load; 4 the control channel failed or spoke nonsense;
// 5 the scene did not take a new image; 6 the ghost removal could not be
// asked for.
#include "entry.h"

int main(int argc, char** argv) { return panel_bridge::main(argc, argv); }
