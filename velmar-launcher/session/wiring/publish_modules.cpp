// The publish functions of the module records that came after the window's
// first set; each has since moved into its feature's folder.
#include "wiring/publish.h"
