// velmar-pomodoro: the focus timer, a child program of the session or the
// Kobo launcher. No arguments.
#include "app/app.h"

int main() { return velmar_pomodoro::main_entry(); }
