// HTTPS GET through libcurl, one easy handle per request and per redirect.
//
// Redirects are followed here rather than by libcurl: every hop is checked
// (https only, no user information) and gets a handle of its own, so an extra
// certificate authority given for one origin applies to that origin's hops only,
// never to a host a redirect leads to.
#include "platform/linux/https/curl_https.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

namespace mewrix::platform::linuxnet {

namespace {

using Clock = std::chrono::steady_clock;

struct Hop {
  CURL* handle = nullptr;
  const HttpsSink* sink = nullptr;
  std::uint64_t max_body = 0;
  std::uint64_t received = 0;
  bool got_header = false;
  bool skipped = false;  // a reply that is not 2xx: its body is not wanted
  bool too_large = false;
  bool stopped = false;
};

std::size_t on_header(char*, std::size_t size, std::size_t n, void* user) {
  static_cast<Hop*>(user)->got_header = true;
  return size * n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  auto* hop = static_cast<Hop*>(user);
  std::size_t len = size * n;
  long status = 0;
  curl_easy_getinfo(hop->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    // Redirects and failures are decided by their status and headers alone.
    hop->skipped = true;
    return 0;
  }
  if (hop->received + len > hop->max_body) {
    hop->too_large = true;
    return 0;
  }
  hop->received += len;
  if (!(*hop->sink)(std::string_view(data, len))) {
    hop->stopped = true;
    return 0;
  }
  return len;
}

// "https://host:port" of an https address, lower-cased; empty when the address
// is not https, has user information or does not parse.
std::string https_origin(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return {};
  std::string out;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    char* user = nullptr;
    bool has_user = curl_url_get(u, CURLUPART_USER, &user, 0) == CURLUE_OK;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && !has_user &&
        std::string(scheme) == "https" && host[0] != '\0') {
      out = std::string("https://") + host + ":" + port;
      std::transform(out.begin(), out.end(), out.begin(),
                     [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_free(user);
  }
  curl_url_cleanup(u);
  return out;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

class CurlHttps final : public Https {
 public:
  std::optional<HttpsFailure> get(const HttpsRequest& request, const HttpsSink& sink) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(request.total_timeout_ms);
    std::string trusted = request.trust ? https_origin(request.trust->origin) : std::string();
    std::string url = request.url;
    for (int redirects = 0;; ++redirects) {
      std::string origin = https_origin(url);
      if (origin.empty()) return HttpsFailure{HttpsStep::Setup, CURLE_UNSUPPORTED_PROTOCOL};
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return HttpsFailure{HttpsStep::Receive, CURLE_OPERATION_TIMEDOUT};
      const std::string* ca = !trusted.empty() && origin == trusted ? &request.trust->ca_file : nullptr;
      std::string next;
      auto outcome = hop(request, url, ca, left, sink, next);
      if (outcome || next.empty()) return outcome;
      // A redirect: only to another https address, and not forever. A refused
      // target ends the request with the redirect's own status.
      if (redirects >= kMaxRedirects) return HttpsFailure{HttpsStep::Receive, CURLE_TOO_MANY_REDIRECTS};
      url = next;
    }
  }

 private:
  // One request. On a redirect to an acceptable address, none and `next` is set.
  static std::optional<HttpsFailure> hop(const HttpsRequest& request, const std::string& url,
                                         const std::string* ca_file, long long time_left_ms, const HttpsSink& sink,
                                         std::string& next) {
    CURL* h = curl_easy_init();
    if (!h) return HttpsFailure{HttpsStep::Setup, CURLE_FAILED_INIT};
    Hop st;
    st.handle = h;
    st.sink = &sink;
    st.max_body = request.max_body;
    curl_slist* headers = nullptr;
    for (const auto& line : request.headers) headers = curl_slist_append(headers, line.c_str());

    long receive_s = std::max<long>(1, static_cast<long>((request.receive_timeout_ms + 999) / 1000));
    CURLcode set = CURLE_OK;
    auto opt = [&](CURLoption o, auto v) {
      if (set == CURLE_OK) set = curl_easy_setopt(h, o, v);
    };
    opt(CURLOPT_URL, url.c_str());
    opt(CURLOPT_PROTOCOLS_STR, "https");
    opt(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    opt(CURLOPT_FOLLOWLOCATION, 0L);
    opt(CURLOPT_NOSIGNAL, 1L);
    opt(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    opt(CURLOPT_SSL_VERIFYPEER, 1L);
    opt(CURLOPT_SSL_VERIFYHOST, 2L);
    if (ca_file) opt(CURLOPT_CAINFO, ca_file->c_str());
    opt(CURLOPT_USERAGENT, request.user_agent.c_str());
    if (headers) opt(CURLOPT_HTTPHEADER, headers);
    opt(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kHttpsConnectTimeoutMs));
    opt(CURLOPT_TIMEOUT_MS, static_cast<long>(time_left_ms));
    opt(CURLOPT_LOW_SPEED_LIMIT, 1L);
    opt(CURLOPT_LOW_SPEED_TIME, receive_s);
    opt(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
    opt(CURLOPT_BUFFERSIZE, 32768L);
    opt(CURLOPT_HEADERFUNCTION, &on_header);
    opt(CURLOPT_HEADERDATA, &st);
    opt(CURLOPT_WRITEFUNCTION, &on_body);
    opt(CURLOPT_WRITEDATA, &st);

    std::optional<HttpsFailure> out;
    if (set != CURLE_OK) {
      out = HttpsFailure{HttpsStep::Setup, set};
    } else {
      CURLcode rc = curl_easy_perform(h);
      long status = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
      curl_off_t pretransfer = 0;
      curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
      if (st.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
        out = HttpsFailure{HttpsStep::TooLarge, CURLE_FILESIZE_EXCEEDED};
      } else if (st.stopped) {
        out = HttpsFailure{HttpsStep::Stopped, CURLE_WRITE_ERROR};
      } else if (rc == CURLE_OK || st.skipped) {
        char* location = nullptr;
        if (is_redirect(status) && curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location &&
            !https_origin(location).empty())
          next = location;
        else if (status < 200 || status > 299) out = HttpsFailure{HttpsStep::Status, status};
      } else if (st.got_header) {
        out = HttpsFailure{HttpsStep::Read, rc};
      } else if (pretransfer > 0 && (rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_RECV_ERROR ||
                                     rc == CURLE_GOT_NOTHING || rc == CURLE_PARTIAL_FILE)) {
        out = HttpsFailure{HttpsStep::Receive, rc};
      } else {
        out = HttpsFailure{HttpsStep::Send, rc};
      }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    return out;
  }
};

}  // namespace

std::unique_ptr<Https> make_curl_https() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return std::make_unique<CurlHttps>();
}

}  // namespace mewrix::platform::linuxnet
