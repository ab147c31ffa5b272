// Prints the native constants the pages use, as one JSON record:
//   {"version": the program's version,
//    "keys": [the thirty settings keys in order],
//    "defaults": the default record in its compact form,
//    "words": {key: {"words": [...], "fallback": ...}},
//    "ranges": {"scale": {"min", "max"}, "opacity": {"min", "max"}}}
// tools/build-web.mjs runs it while building the pages and writes the record into
// the pages' constants module, so the pages never carry a copy of their own.
#include <cstdio>
#include <string>

#include "state/settings.h"
#include "util/json.h"
#include "util/version.h"

int main() {
  using namespace mewrix;
  json::Ordered keys = json::Ordered::array();
  for (std::size_t i = 0; i < state::kAppSettingsFieldCount; ++i)
    keys.push_back(std::string(state::app_settings_field_name(i)));
  std::string out = "{\"version\":" + json::dump(json::Ordered(std::string(kVersion)));
  out += ",\"keys\":" + json::dump(keys) + ",\"defaults\":";
  state::serialize_app_settings(state::default_app_settings(), out);
  json::Ordered words = json::Ordered::object();
  for (const auto& w : state::setting_words()) {
    json::Ordered list = json::Ordered::array();
    for (std::string_view word : w.words) list.push_back(std::string(word));
    words[std::string(w.key)] = json::Ordered{{"words", list}, {"fallback", std::string(w.fallback)}};
  }
  json::Ordered ranges = {
      {"scale", {{"min", state::kScaleMin}, {"max", state::kScaleMax}}},
      {"opacity", {{"min", state::kOpacityMin}, {"max", state::kOpacityMax}}},
  };
  out += ",\"words\":" + json::dump(words) + ",\"ranges\":" + json::dump(ranges) + "}\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}
