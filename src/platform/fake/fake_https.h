#pragma once
// Scripted HTTPS replies by address, with a log of every request. Bodies are
// handed to the sink in chunks and the body cap applies, as in the real backend.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/https.h"

namespace mewrix::fake {

struct FakeReply {
  long status = 200;
  std::string body;
  std::optional<platform::HttpsFailure> failure;  // fails instead of answering
  std::string redirect;                           // with a 3xx status: where to
};

class FakeHttps : public platform::Https {
 public:
  void reply(std::string url, FakeReply r) {
    std::lock_guard<std::mutex> g(mu_);
    replies_[std::move(url)] = std::move(r);
  }
  std::vector<platform::HttpsRequest> requests() const {
    std::lock_guard<std::mutex> g(mu_);
    return log_;
  }
  std::vector<std::string> urls() const {
    std::vector<std::string> out;
    for (const auto& r : requests()) out.push_back(r.url);
    return out;
  }
  std::size_t chunk_size = 32768;

  std::optional<platform::HttpsFailure> get(const platform::HttpsRequest& request,
                                            const platform::HttpsSink& sink) override {
    std::string url = request.url;
    for (int hops = 0;; ++hops) {
      FakeReply r;
      {
        std::lock_guard<std::mutex> g(mu_);
        platform::HttpsRequest logged = request;
        logged.url = url;
        log_.push_back(logged);
        auto it = replies_.find(url);
        if (it == replies_.end()) return platform::HttpsFailure{platform::HttpsStep::Send, 6};
        r = it->second;
      }
      if (r.failure) return r.failure;
      if (!r.redirect.empty()) {
        if (r.redirect.rfind("https://", 0) != 0) return platform::HttpsFailure{platform::HttpsStep::Status, r.status};
        if (hops >= platform::kMaxRedirects) return platform::HttpsFailure{platform::HttpsStep::Receive, 47};
        url = r.redirect;
        continue;
      }
      if (r.status < 200 || r.status > 299) return platform::HttpsFailure{platform::HttpsStep::Status, r.status};
      std::uint64_t sent = 0;
      for (std::size_t at = 0; at < r.body.size(); at += chunk_size) {
        std::string_view piece = std::string_view(r.body).substr(at, chunk_size);
        if (sent + piece.size() > request.max_body) return platform::HttpsFailure{platform::HttpsStep::TooLarge, 63};
        sent += piece.size();
        if (!sink(piece)) return platform::HttpsFailure{platform::HttpsStep::Stopped, 23};
      }
      return std::nullopt;
    }
  }

 private:
  mutable std::mutex mu_;
  std::map<std::string, FakeReply> replies_;
  std::vector<platform::HttpsRequest> log_;
};

}  // namespace mewrix::fake
