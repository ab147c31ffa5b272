// Prints {"keys": [the thirty settings keys in order], "defaults": the default
// record in its compact form, "words": {key: {"words": [...], "fallback": ...}}},
// so the page tests can hold the page's settings mirror and word lists against
// the native record.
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
  json::Ordered words = json::Ordered::object();
  for (const auto& w : state::setting_words()) {
    json::Ordered list = json::Ordered::array();
    for (std::string_view word : w.words) list.push_back(std::string(word));
    words[std::string(w.key)] = json::Ordered{{"words", list}, {"fallback", std::string(w.fallback)}};
  }
  out += ",\"words\":" + json::dump(words) + "}\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}
