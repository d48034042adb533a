/* vorlen_dat.h: reads DAT resource archives, for games. C99.
 *
 * Copyright (C) 2026 Vorlen Software
 *
 * This software is provided 'as-is', without any express or implied
 * warranty.  In no event will the authors be held liable for any damages
 * arising from the use of this software.
 *
 * Permission is granted to anyone to use this software for any purpose,
 * including commercial applications, and to alter it and redistribute it
 * freely, subject to the following restrictions:
 *
 * 1. The origin of this software must not be misrepresented; you must not
 *    claim that you wrote the original software. If you use this software
 *    in a product, an acknowledgment in the product documentation would be
 *    appreciated but is not required.
 * 2. Altered source versions must be plainly marked as such, and must not be
 *    misrepresented as being the original software.
 * 3. This notice may not be removed or altered from any source distribution.
 *
 * ------------------------------------------------------------------------
 *
 * Use: link libvorlendat (pkg-config vorlen-dat), or drop this file into your
 * build and, in exactly one C file, include it first of all headers with
 *
 *     #define VORLEN_DAT_IMPLEMENTATION
 *     #include "vorlen_dat.h"
 *
 * "First" matters on POSIX systems: the implementation asks for pread() by
 * defining _POSIX_C_SOURCE, which only works before any system header.
 * Define VORLEN_DAT_USE_STDIO as well to read through stdio instead (the
 * choice where pread() is missing); reads of one archive from several
 * threads then need a lock of the caller's, or one vorlen_dat per thread.
 *
 * The archive:
 *
 *   offset      size   field
 *   0           10     magic "QuimbelDAT", no terminator
 *   10          2      reserved, ignored
 *   12          2      n, the entry count, unsigned little-endian
 *   14 + 5k     1      row k: type code (VORLEN_DAT_TYPE_*)
 *   15 + 5k     4      row k: offset of entry k's first byte, little-endian
 *   14 + 5n     ...    the entries' bytes, one after another
 *
 * Sizes are not stored: size(k) = offset(k+1) - offset(k), and the last entry
 * runs to the end of the file. An archive is refused when it ends inside its
 * header or table, when an offset is negative (as signed 32-bit), lower than
 * the one before it or past the end of the file, or when the file is larger
 * than 2,147,483,647 bytes. Entries have no names: the listing file the
 * editor writes beside the archive ("DADOS.inc" for "DADOS.DAT") names entry
 * k on line k, so a game names entries by index at compile time.
 *
 * The reader never maps the file (an archive rewritten in place would kill a
 * mapping program with SIGBUS); map it yourself and use
 * vorlen_dat_open_memory() if you want a mapping. Every read is at an
 * offset, with no position shared between calls, so one open archive may be
 * read from several threads at once. Nothing is allocated after the open.
 *
 * vorlen_dat_open() keeps the file it opened until the close. The editor
 * saves an archive by writing the new one beside it and renaming it over the
 * old, so a game that holds the archive open while it is saved goes on
 * reading the old archive, whole and matching the table it read at the open;
 * opened again, it reads the new one.
 */
#if defined(VORLEN_DAT_IMPLEMENTATION) && !defined(VORLEN_DAT_USE_STDIO) && !defined(_WIN32) && \
    !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif

#ifndef VORLEN_DAT_H
#define VORLEN_DAT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The layout's numbers, the one description of it that both this reader and
 * the editor build on. */
#define VORLEN_DAT_MAGIC "QuimbelDAT"
#define VORLEN_DAT_MAGIC_SIZE 10
#define VORLEN_DAT_COUNT_POSITION 12
#define VORLEN_DAT_FIXED_HEADER_SIZE 14
#define VORLEN_DAT_ROW_SIZE 5
#define VORLEN_DAT_MAX_ENTRIES 65535
#define VORLEN_DAT_MAX_ARCHIVE_SIZE 2147483647

/* Type codes; codes above 4 are read as they stand and mean "other". */
#define VORLEN_DAT_TYPE_OTHER 0
#define VORLEN_DAT_TYPE_PCX 1
#define VORLEN_DAT_TYPE_BMP 2
#define VORLEN_DAT_TYPE_MID 3
#define VORLEN_DAT_TYPE_WAV 4

/* Results; vorlen_dat_error() gives each one's text. */
#define VORLEN_DAT_OK 0
#define VORLEN_DAT_ERROR_ARGUMENT 1    /* a null pointer where one is needed */
#define VORLEN_DAT_ERROR_OPEN 2        /* the file could not be opened; errno says why */
#define VORLEN_DAT_ERROR_IO 3          /* a read failed */
#define VORLEN_DAT_ERROR_NOT_ARCHIVE 4 /* the first 10 bytes are not the magic */
#define VORLEN_DAT_ERROR_TRUNCATED 5   /* the file ends inside the header or the table */
#define VORLEN_DAT_ERROR_LAYOUT 6      /* the offsets descend or leave the file */
#define VORLEN_DAT_ERROR_TOO_LARGE 7   /* over 2,147,483,647 bytes */
#define VORLEN_DAT_ERROR_NO_MEMORY 8
#define VORLEN_DAT_ERROR_INDEX 9  /* no entry of that index */
#define VORLEN_DAT_ERROR_RANGE 10 /* a read starts past the entry's end */
#define VORLEN_DAT_ERROR_SHORT 11 /* the file ended inside the entry: changed since the open */

#ifndef VORLEN_DAT_API
#define VORLEN_DAT_API extern
#endif

typedef struct vorlen_dat vorlen_dat;

typedef struct {
    unsigned type_code; /* 0..255, see VORLEN_DAT_TYPE_* */
    uint64_t offset;    /* of the entry's first byte in the archive */
    uint64_t size;
} vorlen_dat_entry;

/* Reads for a virtual file system. read_at puts up to `length` bytes from
 * `offset` into `buffer`, sets *got, and returns 0; *got is 0 only at the end
 * of the data. It returns non-zero when the read failed. It is called from
 * whatever thread calls vorlen_dat_read(). */
typedef struct {
    void* context;
    uint64_t size;
    int (*read_at)(void* context, uint64_t offset, void* buffer, size_t length, size_t* got);
} vorlen_dat_io;

/* Each open returns 0 and sets *out, or returns an error code and leaves *out
 * NULL. The memory block, and the io's context, must live until the close. */
VORLEN_DAT_API int vorlen_dat_open(const char* path, vorlen_dat** out);
VORLEN_DAT_API int vorlen_dat_open_memory(const void* data, size_t size, vorlen_dat** out);
VORLEN_DAT_API int vorlen_dat_open_io(const vorlen_dat_io* io, vorlen_dat** out);
VORLEN_DAT_API void vorlen_dat_close(vorlen_dat* dat);

VORLEN_DAT_API uint32_t vorlen_dat_count(const vorlen_dat* dat);
/* The size of the whole archive. */
VORLEN_DAT_API uint64_t vorlen_dat_size(const vorlen_dat* dat);
VORLEN_DAT_API int vorlen_dat_entry_info(const vorlen_dat* dat, uint32_t index, vorlen_dat_entry* out);

/* Reads up to `length` bytes of entry `index`, from byte `from` of the entry
 * on. A read that runs past the entry's end stops there; *got (when got is
 * not NULL) says how many bytes were read. `from` past the end is an error;
 * `from` equal to the size reads nothing. */
VORLEN_DAT_API int vorlen_dat_read(const vorlen_dat* dat, uint32_t index, uint64_t from, void* buffer,
                                   size_t length, size_t* got);

/* English text of a result code. */
VORLEN_DAT_API const char* vorlen_dat_error(int code);
/* "---", "PCX", "BMP", "MID" or "WAV", as the editor shows the type. */
VORLEN_DAT_API const char* vorlen_dat_type_text(unsigned type_code);

#ifdef __cplusplus
}
#endif

#endif /* VORLEN_DAT_H */

/* ------------------------------------------------------------------------ */

#if defined(VORLEN_DAT_IMPLEMENTATION) && !defined(VORLEN_DAT_IMPLEMENTED)
#define VORLEN_DAT_IMPLEMENTED

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if !defined(VORLEN_DAT_USE_STDIO) && (defined(__unix__) || defined(__APPLE__))
#define VORLEN_DAT_PREAD 1
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

struct vorlen_dat {
    vorlen_dat_io io;           /* every byte after the open is read through it */
    const unsigned char* table; /* the rows, count * 5 bytes */
    uint32_t count;
    int fd;                      /* vorlen_dat_open() with pread, else -1 */
    FILE* file;                  /* vorlen_dat_open() through stdio */
    const unsigned char* memory; /* vorlen_dat_open_memory() */
};

static uint32_t vorlen_dat__u32(const unsigned char* bytes) {
    return (uint32_t)bytes[0] | ((uint32_t)bytes[1] << 8) | ((uint32_t)bytes[2] << 16) |
           ((uint32_t)bytes[3] << 24);
}

/* Reads until `length` bytes are in or the data ends. */
static int vorlen_dat__read_full(const vorlen_dat_io* io, uint64_t offset, void* buffer, size_t length,
                                 size_t* got) {
    size_t done = 0;
    while (done < length) {
        size_t n = 0;
        if (io->read_at(io->context, offset + done, (unsigned char*)buffer + done, length - done, &n) != 0)
            break;
        if (n > length - done) break; /* a callback that broke its word */
        if (n == 0) {
            *got = done;
            return VORLEN_DAT_OK;
        }
        done += n;
    }
    *got = done;
    return done == length ? VORLEN_DAT_OK : VORLEN_DAT_ERROR_IO;
}

static int vorlen_dat__memory_read(void* context, uint64_t offset, void* buffer, size_t length, size_t* got) {
    const vorlen_dat* dat = (const vorlen_dat*)context;
    size_t n = 0;
    if (offset < dat->io.size) {
        const uint64_t left = dat->io.size - offset;
        n = left < length ? (size_t)left : length;
        memcpy(buffer, dat->memory + offset, n);
    }
    *got = n;
    return 0;
}

static int vorlen_dat__file_read(void* context, uint64_t offset, void* buffer, size_t length, size_t* got) {
    const vorlen_dat* dat = (const vorlen_dat*)context;
    /* Offsets stay below 2^31 in a valid archive; larger ones only come from
     * the open's probe of a file it is about to refuse. */
    if (offset > VORLEN_DAT_MAX_ARCHIVE_SIZE) {
        *got = 0;
        return 0;
    }
    if (length > ((size_t)1 << 30)) length = (size_t)1 << 30;
#ifdef VORLEN_DAT_PREAD
    for (;;) {
        const ssize_t n = pread(dat->fd, buffer, length, (off_t)offset);
        if (n >= 0) {
            *got = (size_t)n;
            return 0;
        }
        if (errno != EINTR) return -1;
    }
#else
    if (fseek(dat->file, (long)offset, SEEK_SET) != 0) return -1;
    *got = fread(buffer, 1, length, dat->file);
    return ferror(dat->file) ? -1 : 0;
#endif
}

static int vorlen_dat__check_layout(const unsigned char* table, uint32_t count, uint64_t size) {
    int64_t previous = -1;
    uint32_t k;
    if (size > VORLEN_DAT_MAX_ARCHIVE_SIZE) return VORLEN_DAT_ERROR_TOO_LARGE;
    for (k = 0; k < count; ++k) {
        const uint32_t offset = vorlen_dat__u32(table + (size_t)k * VORLEN_DAT_ROW_SIZE + 1);
        if (offset > VORLEN_DAT_MAX_ARCHIVE_SIZE || (int64_t)offset < previous)
            return VORLEN_DAT_ERROR_LAYOUT;
        previous = (int64_t)offset;
    }
    return previous <= (int64_t)size ? VORLEN_DAT_OK : VORLEN_DAT_ERROR_LAYOUT;
}

/* Reads the header through `probe` (a vorlen_dat on the caller's stack) and
 * makes the open archive: one allocation, the table's bytes behind it, none
 * for a memory block that holds the table already. */
static int vorlen_dat__finish_open(const vorlen_dat* probe, int context_is_self, vorlen_dat** out) {
    unsigned char fixed[VORLEN_DAT_FIXED_HEADER_SIZE];
    size_t got = 0, table_size;
    uint32_t count;
    vorlen_dat* dat;
    int result = vorlen_dat__read_full(&probe->io, 0, fixed, sizeof fixed, &got);
    if (result != VORLEN_DAT_OK) return result;
    if (got < VORLEN_DAT_MAGIC_SIZE) return VORLEN_DAT_ERROR_TRUNCATED;
    if (memcmp(fixed, VORLEN_DAT_MAGIC, VORLEN_DAT_MAGIC_SIZE) != 0) return VORLEN_DAT_ERROR_NOT_ARCHIVE;
    if (got < VORLEN_DAT_FIXED_HEADER_SIZE) return VORLEN_DAT_ERROR_TRUNCATED;

    count =
        (uint32_t)fixed[VORLEN_DAT_COUNT_POSITION] | ((uint32_t)fixed[VORLEN_DAT_COUNT_POSITION + 1] << 8);
    table_size = (size_t)count * VORLEN_DAT_ROW_SIZE;
    if (probe->memory && probe->io.size - VORLEN_DAT_FIXED_HEADER_SIZE < table_size)
        return VORLEN_DAT_ERROR_TRUNCATED;
    dat = (vorlen_dat*)malloc(sizeof *dat + (probe->memory ? 0 : table_size));
    if (!dat) return VORLEN_DAT_ERROR_NO_MEMORY;
    *dat = *probe;
    if (context_is_self) dat->io.context = dat;
    if (probe->memory) {
        dat->table = probe->memory + VORLEN_DAT_FIXED_HEADER_SIZE;
    } else {
        unsigned char* table = (unsigned char*)(dat + 1);
        dat->table = table;
        result = vorlen_dat__read_full(&dat->io, VORLEN_DAT_FIXED_HEADER_SIZE, table, table_size, &got);
        if (result == VORLEN_DAT_OK && got < table_size) result = VORLEN_DAT_ERROR_TRUNCATED;
    }
    if (result == VORLEN_DAT_OK) result = vorlen_dat__check_layout(dat->table, count, dat->io.size);
    if (result != VORLEN_DAT_OK) {
        free(dat);
        return result;
    }
    dat->count = count;
    *out = dat;
    return VORLEN_DAT_OK;
}

static void vorlen_dat__blank(vorlen_dat* probe) {
    memset(probe, 0, sizeof *probe);
    probe->fd = -1;
}

VORLEN_DAT_API int vorlen_dat_open(const char* path, vorlen_dat** out) {
    vorlen_dat probe;
    int result;
    if (!out) return VORLEN_DAT_ERROR_ARGUMENT;
    *out = NULL;
    if (!path) return VORLEN_DAT_ERROR_ARGUMENT;
    vorlen_dat__blank(&probe);
    probe.io.context = &probe;
    probe.io.read_at = vorlen_dat__file_read;
#ifdef VORLEN_DAT_PREAD
    {
        struct stat st;
        do probe.fd = open(path, O_RDONLY | O_CLOEXEC);
        while (probe.fd < 0 && errno == EINTR);
        if (probe.fd < 0) return VORLEN_DAT_ERROR_OPEN;
        if (fstat(probe.fd, &st) != 0) {
            close(probe.fd);
            return VORLEN_DAT_ERROR_IO;
        }
        probe.io.size = (uint64_t)st.st_size;
        result = vorlen_dat__finish_open(&probe, 1, out);
        if (result != VORLEN_DAT_OK) close(probe.fd);
    }
#else
    {
        long size;
        probe.file = fopen(path, "rb");
        if (!probe.file) return VORLEN_DAT_ERROR_OPEN;
        /* Unbuffered, like pread: every read sees the file as it is now, and
         * large reads go straight into the caller's buffer. */
        setvbuf(probe.file, NULL, _IONBF, 0);
        if (fseek(probe.file, 0, SEEK_END) != 0 || (size = ftell(probe.file)) < 0) {
            fclose(probe.file);
            return VORLEN_DAT_ERROR_IO;
        }
        probe.io.size = (uint64_t)size;
        result = vorlen_dat__finish_open(&probe, 1, out);
        if (result != VORLEN_DAT_OK) fclose(probe.file);
    }
#endif
    return result;
}

VORLEN_DAT_API int vorlen_dat_open_memory(const void* data, size_t size, vorlen_dat** out) {
    vorlen_dat probe;
    if (!out) return VORLEN_DAT_ERROR_ARGUMENT;
    *out = NULL;
    if (!data && size > 0) return VORLEN_DAT_ERROR_ARGUMENT;
    vorlen_dat__blank(&probe);
    /* A block with nothing in it still needs an address to read from. */
    probe.memory = data ? (const unsigned char*)data : (const unsigned char*)"";
    probe.io.context = &probe;
    probe.io.size = size;
    probe.io.read_at = vorlen_dat__memory_read;
    return vorlen_dat__finish_open(&probe, 1, out);
}

VORLEN_DAT_API int vorlen_dat_open_io(const vorlen_dat_io* io, vorlen_dat** out) {
    vorlen_dat probe;
    if (!out) return VORLEN_DAT_ERROR_ARGUMENT;
    *out = NULL;
    if (!io || !io->read_at) return VORLEN_DAT_ERROR_ARGUMENT;
    vorlen_dat__blank(&probe);
    probe.io = *io;
    return vorlen_dat__finish_open(&probe, 0, out);
}

VORLEN_DAT_API void vorlen_dat_close(vorlen_dat* dat) {
    if (!dat) return;
#ifdef VORLEN_DAT_PREAD
    if (dat->fd >= 0) close(dat->fd);
#endif
    if (dat->file) fclose(dat->file);
    free(dat);
}

VORLEN_DAT_API uint32_t vorlen_dat_count(const vorlen_dat* dat) {
    return dat ? dat->count : 0;
}

VORLEN_DAT_API uint64_t vorlen_dat_size(const vorlen_dat* dat) {
    return dat ? dat->io.size : 0;
}

VORLEN_DAT_API int vorlen_dat_entry_info(const vorlen_dat* dat, uint32_t index, vorlen_dat_entry* out) {
    const unsigned char* row;
    uint64_t end;
    if (!dat || !out) return VORLEN_DAT_ERROR_ARGUMENT;
    if (index >= dat->count) return VORLEN_DAT_ERROR_INDEX;
    row = dat->table + (size_t)index * VORLEN_DAT_ROW_SIZE;
    end = index + 1 < dat->count ? vorlen_dat__u32(row + VORLEN_DAT_ROW_SIZE + 1) : dat->io.size;
    out->type_code = row[0];
    out->offset = vorlen_dat__u32(row + 1);
    out->size = end - out->offset;
    return VORLEN_DAT_OK;
}

VORLEN_DAT_API int vorlen_dat_read(const vorlen_dat* dat, uint32_t index, uint64_t from, void* buffer,
                                   size_t length, size_t* got) {
    vorlen_dat_entry entry;
    uint64_t left;
    size_t want, have = 0;
    int result;
    if (got) *got = 0;
    if (!buffer && length > 0) return VORLEN_DAT_ERROR_ARGUMENT;
    result = vorlen_dat_entry_info(dat, index, &entry);
    if (result != VORLEN_DAT_OK) return result;
    if (from > entry.size) return VORLEN_DAT_ERROR_RANGE;
    left = entry.size - from;
    want = left < length ? (size_t)left : length;
    if (want == 0) return VORLEN_DAT_OK;
    result = vorlen_dat__read_full(&dat->io, entry.offset + from, buffer, want, &have);
    if (got) *got = have;
    if (result == VORLEN_DAT_OK && have < want) result = VORLEN_DAT_ERROR_SHORT;
    return result;
}

VORLEN_DAT_API const char* vorlen_dat_error(int code) {
    switch (code) {
        case VORLEN_DAT_OK:
            return "No error.";
        case VORLEN_DAT_ERROR_ARGUMENT:
            return "A needed argument is missing.";
        case VORLEN_DAT_ERROR_OPEN:
            return "The file could not be opened.";
        case VORLEN_DAT_ERROR_IO:
            return "The archive could not be read.";
        case VORLEN_DAT_ERROR_NOT_ARCHIVE:
            return "Not a DAT archive.";
        case VORLEN_DAT_ERROR_TRUNCATED:
            return "The file ends inside the archive's header or table.";
        case VORLEN_DAT_ERROR_LAYOUT:
            return "The archive's table has an offset out of order or outside the file.";
        case VORLEN_DAT_ERROR_TOO_LARGE:
            return "The archive is larger than 2,147,483,647 bytes.";
        case VORLEN_DAT_ERROR_NO_MEMORY:
            return "Out of memory.";
        case VORLEN_DAT_ERROR_INDEX:
            return "The archive has no entry of that index.";
        case VORLEN_DAT_ERROR_RANGE:
            return "The read starts past the end of the entry.";
        case VORLEN_DAT_ERROR_SHORT:
            return "The archive ends inside the entry; it has changed since it was opened.";
        default:
            return "Unknown error.";
    }
}

VORLEN_DAT_API const char* vorlen_dat_type_text(unsigned type_code) {
    static const char* const texts[] = {"---", "PCX", "BMP", "MID", "WAV"};
    return type_code < 5 ? texts[type_code] : texts[0];
}

#endif /* VORLEN_DAT_IMPLEMENTATION */
