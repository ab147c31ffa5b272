#pragma once
// Outgoing HTTPS requests of the updater: one GET at a time per call, the body
// handed over in chunks as it arrives.
//
// The rules every backend keeps: only `https` addresses, for the first request and
// for every redirect (at most kMaxRedirects; a redirect to anything else ends the
// request with its own 3xx status); TLS 1.2 or newer with the peer's certificate
// and host name verified against the system's trusted authorities; the proxy the
// environment names; a bound on resolving plus connecting, on every wait for data
// and on the whole transfer. There is no fallback to weaker settings: a rule the
// backend cannot set fails the request.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mewrix::platform {

inline constexpr int kMaxRedirects = 10;
inline constexpr std::int64_t kHttpsConnectTimeoutMs = 30'000;  // name resolution and connect together

// An extra certificate authority trusted for one origin only ("https://host:port",
// as the address spells it), never for any other host a request reaches.
struct HttpsTrust {
  std::string origin;
  std::string ca_file;
};

struct HttpsRequest {
  std::string url;
  std::vector<std::string> headers;  // whole lines without CR LF, e.g. "Accept: application/json"
  std::string user_agent;
  std::int64_t receive_timeout_ms = 30'000;  // longest wait for the next data
  std::int64_t total_timeout_ms = 120'000;   // the whole request, redirects included
  std::uint64_t max_body = 0;                // a longer body fails with TooLarge
  std::optional<HttpsTrust> trust;
};

// Where a request failed.
enum class HttpsStep {
  Setup,     // the request could not be prepared (code: the backend's error)
  Send,      // no answer: resolving, connecting, TLS, sending (code: the backend's error)
  Receive,   // connected, but no reply came (code: the backend's error)
  Status,    // the final reply's status was not 2xx (code: the status)
  Read,      // the body broke off (code: the backend's error)
  TooLarge,  // the body is longer than max_body
  Stopped,   // the sink asked to stop
};

struct HttpsFailure {
  HttpsStep step;
  long code = 0;
};

// Takes the next piece of the body of the final 2xx reply; false stops the request.
using HttpsSink = std::function<bool(std::string_view chunk)>;

class Https {
 public:
  virtual ~Https() = default;
  // Runs the request on the calling thread; none when the whole body was delivered.
  virtual std::optional<HttpsFailure> get(const HttpsRequest& request, const HttpsSink& sink) = 0;
};

}  // namespace mewrix::platform
