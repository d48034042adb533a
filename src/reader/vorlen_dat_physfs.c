/* DAT archives in PhysicsFS, on vorlen_dat_open_io(). zlib licence, see
 * vorlen_dat.h.
 *
 * Every byte, the table's at the mount and every open file's after it, is
 * read through the one PHYSFS_Io the archive was mounted with. A duplicate
 * of it would not do: PhysicsFS's native io duplicates by opening its path
 * again, which names another file once the archive has been saved (written
 * beside and renamed over), and nothing in its io tells the two apart. So
 * the open files share the mount's io and take turns on it under the
 * archive's lock, each keeping its own position and seeking there before
 * each read. */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200809L /* pthread's mutexes under -std=c99 */
#endif

#include "vorlen_dat_physfs.h"

#include <physfs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vorlen_dat.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
typedef CRITICAL_SECTION Lock;
static int lock_init(Lock* lock) {
    InitializeCriticalSection(lock);
    return 1;
}
static void lock_destroy(Lock* lock) {
    DeleteCriticalSection(lock);
}
static void lock_take(Lock* lock) {
    EnterCriticalSection(lock);
}
static void lock_give(Lock* lock) {
    LeaveCriticalSection(lock);
}
#else
#include <pthread.h>
typedef pthread_mutex_t Lock;
static int lock_init(Lock* lock) {
    return pthread_mutex_init(lock, NULL) == 0;
}
static void lock_destroy(Lock* lock) {
    pthread_mutex_destroy(lock);
}
static void lock_take(Lock* lock) {
    pthread_mutex_lock(lock);
}
static void lock_give(Lock* lock) {
    pthread_mutex_unlock(lock);
}
#endif

/* Lives while it is mounted or any file of it is open, whichever is longer. */
typedef struct {
    PHYSFS_Io* io; /* the io it was mounted with, the only one ever read */
    uint64_t size;
    vorlen_dat* dat;     /* NULL once unmounted */
    Lock lock;           /* over io's position and reads, and over users */
    unsigned long users; /* the mount and each open file */
} Archive;

typedef struct {
    PHYSFS_Io io; /* what PhysicsFS holds; opaque points at `file` below */
    struct {
        Archive* archive;
        uint64_t offset, size, position;
    } file;
} EntryIo;

static void archive_release(Archive* archive) {
    unsigned long left;
    lock_take(&archive->lock);
    left = --archive->users;
    lock_give(&archive->lock);
    if (left > 0) return;
    archive->io->destroy(archive->io);
    lock_destroy(&archive->lock);
    free(archive);
}

static const char* extension_for(unsigned type_code) {
    switch (type_code) {
        case VORLEN_DAT_TYPE_PCX:
            return "pcx";
        case VORLEN_DAT_TYPE_BMP:
            return "bmp";
        case VORLEN_DAT_TYPE_MID:
            return "mid";
        case VORLEN_DAT_TYPE_WAV:
            return "wav";
        default:
            return NULL;
    }
}

/* The entry that `name` names: its index, bare or with its own type's
 * extension; no leading zeros, no folders. */
static int find_entry(const Archive* archive, const char* name, vorlen_dat_entry* entry) {
    uint32_t value = 0;
    const char* p = name;
    const char* extension;
    if (*p < '0' || *p > '9' || (p[0] == '0' && p[1] >= '0' && p[1] <= '9')) return 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (uint32_t)(*p - '0');
        if (value >= vorlen_dat_count(archive->dat)) return 0;
    }
    if (vorlen_dat_entry_info(archive->dat, value, entry) != VORLEN_DAT_OK) return 0;
    extension = extension_for(entry->type_code);
    if (*p != '\0' && (*p != '.' || !extension || strcmp(p + 1, extension) != 0)) return 0;
    return 1;
}

static int archive_read_at(void* context, uint64_t offset, void* buffer, size_t length, size_t* got) {
    Archive* archive = (Archive*)context;
    PHYSFS_sint64 n = -1;
    *got = 0;
    /* Some of PhysicsFS's ios refuse a seek past the end; there is nothing there. */
    if (offset >= archive->size) return 0;
    lock_take(&archive->lock);
    if (archive->io->seek(archive->io, offset)) n = archive->io->read(archive->io, buffer, length);
    lock_give(&archive->lock);
    if (n < 0) return -1;
    *got = (size_t)n;
    return 0;
}

/* ---- one open entry ---- */

static PHYSFS_sint64 entry_read(PHYSFS_Io* io, void* buffer, PHYSFS_uint64 length) {
    EntryIo* self = (EntryIo*)io;
    Archive* archive = self->file.archive;
    const uint64_t left = self->file.size - self->file.position;
    PHYSFS_sint64 n = -1;
    if (length > left) length = left;
    if (length == 0) return 0;
    lock_take(&archive->lock);
    if (archive->io->seek(archive->io, self->file.offset + self->file.position))
        n = archive->io->read(archive->io, buffer, length);
    lock_give(&archive->lock);
    if (n > 0) self->file.position += (uint64_t)n;
    return n;
}

static PHYSFS_sint64 entry_write(PHYSFS_Io* io, const void* buffer, PHYSFS_uint64 length) {
    (void)io, (void)buffer, (void)length;
    PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);
    return -1;
}

static int entry_seek(PHYSFS_Io* io, PHYSFS_uint64 offset) {
    EntryIo* self = (EntryIo*)io;
    if (offset > self->file.size) {
        PHYSFS_setErrorCode(PHYSFS_ERR_PAST_EOF);
        return 0;
    }
    self->file.position = offset;
    return 1;
}

static PHYSFS_sint64 entry_tell(PHYSFS_Io* io) {
    return (PHYSFS_sint64)((EntryIo*)io)->file.position;
}

static PHYSFS_sint64 entry_length(PHYSFS_Io* io) {
    return (PHYSFS_sint64)((EntryIo*)io)->file.size;
}

static int entry_flush(PHYSFS_Io* io) {
    (void)io;
    return 1;
}

static void entry_destroy(PHYSFS_Io* io) {
    EntryIo* self = (EntryIo*)io;
    archive_release(self->file.archive);
    free(self);
}

static PHYSFS_Io* entry_duplicate(PHYSFS_Io* io);

/* An open file of the entry at `offset`. */
static PHYSFS_Io* open_entry(Archive* archive, uint64_t offset, uint64_t size) {
    EntryIo* self = (EntryIo*)malloc(sizeof *self);
    if (!self) {
        PHYSFS_setErrorCode(PHYSFS_ERR_OUT_OF_MEMORY);
        return NULL;
    }
    lock_take(&archive->lock);
    ++archive->users;
    lock_give(&archive->lock);
    self->file.archive = archive;
    self->file.offset = offset;
    self->file.size = size;
    self->file.position = 0;
    self->io.version = 0;
    self->io.opaque = &self->file;
    self->io.read = entry_read;
    self->io.write = entry_write;
    self->io.seek = entry_seek;
    self->io.tell = entry_tell;
    self->io.length = entry_length;
    self->io.duplicate = entry_duplicate;
    self->io.flush = entry_flush;
    self->io.destroy = entry_destroy;
    return &self->io;
}

/* Like PhysicsFS's own files, a duplicate starts at the beginning. */
static PHYSFS_Io* entry_duplicate(PHYSFS_Io* io) {
    const EntryIo* self = (const EntryIo*)io;
    return open_entry(self->file.archive, self->file.offset, self->file.size);
}

/* ---- the archive ---- */

static void* dat_open_archive(PHYSFS_Io* io, const char* name, int for_write, int* claimed) {
    char magic[VORLEN_DAT_MAGIC_SIZE];
    vorlen_dat_io reader;
    Archive* archive;
    PHYSFS_sint64 length;
    int result;
    (void)name;
    if (!io->seek(io, 0) || io->read(io, magic, sizeof magic) != (PHYSFS_sint64)sizeof magic ||
        memcmp(magic, VORLEN_DAT_MAGIC, sizeof magic) != 0) {
        PHYSFS_setErrorCode(PHYSFS_ERR_UNSUPPORTED);
        return NULL;
    }
    *claimed = 1;
    if (for_write) {
        PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);
        return NULL;
    }
    length = io->length(io);
    if (length < 0) return NULL;
    archive = (Archive*)malloc(sizeof *archive);
    if (!archive) {
        PHYSFS_setErrorCode(PHYSFS_ERR_OUT_OF_MEMORY);
        return NULL;
    }
    if (!lock_init(&archive->lock)) {
        free(archive);
        PHYSFS_setErrorCode(PHYSFS_ERR_OS_ERROR);
        return NULL;
    }
    archive->io = io;
    archive->size = (uint64_t)length;
    archive->users = 1;
    reader.context = archive;
    reader.size = archive->size;
    reader.read_at = archive_read_at;
    result = vorlen_dat_open_io(&reader, &archive->dat);
    if (result != VORLEN_DAT_OK) {
        lock_destroy(&archive->lock);
        free(archive);
        PHYSFS_setErrorCode(result == VORLEN_DAT_ERROR_NO_MEMORY ? PHYSFS_ERR_OUT_OF_MEMORY
                            : result == VORLEN_DAT_ERROR_IO      ? PHYSFS_ERR_IO
                                                                 : PHYSFS_ERR_CORRUPT);
        return NULL;
    }
    return archive;
}

static PHYSFS_EnumerateCallbackResult dat_enumerate(void* opaque, const char* dirname,
                                                    PHYSFS_EnumerateCallback callback, const char* origdir,
                                                    void* callbackdata) {
    const Archive* archive = (const Archive*)opaque;
    const uint32_t count = vorlen_dat_count(archive->dat);
    uint32_t k;
    if (*dirname != '\0') return PHYSFS_ENUM_OK; /* only the root holds anything */
    for (k = 0; k < count; ++k) {
        vorlen_dat_entry entry;
        const char* extension;
        char name[16];
        PHYSFS_EnumerateCallbackResult result;
        vorlen_dat_entry_info(archive->dat, k, &entry);
        extension = extension_for(entry.type_code);
        if (extension)
            sprintf(name, "%lu.%s", (unsigned long)k, extension);
        else
            sprintf(name, "%lu", (unsigned long)k);
        result = callback(callbackdata, origdir, name);
        if (result == PHYSFS_ENUM_ERROR) PHYSFS_setErrorCode(PHYSFS_ERR_APP_CALLBACK);
        if (result != PHYSFS_ENUM_OK) return result;
    }
    return PHYSFS_ENUM_OK;
}

static PHYSFS_Io* dat_open_read(void* opaque, const char* name) {
    Archive* archive = (Archive*)opaque;
    vorlen_dat_entry entry;
    if (!find_entry(archive, name, &entry)) {
        PHYSFS_setErrorCode(PHYSFS_ERR_NOT_FOUND);
        return NULL;
    }
    return open_entry(archive, entry.offset, entry.size);
}

static PHYSFS_Io* dat_open_write(void* opaque, const char* name) {
    (void)opaque, (void)name;
    PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);
    return NULL;
}

static int dat_change(void* opaque, const char* name) {
    (void)opaque, (void)name;
    PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);
    return 0;
}

static int dat_stat(void* opaque, const char* name, PHYSFS_Stat* stat) {
    const Archive* archive = (const Archive*)opaque;
    vorlen_dat_entry entry;
    stat->modtime = stat->createtime = stat->accesstime = -1;
    stat->readonly = 1;
    if (*name == '\0') {
        stat->filetype = PHYSFS_FILETYPE_DIRECTORY;
        stat->filesize = 0;
        return 1;
    }
    if (!find_entry(archive, name, &entry)) {
        PHYSFS_setErrorCode(PHYSFS_ERR_NOT_FOUND);
        return 0;
    }
    stat->filetype = PHYSFS_FILETYPE_REGULAR;
    stat->filesize = (PHYSFS_sint64)entry.size;
    return 1;
}

static void dat_close_archive(void* opaque) {
    Archive* archive = (Archive*)opaque;
    vorlen_dat_close(archive->dat);
    archive->dat = NULL;
    archive_release(archive);
}

static const PHYSFS_Archiver dat_archiver = {
    0,
    {"DAT", "DAT resource archive", "Vorlen Software", "https://vorlen.org/", 0},
    dat_open_archive,
    dat_enumerate,
    dat_open_read,
    dat_open_write,
    dat_open_write,
    dat_change,
    dat_change,
    dat_stat,
    dat_close_archive,
};

int vorlen_dat_physfs_register(void) {
    return PHYSFS_registerArchiver(&dat_archiver);
}
