// velmar-blocks: the falling-blocks game, a child program of the session or
// the Kobo launcher. No arguments.
#include "app/app.h"

int main() { return velmar_blocks::main_entry(); }
