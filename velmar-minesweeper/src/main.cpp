/*
 * Runs main_entry with default options and returns its status.
 */
#include "app/app.h"

int main() { return velmar_minesweeper::main_entry(); }
