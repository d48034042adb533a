/* vorlen_dat_physfs.h: DAT archives in PhysicsFS 3.0. zlib licence, see
 * vorlen_dat.h.
 *
 * After PHYSFS_init(), call vorlen_dat_physfs_register() once; PHYSFS_mount()
 * then takes a DAT archive by its magic, whatever its file name. Its entries
 * are read-only files at its root, named by index and type: "0.bmp",
 * "1.mid", "2.wav", "3.pcx", and the bare index ("4") for an entry of no
 * known type. The bare index opens any entry, whatever its type.
 *
 * PhysicsFS asks the archivers of a file's extension first, then all in the
 * order they were registered, its built-in ones first. This archiver's
 * extension is "DAT". A file of another name whose bytes a built-in archiver
 * also takes (a DAT whose last entry is a ZIP file is a ZIP to the ZIP
 * archiver) is mounted by that one: mount such a file under a name that ends
 * in ".dat" (PHYSFS_mountHandle(), PHYSFS_mountIo(), PHYSFS_mountMemory()),
 * or deregister the built-in archiver.
 *
 * A mounted archive is read only through the io it was mounted with (for
 * PHYSFS_mount(), the file PhysicsFS opened then); its files never open the
 * archive's path again. The editor saves an archive by writing the new one
 * beside it and renaming it over the old, so a game that has the archive
 * mounted while it is saved goes on reading the archive it mounted, files
 * opened before the save and after it alike, until it unmounts it; mounted
 * again, it reads the new one.
 *
 * As with any PhysicsFS file, one file must not be used by two threads at
 * once. Different files of one archive may be read in different threads at
 * once: they take turns on the archive's io under a lock of the archive's
 * own, each at its own position. */
#ifndef VORLEN_DAT_PHYSFS_H
#define VORLEN_DAT_PHYSFS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero on success; zero with PhysicsFS's error code set otherwise (also
 * when it is registered already). */
int vorlen_dat_physfs_register(void);

#ifdef __cplusplus
}
#endif

#endif /* VORLEN_DAT_PHYSFS_H */
