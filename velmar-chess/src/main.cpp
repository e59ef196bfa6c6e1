// velmar-chess: the chess app against GNU Chess, a child program of the
// session or the Kobo launcher. No arguments.
#include "app/app.h"

int main() { return velmar_chess::main_entry(); }
