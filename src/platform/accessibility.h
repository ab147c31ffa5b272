#pragma once
// The focused control of the desktop, as accessibility services report it. Each
// query answers quickly (a short time-out per call) and returns none when
// nothing answers: "no evidence", never an error.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace mewrix::platform {

enum class ControlType : std::uint8_t { Edit, Text, Custom, Other };

struct AccessibleElement {
  ControlType type = ControlType::Other;
  std::optional<std::int32_t> height;  // bounding box height in pixels
  bool is_password = false;            // the element says it hides its text
  bool has_state = false;              // a legacy state word is present
  std::uint32_t state = 0;             // legacy state bits (protected, read-only)
  // Readable names in the order: name, automation id, help text, legacy name,
  // legacy description.
  std::vector<std::string> names;
};

// The legacy accessible of a window's client area, after following its focus.
struct LegacyFocus {
  std::int32_t role = 0;               // 10 client, 41 static text, 42 text
  std::optional<std::int32_t> height;  // none when the location is unavailable
  std::uint32_t state = 0;
  std::optional<std::string> name;
};

inline constexpr std::uint32_t STATE_PROTECTED = 0x20000000;
inline constexpr std::uint32_t STATE_READONLY = 0x40;

// The focus window of the foreground thread and its edit-control traits.
struct FocusWindow {
  WindowId foreground = 0;
  WindowId focus = 0;
  std::string class_name;
  bool password_style = false;
  bool multiline_style = false;
};

class Accessibility {
 public:
  virtual ~Accessibility() = default;
  // The foreground window and the window holding the keyboard focus.
  virtual FocusWindow focus_window() = 0;
  // The masking character an edit control answers, none when it does not.
  virtual std::optional<std::uint32_t> password_char(WindowId focus) = 0;
  // The system's focused element.
  virtual std::optional<AccessibleElement> focused_element() = 0;
  // Ask a browser window to build its accessibility tree.
  virtual void nudge(WindowId window) = 0;
  // The element of a window, and the focused element in its subtree.
  virtual std::optional<AccessibleElement> element_of(WindowId window) = 0;
  virtual std::optional<AccessibleElement> focused_descendant(WindowId window) = 0;
  virtual std::optional<LegacyFocus> legacy_focus(WindowId window) = 0;
  // Calls `changed` (on a thread of the backend's) whenever it hears that the
  // focused control may have changed, after its answers above follow the change;
  // a backend that hears of no changes never calls it. Replaces the callback set
  // before.
  virtual void on_focus_change(std::function<void()> changed) { (void)changed; }
};

}  // namespace mewrix::platform
