#include "validate/curl_calls.h"

#include <dlfcn.h>

namespace {

struct Opened
{
    CurlCalls calls;
    QString failure; // empty when the calls are there
};

template <typename F> bool take(void *library, const char *name, F &into)
{
    into = reinterpret_cast<F>(dlsym(library, name));
    return into != nullptr;
}

Opened open()
{
    Opened o;
    // the library's name in the version of its interface the headers describe (libcurl4)
    void *library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *reason = dlerror();
        o.failure = QStringLiteral("nie można otworzyć biblioteki libcurl (%1)")
                        .arg(QString::fromLocal8Bit(reason ? reason : "libcurl.so.4"));
        return o;
    }
    CURLcode (*globalInit)(long) = nullptr;
    CurlCalls &c = o.calls;
    const bool all =
        take(library, "curl_global_init", globalInit) && take(library, "curl_easy_init", c.easyInit) &&
        take(library, "curl_easy_setopt", c.easySetopt) && take(library, "curl_easy_perform", c.easyPerform) &&
        take(library, "curl_easy_getinfo", c.easyGetinfo) && take(library, "curl_easy_cleanup", c.easyCleanup) &&
        take(library, "curl_easy_strerror", c.easyStrerror) && take(library, "curl_slist_append", c.slistAppend) &&
        take(library, "curl_slist_free_all", c.slistFreeAll);
    if (!all) {
        o.failure = QStringLiteral("biblioteka libcurl nie ma potrzebnych funkcji");
        return o;
    }
    // once, before any handle, as libcurl asks; the library stays open for the rest of the run
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        o.failure = QStringLiteral("biblioteka libcurl nie uruchomiła się");
    return o;
}

} // namespace

const CurlCalls *CurlCalls::get(QString *why)
{
    static const Opened opened = open(); // a static's first use: once, even from two threads
    if (!opened.failure.isEmpty()) {
        if (why)
            *why = opened.failure;
        return nullptr;
    }
    return &opened.calls;
}
