/* The one process-wide record every module works on (see powerd.h), kept
 * apart so no module has to reach up into the daemon's entry for it. */
#define _GNU_SOURCE
#include "powerd.h"

struct powerd powerd;
