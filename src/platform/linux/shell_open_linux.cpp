// Opening an address with the desktop's default handler through GIO, which runs
// the handler's own command with the address as one argument (never a shell).
#include <gio/gio.h>

#include <string>

#include "platform/linux/services.h"
#include "platform/shell_open.h"

namespace mewrix::platform::linuxdesk {

namespace {

class GioShellOpen final : public ShellOpen {
 public:
  bool open(std::string_view address) override {
    if (!is_openable_address(address)) return false;
    std::string uri(address);
    bool ok = false;
    // A browser started here must not end with the pet.
    with_children_untied([&] {
      GError* error = nullptr;
      ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
      if (error) g_error_free(error);
    });
    return ok;
  }
};

}  // namespace

std::unique_ptr<ShellOpen> make_shell_open() { return std::make_unique<GioShellOpen>(); }

}  // namespace mewrix::platform::linuxdesk
