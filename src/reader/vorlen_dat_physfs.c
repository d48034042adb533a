/* DAT archives in PhysicsFS, on vorlen_dat_open_io(). zlib licence, see
 * vorlen_dat.h.
 *
 * The archive's own PHYSFS_Io reads the table when it is mounted; every open
 * file gets a duplicate of it, so files read side by side never move each
 * other's position. */
#include "vorlen_dat_physfs.h"

#include <physfs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vorlen_dat.h"

typedef struct {
    PHYSFS_Io* io;
    uint64_t size;
    vorlen_dat* dat;
} Archive;

typedef struct {
    PHYSFS_Io io; /* what PhysicsFS holds; opaque points at `file` below */
    struct {
        PHYSFS_Io* archive; /* this file's own duplicate of the archive's io */
        uint64_t offset, size, position;
    } file;
} EntryIo;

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
    PHYSFS_sint64 n;
    *got = 0;
    /* Some of PhysicsFS's ios refuse a seek past the end; there is nothing there. */
    if (offset >= archive->size) return 0;
    if (!archive->io->seek(archive->io, offset)) return -1;
    n = archive->io->read(archive->io, buffer, length);
    if (n < 0) return -1;
    *got = (size_t)n;
    return 0;
}

/* ---- one open entry ---- */

static PHYSFS_sint64 entry_read(PHYSFS_Io* io, void* buffer, PHYSFS_uint64 length) {
    EntryIo* self = (EntryIo*)io;
    const uint64_t left = self->file.size - self->file.position;
    PHYSFS_sint64 n;
    if (length > left) length = left;
    if (length == 0) return 0;
    if (!self->file.archive->seek(self->file.archive, self->file.offset + self->file.position)) return -1;
    n = self->file.archive->read(self->file.archive, buffer, length);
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
    self->file.archive->destroy(self->file.archive);
    free(self);
}

static PHYSFS_Io* entry_duplicate(PHYSFS_Io* io);

/* An open file of the entry at `offset`, reading through its own duplicate of
 * `archive_io`. */
static PHYSFS_Io* open_entry(PHYSFS_Io* archive_io, uint64_t offset, uint64_t size) {
    EntryIo* self = (EntryIo*)malloc(sizeof *self);
    if (!self) {
        PHYSFS_setErrorCode(PHYSFS_ERR_OUT_OF_MEMORY);
        return NULL;
    }
    self->file.archive = archive_io->duplicate(archive_io);
    if (!self->file.archive) {
        free(self);
        return NULL;
    }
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
    archive->io = io;
    archive->size = (uint64_t)length;
    reader.context = archive;
    reader.size = archive->size;
    reader.read_at = archive_read_at;
    result = vorlen_dat_open_io(&reader, &archive->dat);
    if (result != VORLEN_DAT_OK) {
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
    const Archive* archive = (const Archive*)opaque;
    vorlen_dat_entry entry;
    if (!find_entry(archive, name, &entry)) {
        PHYSFS_setErrorCode(PHYSFS_ERR_NOT_FOUND);
        return NULL;
    }
    return open_entry(archive->io, entry.offset, entry.size);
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
    archive->io->destroy(archive->io);
    free(archive);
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
