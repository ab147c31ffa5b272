#include "platform/shell_open.h"

namespace mewrix::platform {

namespace {

bool has_prefix(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

bool is_port_text(std::string_view s) {
  if (s.empty() || s.size() > 5 || s.front() == '0') return false;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + unsigned(c - '0');
  }
  return v >= 1 && v <= 65535;
}

bool is_openable_address(std::string_view address) {
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7F) return false;
  if (has_prefix(address, "https://")) {
    std::string_view rest = address.substr(8);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // No user information: what is shown as the host is the host.
    return !authority.empty() && authority.find('@') == std::string_view::npos && authority.front() != ':';
  }
  constexpr std::string_view kObs = "http://127.0.0.1:";
  if (has_prefix(address, kObs)) {
    std::string_view rest = address.substr(kObs.size());
    auto slash = rest.find('/');
    return slash != std::string_view::npos && is_port_text(rest.substr(0, slash)) && rest.substr(slash) == "/obs";
  }
  return false;
}

}  // namespace mewrix::platform
