/*
 * Hands control to main_entry and returns its status as the process's own.
 */
#include "app/app.h"

int main() { return velmar_notes::main_entry(); }
