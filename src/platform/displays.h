#pragma once
// Reading the monitors of a desktop: the pieces every backend shares, kept apart
// from the window system calls so that they can be checked on their own. The
// monitors themselves come from `Desktop::monitors()`, one source for every
// caller on every thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace mewrix::platform {

// The monitor's product name from its EDID block (the display-product-name
// descriptor), printable ASCII with the padding removed; empty when the block is
// not EDID or has no such descriptor.
std::string edid_product_name(const std::uint8_t* data, std::size_t size);

// The work area of `monitor`: the first of the desktop's per-monitor work areas
// that lies inside it; else the desktop-wide work area cut to the monitor; else
// the whole monitor. Empty rectangles never count.
Rect monitor_work_area(const Rect& monitor, const std::vector<Rect>& per_monitor_areas,
                       const std::optional<Rect>& desktop_area);

}  // namespace mewrix::platform
