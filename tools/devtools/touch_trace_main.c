#include "devtools.h"

int main(int argc, char** argv) { return touch_trace_run(argc, argv); }
