#include "lib/run.h"

int main() { return velmar_minesweeper::main_entry(); }
