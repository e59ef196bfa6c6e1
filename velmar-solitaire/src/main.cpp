/*
 * Runs the app with empty options and returns its exit status.
 */
#include "app/app.h"

int main() { return velmar_solitaire::main_entry({}); }
