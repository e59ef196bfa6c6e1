// velmar-calculator: the calculator app, a child program of the session or
// the Kobo launcher. No arguments.
#include "app/app.h"

int main() { return velmar_calculator::main_entry(); }
