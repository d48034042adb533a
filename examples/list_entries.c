/* Prints each entry of a DAT archive with its identifier from the listing
 * beside it, one line each: index, identifier, type, size.
 *
 *     list_entries JOGO.DAT
 *
 * The reader is used as a single header here; linking libvorlendat instead
 * needs only the #include. */
#define VORLEN_DAT_IMPLEMENTATION
#include "vorlen_dat.h"
/* The reader's implementation comes before every system header: it asks for
 * pread() there. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The listing's path: the archive's, cut after the last "." of its file name,
 * with "inc" appended ("JOGO.DAT" -> "JOGO.inc"; "JOGO" -> "JOGO.inc"). */
static char* listing_path(const char* archive) {
    const char* slash = strrchr(archive, '/');
    const char* dot = strrchr(archive, '.');
    char* path = (char*)malloc(strlen(archive) + sizeof ".inc");
    if (!path) return NULL;
    if (dot && (!slash || dot > slash)) {
        const size_t keep = (size_t)(dot - archive) + 1;
        memcpy(path, archive, keep);
        strcpy(path + keep, "inc");
    } else {
        strcpy(path, archive);
        strcat(path, ".inc");
    }
    return path;
}

/* The next identifier of the listing: a line ends at CR, with the LF after
 * it, and a Ctrl-Z ends the listing. Returns 0 when there is none. */
static int next_identifier(FILE* listing, char* line, size_t size) {
    size_t n = 0;
    int c = getc(listing);
    if (c == EOF || c == 0x1A) return 0;
    for (; c != EOF && c != '\r' && c != 0x1A; c = getc(listing))
        if (n + 1 < size) line[n++] = (char)c;
    if (c == '\r') {
        c = getc(listing);
        if (c != '\n' && c != EOF) ungetc(c, listing);
    } else if (c == 0x1A) {
        ungetc(c, listing);
    }
    line[n] = '\0';
    return 1;
}

int main(int argc, char** argv) {
    vorlen_dat* dat;
    char* path;
    FILE* listing;
    char identifier[256];
    uint32_t k;
    int err;
    if (argc != 2) {
        fprintf(stderr, "usage: %s ARCHIVE\n", argv[0]);
        return 2;
    }
    err = vorlen_dat_open(argv[1], &dat);
    if (err != VORLEN_DAT_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], vorlen_dat_error(err));
        return 1;
    }
    path = listing_path(argv[1]);
    listing = path ? fopen(path, "rb") : NULL;
    for (k = 0; k < vorlen_dat_count(dat); ++k) {
        vorlen_dat_entry entry;
        vorlen_dat_entry_info(dat, k, &entry);
        if (!listing || !next_identifier(listing, identifier, sizeof identifier)) strcpy(identifier, "?");
        printf("%lu %s %s %lu\n", (unsigned long)k, identifier, vorlen_dat_type_text(entry.type_code),
               (unsigned long)entry.size);
    }
    if (listing) fclose(listing);
    free(path);
    vorlen_dat_close(dat);
    return 0;
}
