#pragma once
// The HTTPS backend on Linux: libcurl with OpenSSL. Kept apart from the desktop
// backend so that programs without a display (tests, probes) can use it.
#include <memory>

#include "platform/https.h"

namespace mewrix::platform::linuxnet {

// Initialises libcurl once for the process (call before other threads start when
// possible) and returns a backend that makes one easy handle per request.
std::unique_ptr<Https> make_curl_https();

}  // namespace mewrix::platform::linuxnet
