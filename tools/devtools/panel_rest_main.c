#include "devtools.h"

int main(int argc, char** argv) { return panel_rest_run(argc, argv, &devtool_real_seam); }
