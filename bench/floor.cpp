// The memory floor for bench/product.mjs: the smallest program built the same
// way as the pet (a GTK window with one WebKitGTK web view), showing an empty
// page that holds a WebGL context, with the engine's own settings.
// Prints "ready" once the page has its context; runs until killed.
// usage: floor
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

static const char* kPage =
    "<!doctype html><canvas id=c width=430 height=400></canvas><script>"
    "const gl=document.getElementById('c').getContext('webgl');"
    "gl.clearColor(0,0,0,0);gl.clear(gl.COLOR_BUFFER_BIT);document.title='ready';</script>";

static void on_title(WebKitWebView* v, GParamSpec*, gpointer) {
  const char* t = webkit_web_view_get_title(v);
  if (t && std::string_view(t) == "ready") {
    std::printf("ready\n");
    std::fflush(stdout);
  }
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 430, 400);
  WebKitSettings* settings = webkit_settings_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
  gtk_container_add(GTK_CONTAINER(win), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
