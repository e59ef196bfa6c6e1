#include "lib/run.h"

int main() { return velmar_solitaire::main_entry({}); }
