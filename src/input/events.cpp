#include "input/events.h"

#include "util/json.h"

namespace mewrix::input {

InputEvent InputEvent::key_down(std::uint32_t vk, std::uint32_t scan, bool repeat) {
  InputEvent e;
  e.kind = InputKind::KeyDown;
  e.vk = vk;
  e.scan = scan;
  e.repeat = repeat;
  return e;
}
InputEvent InputEvent::key_up(std::uint32_t vk, std::uint32_t scan) {
  InputEvent e;
  e.kind = InputKind::KeyUp;
  e.vk = vk;
  e.scan = scan;
  return e;
}
InputEvent InputEvent::mouse_down(std::string button) {
  InputEvent e;
  e.kind = InputKind::MouseDown;
  e.button = std::move(button);
  return e;
}
InputEvent InputEvent::mouse_up(std::string button) {
  InputEvent e;
  e.kind = InputKind::MouseUp;
  e.button = std::move(button);
  return e;
}
InputEvent InputEvent::wheel(std::int16_t delta) {
  InputEvent e;
  e.kind = InputKind::MouseWheel;
  e.delta = delta;
  return e;
}
InputEvent InputEvent::move(std::int32_t x, std::int32_t y, double nx, double ny) {
  InputEvent e;
  e.kind = InputKind::MouseMove;
  e.x = x;
  e.y = y;
  e.nx = nx;
  e.ny = ny;
  return e;
}
InputEvent InputEvent::privacy_typing() {
  InputEvent e;
  e.kind = InputKind::PrivacyTyping;
  return e;
}

const char* input_kind_name(InputKind kind) {
  switch (kind) {
    case InputKind::KeyDown:
      return "keyDown";
    case InputKind::KeyUp:
      return "keyUp";
    case InputKind::MouseDown:
      return "mouseDown";
    case InputKind::MouseUp:
      return "mouseUp";
    case InputKind::MouseWheel:
      return "mouseWheel";
    case InputKind::MouseMove:
      return "mouseMove";
    case InputKind::PrivacyTyping:
      return "privacyTyping";
  }
  return "";
}

std::string serialize_input_event(const InputEvent& e) {
  json::Ordered o;
  o["kind"] = input_kind_name(e.kind);
  switch (e.kind) {
    case InputKind::KeyDown:
      o["vk"] = e.vk;
      o["scan"] = e.scan;
      o["repeat"] = e.repeat;
      break;
    case InputKind::KeyUp:
      o["vk"] = e.vk;
      o["scan"] = e.scan;
      break;
    case InputKind::MouseDown:
    case InputKind::MouseUp:
      o["button"] = e.button;
      break;
    case InputKind::MouseWheel:
      o["delta"] = e.delta;
      break;
    case InputKind::MouseMove:
      o["x"] = e.x;
      o["y"] = e.y;
      o["nx"] = e.nx;
      o["ny"] = e.ny;
      break;
    case InputKind::PrivacyTyping:
      break;
  }
  return json::dump(o);
}

void emit_input_event(platform::Shell& shell, const InputEvent& event, const InputRelay& relay) {
  std::string payload = serialize_input_event(event);
  // The pet first: the streams' sockets may take a while to write to.
  if (!relay) {
    (void)shell.emit("mewrix-input", std::move(payload));
    return;
  }
  (void)shell.emit("mewrix-input", payload);
  relay(payload);
}

}  // namespace mewrix::input
