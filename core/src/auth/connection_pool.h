#pragma once
#include <curl/curl.h>

namespace nv::auth {

// Runs a configured easy handle to its end and returns curl's result; blocks the
// caller meanwhile. Every transfer of the process goes through one multi handle
// driven by one thread, so connections, TLS sessions, name look-ups and the
// parsed trust store are kept between requests instead of being made again for
// each. (One thread rather than a connection cache shared between the blocking
// workers: libcurl 7.88's shared connection cache is not safe across threads.)
// The handle's callbacks run on the pool's thread; the handle must not be
// touched by anyone else until this returns.
CURLcode perform_pooled(CURL* handle);

}  // namespace nv::auth
