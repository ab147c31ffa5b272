#pragma once
// The updater's requests: its address rule, the small documents it reads and the
// texts of every failure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/https.h"
#include "util/result.h"

namespace mewrix::updater {

struct UpdateUrl {
  std::string host;
  std::uint16_t port = 443;
  std::string path;  // from the first "/", query included; "/" when there is none
};

// Splits an update address. Only "https://" addresses are accepted (a plain-http
// address would let anyone on the way change what is installed), and none with
// user information, so what is checked here is what the request reaches.
Result<UpdateUrl> parse_update_url(std::string_view address);

inline constexpr std::uint64_t kMaxDocumentBytes = 2'097'152;

// The failure text of a request step ("服务器返回 HTTP 404", …).
std::string https_failure_text(const platform::HttpsFailure& f);

struct DocumentRequest {
  std::string url;
  std::string accept;  // the Accept header line, e.g. "Accept: application/json"
  std::string user_agent;
  std::int64_t receive_timeout_ms = 8'000;
  std::optional<platform::HttpsTrust> trust;
};

// Fetches one small document: 2xx only, at most 2 MiB, decoded as UTF-8 with bad
// sequences replaced, white space trimmed, not empty.
Result<std::string> fetch_document(platform::Https& https, const DocumentRequest& request);

// The user agent: "Mewrix/<version>".
std::string user_agent_for(std::string_view version);

// "<system message> (os error <code>)", the form of every file and process error.
std::string os_error_text(int error);

}  // namespace mewrix::updater
