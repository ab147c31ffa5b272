// The Linux X11 backend: GTK shell, POSIX single instance, XDG autostart, GTK
// message dialogs, socket diagnostics for loopback peers, libcurl for HTTPS, GIO
// for opening addresses.
#include <gtk/gtk.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/layered_window.h"
#include "platform/linux/gtk_shell.h"
#include "platform/linux/https/curl_https.h"
#include "platform/linux/services.h"
#include "platform/linux/session_bus.h"
#include "platform/native.h"
#include "platform/system.h"

namespace mewrix::platform {

namespace {

class GtkDialogs : public Dialogs {
 public:
  void show_message(const std::string& title, const std::string& text, bool error) override {
    if (!linuxdesk::init_gtk()) {
      // No display: the standard error stream is the only place left to tell.
      std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
      return;
    }
    if (linuxdesk::on_gtk_thread()) {
      run_dialog(title, text, error);
      return;
    }
    // From a worker thread: the main thread shows it, this thread waits.
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    struct Job {
      std::function<void()> fn;
    };
    auto* job = new Job{[&] {
      run_dialog(title, text, error);
      std::lock_guard<std::mutex> g(mu);
      done = true;
      cv.notify_all();
    }};
    g_idle_add(
        [](gpointer p) -> gboolean {
          auto* j = static_cast<Job*>(p);
          j->fn();
          delete j;
          return G_SOURCE_REMOVE;
        },
        job);
    std::unique_lock<std::mutex> g(mu);
    cv.wait(g, [&] { return done; });
  }

 private:
  static void run_dialog(const std::string& title, const std::string& text, bool error) {
    GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_WARNING,
                                          GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(d), title.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);
    gtk_dialog_run(GTK_DIALOG(d));
    gtk_widget_destroy(d);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
};

class LinuxBackend : public NativeBackend {
 public:
  LinuxBackend()
      : instance_(make_posix_instance()),
        autostart_(make_xdg_autostart([] { return platform::executable_path(); })),
        https_(linuxnet::make_curl_https()),  // before other threads start: it initialises libcurl
        opener_(linuxdesk::make_shell_open()) {}
  Instance& instance() override { return *instance_; }
  Autostart& autostart() override { return *autostart_; }
  Dialogs& dialogs() override { return dialogs_; }
  Desktop& desktop() override { return made(desktop_, linuxdesk::make_desktop); }
  Processes& processes() override { return made(processes_, linuxdesk::make_processes); }
  Accessibility& accessibility() override { return made(accessibility_, linuxdesk::make_accessibility); }
  InputHooks& input_hooks() override { return made(hooks_, linuxdesk::make_input_hooks); }
  PeerCheck& peer_check() override { return made(peer_check_, linuxdesk::make_peer_check); }
  Clock& clock() override { return system_clock(); }
  Https& https() override { return *https_; }
  ShellOpen& shell_open() override { return *opener_; }
  Tray& tray() override { return made(tray_, linuxdesk::make_tray); }
  LayeredWindow& layered_window() override { return made(layered_, linuxdesk::make_layered_window); }
  DesktopFolders& desktop_folders() override { return made(folders_, linuxdesk::make_desktop_folders); }
  Result<Shell*> build_shell() override {
    if (!shell_) {
      if (auto st = linuxdesk::init_gtk(); !st) return make_error(st.error());
      shell_ = linuxdesk::make_gtk_shell();
    }
    return shell_.get();
  }
  std::filesystem::path executable_path() override { return platform::executable_path(); }

 private:
  std::unique_ptr<Instance> instance_;
  std::unique_ptr<Autostart> autostart_;
  GtkDialogs dialogs_;
  std::unique_ptr<Https> https_;
  std::unique_ptr<ShellOpen> opener_;
  std::unique_ptr<Shell> shell_;
  std::mutex made_mu_;
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<Processes> processes_;
  std::unique_ptr<Accessibility> accessibility_;
  std::unique_ptr<InputHooks> hooks_;
  std::unique_ptr<PeerCheck> peer_check_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<LayeredWindow> layered_;
  std::unique_ptr<DesktopFolders> folders_;

  template <class T, class Make>
  T& made(std::unique_ptr<T>& slot, Make make) {
    std::lock_guard<std::mutex> g(made_mu_);
    if (!slot) slot = make();
    return *slot;
  }
};

}  // namespace

std::unique_ptr<NativeBackend> make_native_backend() {
  // Both may change the environment, so they come before the backend's services
  // start their threads (the accessibility one reads the environment through the
  // toolkit as soon as it runs).
  linuxdesk::prepare_process_environment();
  linuxdesk::check_session_bus();
  return std::make_unique<LinuxBackend>();
}

}  // namespace mewrix::platform
