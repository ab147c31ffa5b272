#include "platform/linux/session_bus.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "util/thread.h"

namespace mewrix::platform::linuxdesk {

namespace {

// How long the session bus may take to accept a connection and answer its first
// call. A working bus answers in milliseconds.
constexpr auto kBusAnswerTime = std::chrono::seconds(3);

// Why the session bus cannot be used, or nothing when it answers. The check runs on
// a thread of its own: a bus that accepts connections but never answers would
// hold it for good, so the caller waits only so long and leaves it behind.
std::optional<std::string> session_bus_unusable() {
  struct Probe {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::string error;
  };
  auto probe = std::make_shared<Probe>();
  util::start_detached("bus-probe", [probe] {
    std::string error;
    GError* err = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (address) {
      GDBusConnection* c =
          g_dbus_connection_new_for_address_sync(address,
                                                 GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                 nullptr, nullptr, &err);
      if (c) {
        g_dbus_connection_close_sync(c, nullptr, nullptr);
        g_object_unref(c);
      }
      g_free(address);
    }
    if (err) error = err->message;
    g_clear_error(&err);
    std::lock_guard<std::mutex> g(probe->mu);
    probe->done = true;
    probe->error = std::move(error);
    probe->cv.notify_all();
  });
  std::unique_lock<std::mutex> g(probe->mu);
  if (!probe->cv.wait_for(g, kBusAnswerTime, [&] { return probe->done; })) return std::string("it does not answer");
  if (!probe->error.empty()) return probe->error;
  return std::nullopt;
}

}  // namespace

void check_session_bus() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto why = session_bus_unusable();
    if (!why) return;
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::fprintf(stderr,
                 "mewrix: the session bus%s cannot be used (%s); starting without the features that need it "
                 "(accessibility, tray)\n",
                 address ? (std::string(" at ") + address).c_str() : "", why->c_str());
    // No transport of that name exists: connecting fails at once.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
  });
}

}  // namespace mewrix::platform::linuxdesk
