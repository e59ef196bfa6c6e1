/*
 * Runs the display probe on the real calls and exits with its result.
 */
#include "devtools.h"

int main(void) { return display_probe_run("", &devtool_real_seam); }
