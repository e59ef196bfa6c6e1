/*
 * Starts the program with default RunOptions; main_entry()'s status becomes the exit status.
 */
#include "lib/run.h"

int main() { return velmar_dozuvurez::main_entry({}); }
