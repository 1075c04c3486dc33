#pragma once

#include <QString>
#include <curl/curl.h>

// The few libcurl functions the program calls, taken from the library the first time a file is
// fetched. Linked in, libcurl and what it pulls in (TLS, Kerberos, LDAP) start with every run —
// some 6 MB of memory and their start-up — although most commands never use the network.
struct CurlCalls
{
    CURL *(*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL *, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL *) = nullptr;
    CURLcode (*easyGetinfo)(CURL *, CURLINFO, ...) = nullptr;
    void (*easyCleanup)(CURL *) = nullptr;
    const char *(*easyStrerror)(CURLcode) = nullptr;
    curl_slist *(*slistAppend)(curl_slist *, const char *) = nullptr;
    void (*slistFreeAll)(curl_slist *) = nullptr;

    // The library opened and set up once (any thread); nullptr when it cannot be, with the
    // reason in Polish in `why`.
    static const CurlCalls *get(QString *why);
};
