#define _GNU_SOURCE
/* velmar-powerd: the daemon, and the client other programs use to talk
 * to it. */
#include "powerd.h"

int main(int argc, char** argv) { return powerd_main(argc, argv); }
