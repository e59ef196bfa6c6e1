// slate-session: the reMarkable session (see entry.h).
#include "entry.h"

int main(int argc, char** argv) { return velmar_launcher::slate_session::main(argc, argv); }
