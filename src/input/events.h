#pragma once
// The input events the pages see, and how they leave the process: the page event
// "mewrix-input" and, while OBS clients are connected, the server-sent event "input".
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/shell.h"

namespace mewrix::input {

enum class InputKind : std::uint8_t { KeyDown, KeyUp, MouseDown, MouseUp, MouseWheel, MouseMove, PrivacyTyping };

struct InputEvent {
  InputKind kind = InputKind::KeyDown;
  std::uint32_t vk = 0;
  std::uint32_t scan = 0;
  bool repeat = false;
  std::string button;
  std::int16_t delta = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  double nx = 0;
  double ny = 0;

  static InputEvent key_down(std::uint32_t vk, std::uint32_t scan, bool repeat);
  static InputEvent key_up(std::uint32_t vk, std::uint32_t scan);
  static InputEvent mouse_down(std::string button);
  static InputEvent mouse_up(std::string button);
  static InputEvent wheel(std::int16_t delta);
  static InputEvent move(std::int32_t x, std::int32_t y, double nx, double ny);
  static InputEvent privacy_typing();
};

const char* input_kind_name(InputKind kind);

// Compact JSON, "kind" first, then the kind's fields in their fixed order.
std::string serialize_input_event(const InputEvent& event);

// Sends the event to OBS clients (only while some are connected) and to the
// pages. Failures are ignored.
// Where real input events go besides the pages (the OBS streams); the application
// decides. Called with each event's JSON text before the pages get it.
using InputRelay = std::function<void(const std::string& payload)>;

void emit_input_event(platform::Shell& shell, const InputEvent& event, const InputRelay& relay = {});

}  // namespace mewrix::input
