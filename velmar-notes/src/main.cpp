#include "lib/run.h"

int main() { return velmar_notes::main_entry(); }
