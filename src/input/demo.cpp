#include "input/demo.h"

#include <algorithm>

#include "util/json.h"

namespace mewrix::input {

bool demo_requested(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--demo") != args.end();
}

namespace {
void emit_map(platform::Shell& shell, const json::Value& v) { (void)shell.emit("mewrix-input", json::dump(v)); }
json::Value key(const char* kind, int vk, bool with_repeat) {
  json::Value v = {{"kind", kind}, {"vk", vk}, {"scan", 0}};
  if (with_repeat) v["repeat"] = false;
  return v;
}
}  // namespace

void run_input_demo_burst(platform::Shell& shell, platform::Clock& clock) {
  clock.sleep_ms(1200);
  for (int vk : {70, 83, 65, 69, 32, 160, 75}) {
    emit_map(shell, key("keyDown", vk, true));
    clock.sleep_ms(100);
    emit_map(shell, key("keyUp", vk, false));
  }
  emit_map(shell, {{"kind", "mouseMove"}, {"x", 400}, {"y", 400}, {"nx", 0.25}, {"ny", 0.4}});
  emit_map(shell, {{"kind", "mouseDown"}, {"button", "left"}});
  emit_map(shell, key("keyDown", 75, true));
}

}  // namespace mewrix::input
