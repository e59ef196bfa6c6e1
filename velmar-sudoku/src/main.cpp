/*
 * Hands control to the app and makes its result the process's exit status.
 */
#include "app/app.h"

int main() { return velmar_sudoku::main_entry(); }
