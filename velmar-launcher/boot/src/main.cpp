/*
 * Hands the process arguments to boot_chooser::main and returns its status.
 */
#include "entry.h"

int main(int argc, char** argv) { return boot_chooser::main(argc, argv); }
