// libarchive, opened when an update is unpacked (see library.hpp).
#include <archive.h>
#include <archive_entry.h>

#include "lazy/library.hpp"

#ifndef TAVIO_SONAME_ARCHIVE
#error "TAVIO_SONAME_ARCHIVE must be set by the build"
#endif

// Fixes the soname for this library, so an entry below gives only return type, name, parameters
// and arguments. The last two keep their own parentheses: these hold the inner commas within one
// macro argument and later become the function's signature and its call.
#define FWD(ret, name, params, args) TAVIO_LAZY_FORWARD(TAVIO_SONAME_ARCHIVE, ret, name, params, args)

extern "C" {

// The return type and parameters must match the declaration in archive.h, since the looked-up
// address is cast to the type declared there.
FWD(struct archive*, archive_read_new, (void), ())
FWD(int, archive_read_free, (struct archive * a), (a))
FWD(int, archive_read_support_filter_gzip, (struct archive * a), (a))
FWD(int, archive_read_support_format_tar, (struct archive * a), (a))
FWD(int, archive_read_open_memory, (struct archive * a, const void* buf, size_t size), (a, buf, size))
FWD(int, archive_read_next_header, (struct archive * a, struct archive_entry** e), (a, e))
FWD(int, archive_read_data_block, (struct archive * a, const void** buf, size_t* size, la_int64_t* offset),
    (a, buf, size, offset))
FWD(const char*, archive_error_string, (struct archive * a), (a))
FWD(const char*, archive_entry_pathname, (struct archive_entry * e), (e))
FWD(const char*, archive_entry_hardlink, (struct archive_entry * e), (e))
FWD(const char*, archive_entry_symlink, (struct archive_entry * e), (e))
FWD(__LA_MODE_T, archive_entry_filetype, (struct archive_entry * e), (e))
FWD(la_int64_t, archive_entry_size, (struct archive_entry * e), (e))

}  // extern "C"
