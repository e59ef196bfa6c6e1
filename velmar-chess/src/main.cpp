#include "lib/run.h"

int main() { return velmar_chess::run({}); }
