// velmar-files: the file manager, a child program of the session or the
// Kobo launcher. No arguments.
#include "app/app.h"

int main() { return velmar_files::main_entry(); }
