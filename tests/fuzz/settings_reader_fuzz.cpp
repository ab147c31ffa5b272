// The settings reader: any text is a settings record or an error, never a crash;
// a record that reads writes back as a file that reads again. A JSON object is
// also applied as a change, as the MCP settings tool applies its arguments.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "state/settings.h"
#include "util/json.h"

using namespace mewrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto record = state::parse_app_settings(text)) {
    fuzz::require(state::parse_app_settings(state::serialize_app_settings_pretty(*record)).ok());
    fuzz::require(state::parse_app_settings(state::serialize_app_settings(*record)).ok());
  }
  if (auto value = json::parse(text); value && value->is_object()) {
    state::AppSettings s = state::default_app_settings();
    state::patch_app_settings(s, *value);
    fuzz::require(state::parse_app_settings(state::serialize_app_settings_pretty(s)).ok());
  }
  return 0;
}
