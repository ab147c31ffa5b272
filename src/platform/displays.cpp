#include "platform/displays.h"

#include <algorithm>

namespace mewrix::platform {

std::string edid_product_name(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  if (!data || size < 128 || !std::equal(kHeader, kHeader + 8, data)) return {};
  // Four 18-byte descriptors; a display descriptor starts with three zero bytes
  // and its tag, the product name's tag being 0xFC, and carries 13 bytes of text
  // ended by a line feed and padded with spaces.
  for (std::size_t at : {54u, 72u, 90u, 108u}) {
    const std::uint8_t* d = data + at;
    if (d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 0xFC) continue;
    std::string name;
    for (std::size_t i = 5; i < 18 && d[i] != 0x0A; ++i)
      if (d[i] >= 0x20 && d[i] < 0x7F) name.push_back(static_cast<char>(d[i]));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    return name;
  }
  return {};
}

namespace {
bool empty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }
bool inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}
}  // namespace

Rect monitor_work_area(const Rect& monitor, const std::vector<Rect>& per_monitor_areas,
                       const std::optional<Rect>& desktop_area) {
  for (const Rect& a : per_monitor_areas)
    if (!empty(a) && inside(a, monitor)) return a;
  if (desktop_area) {
    Rect cut{std::max(monitor.left, desktop_area->left), std::max(monitor.top, desktop_area->top),
             std::min(monitor.right, desktop_area->right), std::min(monitor.bottom, desktop_area->bottom)};
    if (!empty(cut)) return cut;
  }
  return monitor;
}

}  // namespace mewrix::platform
