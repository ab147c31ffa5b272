#include "platform/shell.h"

namespace mewrix::platform {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  // The web-view channel accepts letters, digits, '-', '/', ':' and '_'.
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace mewrix::platform
