#pragma once
// The program's icon: square PNG files drawn by tools/gen-icon.mjs and carried
// in the page table ("assets/icons/mewrix-<size>.png").
#include <string>
#include <vector>

#include "platform/tray.h"

namespace mewrix::tray {

// The sizes the icon is drawn in.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Every size that is present, smallest first.
std::vector<platform::TrayIconImage> icon_images();

// The largest picture (for launchers); empty when missing.
std::string largest_icon_png();

}  // namespace mewrix::tray
