/* Reads every entry of a DAT archive with the games' reader, as a game
 * loading all its resources would, into one 128 KiB buffer (cat's own size),
 * and prints how many bytes it read.
 *     reader_read_all ARCHIVE */
#include <stdio.h>

#include "vorlen_dat.h"

int main(int argc, char** argv) {
    static char buffer[128 * 1024];
    vorlen_dat* dat;
    unsigned long long total = 0;
    uint32_t k;
    int err;
    if (argc != 2) return 2;
    err = vorlen_dat_open(argv[1], &dat);
    if (err != VORLEN_DAT_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], vorlen_dat_error(err));
        return 1;
    }
    for (k = 0; k < vorlen_dat_count(dat) && err == VORLEN_DAT_OK; ++k) {
        uint64_t from = 0;
        size_t got = 1;
        while (got > 0 && err == VORLEN_DAT_OK) {
            err = vorlen_dat_read(dat, k, from, buffer, sizeof buffer, &got);
            from += got;
        }
        total += from;
    }
    vorlen_dat_close(dat);
    if (err != VORLEN_DAT_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], vorlen_dat_error(err));
        return 1;
    }
    printf("%llu\n", total);
    return 0;
}
