#include "core/stand_ins.h"

#include "util/utf8.h"

namespace mewrix::core {

Status NoUpdater::read_update_info(const json::Value& info) {
  if (!info.is_object()) return make_error("invalid type: " + json::describe(info) + ", expected struct UpdateInfo");
  return {};
}

Result<std::string> NoUpdater::check_latest_release() {
  return make_error("release checks are not available in this build");
}

Status NoUpdater::download_and_install_update(const json::Value&) {
  return make_error("updates are not available in this build");
}

std::string BuiltinIdsOnlyCats::normalize_cat_id(const std::string& text) {
  std::string t = utf8::ascii_lower(utf8::trim(text));
  std::string out;
  for (unsigned char c : t) {
    if ((c & 0xC0) == 0x80) continue;  // one "-" per character, not per byte
    bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    out.push_back(keep ? static_cast<char>(c) : '-');
  }
  auto b = out.find_first_not_of('-');
  if (b == std::string::npos) return "custom-cat";
  auto e = out.find_last_not_of('-');
  out = out.substr(b, e - b + 1);
  if (out.size() > 36) out.resize(36);
  return out;
}

bool BuiltinIdsOnlyCats::is_known_cat_id(const std::string& text) {
  std::string id = normalize_cat_id(text);
  for (const char* known : {"black", "ragdoll", "orange-tabby", "calico", "tuxedo", "siamese", "nerimo"})
    if (id == known) return true;
  return false;
}

}  // namespace mewrix::core
