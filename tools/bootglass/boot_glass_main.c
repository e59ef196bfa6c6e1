/*
 * Hands the command line and the real system calls to the check and exits with its verdict.
 */
#include "boot_glass.h"

int main(int argc, char** argv) { return boot_glass_run(argc, argv, &boot_glass_real_seam); }
