/*
 * Wraps dlopen and dlsym so that callers need no null check: a failure in either ends the process
 * through fatal_stop, which does not return.
 */
#include "lazy/library.hpp"

#include <dlfcn.h>

#include <string>

#include "lib.hpp"

namespace tavio::lazy {

void* open(const char* soname) {
    // Opening a library already open answers the same handle.
    void* h = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        // Read once and kept, because dlerror clears its message when read; it may also answer
        // null, which std::string must not be given.
        const char* why = ::dlerror();
        fatal_stop(std::string("failed to load ") + soname, std::string(why ? why : "unknown error"));
    }
    return h;
}

void* symbol(void* handle, const char* soname, const char* name) {
    void* p = ::dlsym(handle, name);
    if (!p) {
        const char* why = ::dlerror();
        fatal_stop(std::string("failed to find ") + name + " in " + soname, std::string(why ? why : "unknown error"));
    }
    return p;
}

}  // namespace tavio::lazy
