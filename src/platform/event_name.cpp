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

bool event_of_few_forms(std::string_view event, std::string_view payload) {
  // The input events name their kind first.
  return event == "mewrix-input" && payload.starts_with(R"({"kind":")") &&
         !payload.starts_with(R"({"kind":"mouseMove")");
}

}  // namespace mewrix::platform
