/* velmar_whole_file_write PATH TEXT: one whole_file_write of TEXT to PATH;
 * the tests run it under strace to fail its calls. */
#include <stdio.h>
#include <string.h>

#include "whole_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: velmar_whole_file_write PATH TEXT\n");
        return 2;
    }
    int err = whole_file_write(argv[1], argv[2], strlen(argv[2]), 0644, NULL);
    if (err) {
        fprintf(stderr, "%s\n", strerror(err));
        return 1;
    }
    return 0;
}
