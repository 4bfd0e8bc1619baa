// libcurl, opened on the first request (see library.hpp).
#include <cstdarg>

#include <curl/curl.h>

#include "lazy/library.hpp"

#ifndef TAVIO_SONAME_CURL
#error "TAVIO_SONAME_CURL must be set by the build"
#endif

// Serves the functions with a fixed parameter list. A variadic one cannot be forwarded this way,
// because C++ has no means of passing on an unread "...", so curl_easy_setopt is written out
// below.
#define FWD(ret, name, params, args) TAVIO_LAZY_FORWARD(TAVIO_SONAME_CURL, ret, name, params, args)

extern "C" {

FWD(CURLcode, curl_global_init, (long flags), (flags))
FWD(CURL*, curl_easy_init, (void), ())
FWD(CURLcode, curl_easy_perform, (CURL * h), (h))
FWD(void, curl_easy_cleanup, (CURL * h), (h))
FWD(const char*, curl_easy_strerror, (CURLcode code), (code))
FWD(void, curl_free, (void* p), (p))
FWD(struct curl_slist*, curl_slist_append, (struct curl_slist * list, const char* data), (list, data))
FWD(void, curl_slist_free_all, (struct curl_slist * list), (list))
FWD(CURLU*, curl_url, (void), ())
FWD(void, curl_url_cleanup, (CURLU * h), (h))
FWD(CURLUcode, curl_url_get, (CURLU * h, CURLUPart what, char** part, unsigned int flags), (h, what, part, flags))
FWD(CURLUcode, curl_url_set, (CURLU * h, CURLUPart what, const char* part, unsigned int flags), (h, what, part, flags))

// The option's number says the type of its one value, as libcurl itself reads it.
CURLcode(curl_easy_setopt)(CURL* h, CURLoption option, ...) {
    // The pointer keeps the variadic type from curl.h, so the value read below goes out again as a
    // variadic argument of the same type.
    auto fn = TAVIO_LAZY_FN(TAVIO_SONAME_CURL, curl_easy_setopt);
    va_list ap;
    va_start(ap, option);
    CURLcode rc;
    // The limits rise, so a branch relies on the earlier ones having failed. CURLOPT_URL, 10002,
    // is not below 10000 but is below 20000, so its value is read as a pointer. Reading a type
    // other than the one the caller passed is undefined.
    if (option < CURLOPTTYPE_OBJECTPOINT) rc = fn(h, option, va_arg(ap, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT) rc = fn(h, option, va_arg(ap, void*));
    else if (option < CURLOPTTYPE_OFF_T) rc = fn(h, option, va_arg(ap, void (*)()));
    else if (option < CURLOPTTYPE_BLOB) rc = fn(h, option, va_arg(ap, curl_off_t));
    else rc = fn(h, option, va_arg(ap, void*));
    // Must run before the function returns, which is why the branches store their result in rc.
    va_end(ap);
    return rc;
}

}  // extern "C"
