// Prints {"keys": [the thirty settings keys in order], "defaults": the default
// record in its compact form}, so the page tests can hold the page's settings
// mirror against the native record.
#include <cstdio>
#include <string>

#include "state/settings.h"
#include "util/json.h"

int main() {
  using namespace mewrix;
  json::Ordered keys = json::Ordered::array();
  for (std::size_t i = 0; i < state::kAppSettingsFieldCount; ++i)
    keys.push_back(std::string(state::app_settings_field_name(i)));
  std::string out = "{\"keys\":" + json::dump(keys) + ",\"defaults\":";
  state::serialize_app_settings(state::default_app_settings(), out);
  out += "}\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}
