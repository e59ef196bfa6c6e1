#include "app/app.h"

int main(int argc, char** argv) { velmar_reader::main(argc, argv); }
