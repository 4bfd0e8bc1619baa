// Libraries the product binary opens on first use rather than at start: the HTTP client (libcurl
// and its chain of TLS, Kerberos, LDAP and SSH libraries), the Secret Service client (libsecret
// with GLib and GIO) and the archive reader (libarchive). None of them is needed to answer the
// first command, yet together they were most of the start-up's dynamic loading.
//
// Each src/lazy/*.cpp defines the library's functions that the backend calls, under their own
// names, as forwarders to the library opened on the first call; the product binary links these in
// place of the libraries, while tests and benchmarks link the libraries themselves. A library that
// cannot be opened stops the process with the loader's reason, as a missing one did at start.
#pragma once

namespace tavio::lazy {

// The library's handle, opened by its soname (the system's search, as at start) on the first call.
void* open(const char* soname);

// The address of `name` in the library; a missing symbol stops the process.
void* symbol(void* handle, const char* soname, const char* name);

}  // namespace tavio::lazy

// The library function `name`, resolved once. `name` in parentheses keeps a function-like macro of
// the same name from expanding.
#define TAVIO_LAZY_FN(soname, name)                                                                    \
    ([]() {                                                                                            \
        static const auto fn =                                                                         \
            reinterpret_cast<decltype(&(name))>(::tavio::lazy::symbol(::tavio::lazy::open(soname), soname, #name)); \
        return fn;                                                                                     \
    }())

// Defines `ret name params` forwarding `args` to the library's own function.
#define TAVIO_LAZY_FORWARD(soname, ret, name, params, args) \
    ret(name) params { return TAVIO_LAZY_FN(soname, name) args; }
