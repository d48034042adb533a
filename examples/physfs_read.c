/* Mounts a DAT archive in PhysicsFS and writes one of its entries, named as
 * PhysicsFS shows it ("0.bmp", or the bare index "0"), to standard output.
 *
 *     physfs_read JOGO.DAT 0.bmp > logo.bmp */
#include <physfs.h>
#include <stdio.h>

#include "vorlen_dat_physfs.h"

int main(int argc, char** argv) {
    PHYSFS_File* file = NULL;
    char buffer[4096];
    PHYSFS_sint64 got = 0;
    if (argc != 3) {
        fprintf(stderr, "usage: %s ARCHIVE ENTRY\n", argv[0]);
        return 2;
    }
    if (!PHYSFS_init(argv[0]) || !vorlen_dat_physfs_register() || !PHYSFS_mount(argv[1], "/", 1) ||
        !(file = PHYSFS_openRead(argv[2]))) {
        fprintf(stderr, "%s: %s\n", argv[2], PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()));
        PHYSFS_deinit();
        return 1;
    }
    while ((got = PHYSFS_readBytes(file, buffer, sizeof buffer)) > 0) fwrite(buffer, 1, (size_t)got, stdout);
    PHYSFS_close(file);
    PHYSFS_deinit();
    return got < 0;
}
