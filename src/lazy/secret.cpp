// libsecret with GLib, GObject and GIO, opened when a credential is first read or written (see
// library.hpp). The GLib functions are found through libsecret's handle: dlsym searches its
// dependencies too. Opening it brings GLib into the process, whose messages then reach the log.
#include <libsecret/secret.h>

#include "lazy/library.hpp"
#include "base/log.hpp"

#ifndef TAVIO_SONAME_SECRET
#error "TAVIO_SONAME_SECRET must be set by the build"
#endif

namespace {

// The one way the forwarders below reach the library, so that opening it and announcing GLib
// happen together, whichever function is called first. The handle is not closed here, and the
// addresses the forwarders keep depend on it staying open.
void* secret_library() {
    // A local static is initialised once even when several threads arrive together; the others
    // wait until the lambda has returned.
    static void* const handle = [] {
        void* h = tavio::lazy::open(TAVIO_SONAME_SECRET);
        // Runs after the open has succeeded and before a forwarder here has its address. Nothing
        // it calls may use one of those forwarders: that would enter the initialisation of handle
        // again on the same thread, which is undefined.
        tavio::log::glib_opened();
        return h;
    }();
    return handle;
}

}  // namespace

// Differs from TAVIO_LAZY_FORWARD in taking its handle from secret_library(), since calling open
// directly would skip glib_opened. Each function keeps its own address: the first g_hash_table_new
// may open the library and then looks up its symbol, a second call goes straight to the kept
// address, and a first g_str_hash after that needs only its own lookup. The soname passed to
// symbol serves the error text alone, so a missing GLib function is reported as missing from
// libsecret.
#define FWD(ret, name, params, args)                                                                     \
    ret(name) params {                                                                                   \
        static const auto fn =                                                                           \
            reinterpret_cast<decltype(&(name))>(tavio::lazy::symbol(secret_library(), TAVIO_SONAME_SECRET, #name)); \
        return fn args;                                                                                  \
    }

extern "C" {

// GLib
FWD(void, g_error_free, (GError * error), (error))
FWD(gboolean, g_error_matches, (const GError* error, GQuark domain, gint code), (error, domain, code))
FWD(GHashTable*, g_hash_table_new, (GHashFunc hash, GEqualFunc equal), (hash, equal))
FWD(gboolean, g_hash_table_insert, (GHashTable * table, gpointer key, gpointer value), (table, key, value))
FWD(void, g_hash_table_unref, (GHashTable * table), (table))
FWD(gboolean, g_str_equal, (gconstpointer a, gconstpointer b), (a, b))
FWD(guint, g_str_hash, (gconstpointer v), (v))

// GObject
FWD(gpointer, g_object_ref, (gpointer object), (object))
FWD(void, g_object_unref, (gpointer object), (object))
FWD(GTypeInstance*, g_type_check_instance_cast, (GTypeInstance * instance, GType type), (instance, type))

// GIO
FWD(GCancellable*, g_cancellable_new, (void), ())
FWD(void, g_cancellable_cancel, (GCancellable * c), (c))
FWD(GQuark, g_io_error_quark, (void), ())
FWD(GType, g_dbus_proxy_get_type, (void), ())
FWD(GDBusConnection*, g_dbus_proxy_get_connection, (GDBusProxy * proxy), (proxy))
FWD(void, g_dbus_connection_set_exit_on_close, (GDBusConnection * connection, gboolean exit_on_close),
    (connection, exit_on_close))

// libsecret
FWD(SecretService*, secret_service_get_sync, (SecretServiceFlags flags, GCancellable* c, GError** error),
    (flags, c, error))
FWD(SecretValue*, secret_service_lookup_sync,
    (SecretService * service, const SecretSchema* schema, GHashTable* attributes, GCancellable* c, GError** error),
    (service, schema, attributes, c, error))
FWD(gboolean, secret_service_store_sync,
    (SecretService * service, const SecretSchema* schema, GHashTable* attributes, const gchar* collection,
     const gchar* label, SecretValue* value, GCancellable* c, GError** error),
    (service, schema, attributes, collection, label, value, c, error))
FWD(gboolean, secret_service_clear_sync,
    (SecretService * service, const SecretSchema* schema, GHashTable* attributes, GCancellable* c, GError** error),
    (service, schema, attributes, c, error))
FWD(SecretValue*, secret_value_new, (const gchar* secret, gssize length, const gchar* content_type),
    (secret, length, content_type))
FWD(const gchar*, secret_value_get, (SecretValue * value, gsize* length), (value, length))
FWD(void, secret_value_unref, (gpointer value), (value))

}  // extern "C"
