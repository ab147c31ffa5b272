// The Linux X11 backend: GTK shell, POSIX single instance, XDG autostart, GTK
// message dialogs, GDK monitors.
#include <gtk/gtk.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/linux/gtk_shell.h"
#include "platform/native.h"

namespace mewrix::platform {

namespace {

std::filesystem::path own_executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path{} : p;
}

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
      : instance_(make_posix_instance()), autostart_(make_xdg_autostart(own_executable)),
        displays_(linuxdesk::make_gdk_displays()) {}
  Instance& instance() override { return *instance_; }
  Autostart& autostart() override { return *autostart_; }
  Dialogs& dialogs() override { return dialogs_; }
  Displays& displays() override { return *displays_; }
  Result<Shell*> build_shell() override {
    if (!shell_) {
      if (auto st = linuxdesk::init_gtk(); !st) return make_error(st.error());
      shell_ = linuxdesk::make_gtk_shell();
    }
    return shell_.get();
  }
  std::filesystem::path executable_path() override { return own_executable(); }

 private:
  std::unique_ptr<Instance> instance_;
  std::unique_ptr<Autostart> autostart_;
  GtkDialogs dialogs_;
  std::unique_ptr<Displays> displays_;
  std::unique_ptr<Shell> shell_;
};

}  // namespace

std::unique_ptr<NativeBackend> make_native_backend() { return std::make_unique<LinuxBackend>(); }

}  // namespace mewrix::platform
