#include "lib/run.h"

int main() { return velmar_files::main_entry(); }
