// velmar-calculator: the calculator app, a child program of the session or
// the Kobo launcher. No arguments.
#include "lib/run.h"

int main() { return velmar_calculator::run({}); }
