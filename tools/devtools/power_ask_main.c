#include "devtools.h"

#ifndef POWER_ASK_DEV_ROOT
#define POWER_ASK_DEV_ROOT "/home/root/orvell"
#endif

int main(int argc, char** argv) {
    return power_ask_run(argc, argv, "/proc/device-tree/model", "/run/orvell-power-client-XXXXXX", POWER_ASK_DEV_ROOT);
}
