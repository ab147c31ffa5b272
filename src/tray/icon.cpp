#include "tray/icon.h"

#include "util/pages.h"

namespace mewrix::tray {

std::vector<platform::TrayIconImage> icon_images() {
  std::vector<platform::TrayIconImage> out;
  for (int size : kIconSizes)
    if (auto page = pages::lookup("assets/icons/mewrix-" + std::to_string(size) + ".png"))
      out.push_back({size, std::move(page->bytes)});
  return out;
}

std::string largest_icon_png() {
  auto all = icon_images();
  return all.empty() ? std::string() : std::move(all.back().png);
}

}  // namespace mewrix::tray
