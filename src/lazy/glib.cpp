// GLib's logging functions that src/base/log_glib.cpp calls, resolved in the GLib already in the process
// (see library.hpp): log_glib.cpp calls them only once GLib has been loaded, by libsecret or by the
// window module.
#include <glib.h>

#include "lazy/library.hpp"

#ifndef TAVIO_SONAME_GLIB
#error "TAVIO_SONAME_GLIB must be set by the build"
#endif

#define FWD(ret, name, params, args) TAVIO_LAZY_FORWARD(TAVIO_SONAME_GLIB, ret, name, params, args)

extern "C" {

FWD(void, g_log_set_writer_func, (GLogWriterFunc func, gpointer user_data, GDestroyNotify user_data_free),
    (func, user_data, user_data_free))
FWD(GLogWriterOutput, g_log_writer_default,
    (GLogLevelFlags log_level, const GLogField* fields, gsize n_fields, gpointer user_data),
    (log_level, fields, n_fields, user_data))
FWD(gboolean, g_log_writer_default_would_drop, (GLogLevelFlags log_level, const char* log_domain),
    (log_level, log_domain))

}  // extern "C"
