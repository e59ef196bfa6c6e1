/*
 * Hands the whole run to main_entry, whose result becomes the exit status.
 */
#include "lib/run.h"

int main() { return velmar_stats::main_entry(); }
