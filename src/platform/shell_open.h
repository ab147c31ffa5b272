#pragma once
// Hands an address to the user's default program for it (the browser for a web
// page). Only two kinds of address are ever handed over: `https://` pages and the
// program's own OBS page on the loopback address; anything else (files, other
// schemes, plain http elsewhere) is refused, so neither a page script nor a
// release description can make the program open local files or custom handlers.
#include <string_view>

namespace mewrix::platform {

// Whether `address` may be opened: "https://" with a host, or exactly
// "http://127.0.0.1:<port>/obs"; no white space or control characters anywhere.
bool is_openable_address(std::string_view address);

// A TCP port as an address writes it: 1 to 65535 in decimal, no sign, no leading
// zero.
bool is_port_text(std::string_view text);

class ShellOpen {
 public:
  virtual ~ShellOpen() = default;
  // Opens `address` when is_openable_address allows it; false when it was refused
  // or nothing could open it.
  virtual bool open(std::string_view address) = 0;
};

}  // namespace mewrix::platform
