// velmar-fiveletters: the five-letter word game, a child program of the
// session or the Kobo launcher. No arguments.
#include "app/app.h"

int main() { return velmar_fiveletters::main_entry(); }
