// velmar-2048: the 2048 tiles game, a child app of the session.
#include "app/app.h"

int main() { return velmar_2048::main_entry(); }
