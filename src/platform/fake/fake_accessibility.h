#pragma once
// Scriptable focused control for tests.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "platform/accessibility.h"

namespace mewrix::fake {

class FakeAccessibility : public platform::Accessibility {
 public:
  platform::FocusWindow focus_window() override { return focus; }
  std::optional<std::uint32_t> password_char(platform::WindowId) override {
    ++password_char_calls;
    return pw_char;
  }
  std::optional<platform::AccessibleElement> focused_element() override {
    // After a nudge, browsers answer with the tree they built.
    return nudges > 0 && focused_after_nudge ? focused_after_nudge : focused;
  }
  void nudge(platform::WindowId window) override {
    ++nudges;
    nudged.push_back(window);
  }
  std::optional<platform::AccessibleElement> element_of(platform::WindowId) override { return window_element; }
  std::optional<platform::AccessibleElement> focused_descendant(platform::WindowId) override { return descendant; }
  std::optional<platform::LegacyFocus> legacy_focus(platform::WindowId) override { return legacy; }
  void on_focus_change(std::function<void()> changed) override { on_change = std::move(changed); }
  // As a backend does on a focus event.
  void focus_changed() {
    if (on_change) on_change();
  }

  platform::FocusWindow focus;
  std::optional<std::uint32_t> pw_char;
  std::optional<platform::AccessibleElement> focused;
  std::optional<platform::AccessibleElement> focused_after_nudge;
  std::optional<platform::AccessibleElement> window_element;
  std::optional<platform::AccessibleElement> descendant;
  std::optional<platform::LegacyFocus> legacy;
  int nudges = 0;
  int password_char_calls = 0;
  std::vector<platform::WindowId> nudged;
  std::function<void()> on_change;
};

}  // namespace mewrix::fake
