#include "updater/fetch.h"

#include <cstring>

#include "util/utf8.h"

namespace mewrix::updater {

namespace {

// A body of a small document may take this long in all, besides connecting.
constexpr std::int64_t kDocumentTransferMs = 60'000;

std::optional<std::uint16_t> port_of(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  unsigned long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned long>(c - '0');
    if (v > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(v);
}

std::string lossy_utf8(std::string_view s) {
  if (utf8::is_valid(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) utf8::append(out, utf8::next(s, i));
  return out;
}

}  // namespace

Result<UpdateUrl> parse_update_url(std::string_view address) {
  constexpr std::string_view kHttps = "https://";
  if (address.substr(0, kHttps.size()) != kHttps) return make_error("不支持的更新地址协议: " + std::string(address));
  std::string_view rest = address.substr(kHttps.size());
  auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  UpdateUrl u;
  u.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (authority.empty()) return make_error("更新地址缺少主机名");
  if (authority.find('@') != std::string_view::npos) return make_error("不支持的更新地址: " + std::string(address));
  u.host = std::string(authority);
  if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    if (auto port = port_of(authority.substr(colon + 1))) {
      u.port = *port;
      u.host = std::string(authority.substr(0, colon));
    }
  }
  if (u.host.empty()) return make_error("更新地址缺少主机名");
  return u;
}

std::string https_failure_text(const platform::HttpsFailure& f) {
  std::string code = std::to_string(f.code);
  switch (f.step) {
    case platform::HttpsStep::Setup:
      return "初始化 WinHTTP 会话失败 (错误码 " + code + ")";
    case platform::HttpsStep::Send:
      return "连接 GitHub 检查更新失败，请检查网络或代理 (错误码 " + code + ")";
    case platform::HttpsStep::Receive:
      return "等待 GitHub 响应失败，请检查网络或代理 (错误码 " + code + ")";
    case platform::HttpsStep::Status:
      return "服务器返回 HTTP " + code;
    case platform::HttpsStep::Read:
      return "读取响应内容失败 (错误码 " + code + ")";
    case platform::HttpsStep::TooLarge:
      return "更新接口响应过大";
    case platform::HttpsStep::Stopped:
      return "读取响应内容失败 (错误码 " + code + ")";
  }
  return "读取响应内容失败 (错误码 " + code + ")";
}

Result<std::string> fetch_document(platform::Https& https, const DocumentRequest& request) {
  if (auto u = parse_update_url(request.url); !u) return make_error(u.error());
  platform::HttpsRequest req;
  req.url = request.url;
  if (!request.accept.empty()) req.headers.push_back(request.accept);
  req.user_agent = request.user_agent;
  req.receive_timeout_ms = request.receive_timeout_ms;
  req.total_timeout_ms = platform::kHttpsConnectTimeoutMs + kDocumentTransferMs + request.receive_timeout_ms;
  req.max_body = kMaxDocumentBytes;
  req.trust = request.trust;
  std::string body;
  body.reserve(8192);
  auto failed = https.get(req, [&body](std::string_view chunk) {
    body.append(chunk);
    return true;
  });
  if (failed) return make_error(https_failure_text(*failed));
  std::string text = utf8::trim_copy(lossy_utf8(body));
  if (text.empty()) return make_error("更新接口返回空响应");
  return text;
}

std::string user_agent_for(std::string_view version) { return "Mewrix/" + std::string(version); }

std::string os_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

}  // namespace mewrix::updater
