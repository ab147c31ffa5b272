// The tray on Linux desktops. The icon is a StatusNotifierItem that this process
// exports itself on the session bus and registers with the desktop's
// org.kde.StatusNotifierWatcher; its menu is exported with libdbusmenu-glib. That
// gives the left click (Activate), the tooltip and the menu wherever a panel
// shows such items. Where no watcher runs but an XEmbed tray does, a GTK status
// icon stands in; where neither exists the program runs without an icon and
// says so once. A watcher or an XEmbed tray that turns up later (a panel
// started after the pet) still gets the item.
#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <X11/Xlib.h>
#undef Status

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/linux/services.h"
#include "platform/linux/session_bus.h"
#include "platform/tray.h"

namespace mewrix::platform::linuxdesk {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// One picture of the icon as the item exports it: ARGB32 in network byte order.
struct IconPicture {
  int width = 0;
  int height = 0;
  std::string argb;
};

GdkPixbuf* decode_png(const std::string& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* out = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    out = gdk_pixbuf_loader_get_pixbuf(loader);
    if (out) g_object_ref(out);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return out;
}

IconPicture to_pixmap(GdkPixbuf* pb) {
  IconPicture p;
  p.width = gdk_pixbuf_get_width(pb);
  p.height = gdk_pixbuf_get_height(pb);
  int channels = gdk_pixbuf_get_n_channels(pb);
  int stride = gdk_pixbuf_get_rowstride(pb);
  bool alpha = gdk_pixbuf_get_has_alpha(pb);
  const guchar* px = gdk_pixbuf_read_pixels(pb);
  p.argb.reserve(std::size_t(p.width) * p.height * 4);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const guchar* s = px + y * stride + x * channels;
      p.argb.push_back(static_cast<char>(alpha ? s[3] : 255));
      p.argb.push_back(static_cast<char>(s[0]));
      p.argb.push_back(static_cast<char>(s[1]));
      p.argb.push_back(static_cast<char>(s[2]));
    }
  return p;
}

// dbusmenu hosts read "_" as the mark of an access key.
std::string menu_label(const std::string& label) {
  std::string out;
  for (char c : label) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

// The selection an XEmbed tray on the display's default screen owns.
Atom xembed_tray_selection(Display* dpy) {
  std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(dpy));
  return XInternAtom(dpy, name.c_str(), False);
}

bool xembed_tray_present() {
  GdkDisplay* gd = gdk_display_get_default();
  if (!gd || !GDK_IS_X11_DISPLAY(gd)) return false;
  Display* dpy = gdk_x11_display_get_xdisplay(gd);
  return XGetSelectionOwner(dpy, xembed_tray_selection(dpy)) != None;
}

class LinuxTray : public Tray {
 public:
  ~LinuxTray() override = default;  // lives as long as the process

  void show(TrayConfig config) override {
    if (shown_) return;
    shown_ = true;
    config_ = std::move(config);
    for (const auto& img : config_.icon)
      if (GdkPixbuf* pb = decode_png(img.png)) {
        pixmaps_.push_back(to_pixmap(pb));
        pixbufs_.push_back(pb);
      }
    export_item();
    if (!bus_) fall_back();
  }

  void set_menu(TrayMenu menu) override {
    config_.menu = std::move(menu);
    if (server_) rebuild_dbusmenu();
    if (status_) rebuild_gtk_menu();
  }

  bool set_submenu(std::string_view id, std::vector<TrayMenuEntry> entries) override {
    TrayMenuEntry* e = find(config_.menu, id);
    if (!e || e->kind != TrayMenuEntry::Kind::Submenu) return false;
    e->children = std::move(entries);
    if (auto it = dbus_items_.find(std::string(id)); it != dbus_items_.end()) {
      DbusmenuMenuitem* parent = it->second;
      GList* old = dbusmenu_menuitem_take_children(parent);
      for (GList* l = old; l; l = l->next) forget(DBUSMENU_MENUITEM(l->data));
      g_list_free_full(old, g_object_unref);
      for (const auto& c : e->children) append(parent, c);
    }
    if (status_) rebuild_gtk_menu();
    return true;
  }

  void set_checked(std::string_view id, bool checked) override {
    if (TrayMenuEntry* e = find(config_.menu, id)) e->checked = checked;
    if (auto it = dbus_items_.find(std::string(id)); it != dbus_items_.end())
      dbusmenu_menuitem_property_set_int(it->second, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE, checked ? 1 : 0);
    if (auto it = gtk_items_.find(std::string(id)); it != gtk_items_.end() && GTK_IS_CHECK_MENU_ITEM(it->second)) {
      // Setting the mark activates a GTK check item; that is no click.
      syncing_ = true;
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(it->second), checked);
      syncing_ = false;
    }
  }

  void set_tooltip(std::string text) override {
    config_.tooltip = std::move(text);
    if (bus_ && registered_object_)
      g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, kItemInterface, "NewToolTip", nullptr, nullptr);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (status_) gtk_status_icon_set_tooltip_text(status_, config_.tooltip.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

 private:
  static TrayMenuEntry* find(std::vector<TrayMenuEntry>& list, std::string_view id) {
    for (auto& e : list) {
      if (!e.id.empty() && e.id == id) return &e;
      if (TrayMenuEntry* c = find(e.children, id)) return c;
    }
    return nullptr;
  }

  // ---- the StatusNotifierItem ----

  void export_item() {
    check_session_bus();
    GError* err = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (!bus_) {
      if (err) g_error_free(err);
      return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&LinuxTray::on_method, &LinuxTray::on_get_property, nullptr, {}};
    registered_object_ =
        g_dbus_connection_register_object(bus_, kItemPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    server_ = dbusmenu_server_new(kMenuPath);
    rebuild_dbusmenu();
    service_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    g_bus_own_name_on_connection(bus_, service_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                 nullptr);
    g_bus_watch_name_on_connection(bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, &LinuxTray::on_watcher_appeared,
                                   &LinuxTray::on_watcher_vanished, this, nullptr);
  }

  static void on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer self) {
    auto* t = static_cast<LinuxTray*>(self);
    g_dbus_connection_call(bus, kWatcherName, "/StatusNotifierWatcher", kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", t->service_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           &LinuxTray::on_registered, self);
  }

  static void on_registered(GObject* source, GAsyncResult* res, gpointer self) {
    auto* t = static_cast<LinuxTray*>(self);
    GError* err = nullptr;
    GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &err);
    if (!r) {
      if (err) g_error_free(err);
      t->fall_back();
      return;
    }
    g_variant_unref(r);
    t->host_is_watcher_ = true;
    t->drop_status_icon();
  }

  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
    auto* t = static_cast<LinuxTray*>(self);
    t->host_is_watcher_ = false;
    t->fall_back();
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                        GDBusMethodInvocation* inv, gpointer self) {
    auto* t = static_cast<LinuxTray*>(self);
    g_dbus_method_invocation_return_value(inv, nullptr);
    if (g_strcmp0(method, "Activate") == 0 && t->config_.on_activate) t->config_.on_activate();
  }

  static GVariant* pixmap_array(const std::vector<IconPicture>& pixmaps) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
    for (const auto& p : pixmaps) {
      GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), 1);
      g_variant_builder_add(&b, "(ii@ay)", p.width, p.height, bytes);
    }
    return g_variant_builder_end(&b);
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                   GError**, gpointer self) {
    auto* t = static_cast<LinuxTray*>(self);
    std::string n = name;
    if (n == "Category") return g_variant_new_string("ApplicationStatus");
    if (n == "Id") return g_variant_new_string(t->config_.id.c_str());
    if (n == "Title") return g_variant_new_string(t->config_.title.c_str());
    if (n == "Status") return g_variant_new_string("Active");
    if (n == "WindowId") return g_variant_new_int32(0);
    if (n == "IconPixmap") return pixmap_array(t->pixmaps_);
    if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return pixmap_array({});
    if (n == "ToolTip") {
      GVariant* children[] = {g_variant_new_string(""), pixmap_array({}),
                              g_variant_new_string(t->config_.tooltip.c_str()), g_variant_new_string("")};
      return g_variant_new_tuple(children, 4);
    }
    if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (n == "Menu") return g_variant_new_object_path(kMenuPath);
    return g_variant_new_string("");  // the icon names and theme path
  }

  // ---- the exported menu ----

  void forget(DbusmenuMenuitem* item) {
    for (auto it = dbus_items_.begin(); it != dbus_items_.end();)
      it = it->second == item ? dbus_items_.erase(it) : std::next(it);
    GList* kids = dbusmenu_menuitem_get_children(item);
    for (GList* l = kids; l; l = l->next) forget(DBUSMENU_MENUITEM(l->data));
  }

  DbusmenuMenuitem* dbus_item(const TrayMenuEntry& e) {
    DbusmenuMenuitem* mi = dbusmenu_menuitem_new();
    if (e.kind == TrayMenuEntry::Kind::Separator) {
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
      return mi;
    }
    dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_LABEL, menu_label(e.label).c_str());
    dbusmenu_menuitem_property_set_bool(mi, DBUSMENU_MENUITEM_PROP_ENABLED, e.enabled);
    if (e.kind == TrayMenuEntry::Kind::Check) {
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE, DBUSMENU_MENUITEM_TOGGLE_CHECK);
      dbusmenu_menuitem_property_set_int(mi, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE, e.checked ? 1 : 0);
    }
    if (e.kind == TrayMenuEntry::Kind::Submenu) {
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY, "submenu");
      for (const auto& c : e.children) append(mi, c);
    }
    if (!e.id.empty()) {
      dbus_items_[e.id] = mi;
      g_object_set_data_full(G_OBJECT(mi), "mewrix-id", g_strdup(e.id.c_str()), g_free);
      if (e.kind != TrayMenuEntry::Kind::Submenu)
        g_signal_connect(mi, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(&LinuxTray::on_dbus_item), this);
    }
    return mi;
  }

  // The parent keeps the only reference.
  void append(DbusmenuMenuitem* parent, const TrayMenuEntry& e) {
    DbusmenuMenuitem* mi = dbus_item(e);
    dbusmenu_menuitem_child_append(parent, mi);
    g_object_unref(mi);
  }

  static void on_dbus_item(DbusmenuMenuitem* mi, guint, gpointer self) {
    auto* t = static_cast<LinuxTray*>(self);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(mi), "mewrix-id"));
    if (id && t->config_.on_item) t->config_.on_item(id);
  }

  void rebuild_dbusmenu() {
    dbus_items_.clear();
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    for (const auto& e : config_.menu) append(root, e);
    dbusmenu_server_set_root(server_, root);
    g_object_unref(root);
  }

  // ---- the XEmbed status icon ----

  void fall_back() {
    if (host_is_watcher_ || status_) return;
    // Listening first: a tray that starts between the look and the listening
    // is then either seen by the look or heard announcing itself.
    listen_for_xembed_tray();
    if (xembed_tray_present()) {
      make_status_icon();
      return;
    }
    if (!said_none_) {
      said_none_ = true;
      std::fprintf(stderr, "mewrix: no tray on this desktop; the pet's own menu stays available\n");
    }
  }

  // A panel started after the pet (at a login, the panel often comes later
  // than the programs started with it) announces its XEmbed tray with a
  // MANAGER message to the root window; one that brings no watcher still gets
  // the icon then. (A status icon already shown docks into a new tray itself.)
  void listen_for_xembed_tray() {
    GdkDisplay* gd = gdk_display_get_default();
    if (listening_ || !gd || !GDK_IS_X11_DISPLAY(gd)) return;
    listening_ = true;
    GdkWindow* root = gdk_get_default_root_window();
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_STRUCTURE_MASK));
    gdk_window_add_filter(root, &LinuxTray::on_root_event, this);
  }

  static GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    const auto* e = static_cast<XEvent*>(xevent);
    if (e->type != ClientMessage) return GDK_FILTER_CONTINUE;
    Display* dpy = e->xclient.display;
    if (e->xclient.message_type == XInternAtom(dpy, "MANAGER", False) &&
        static_cast<Atom>(e->xclient.data.l[1]) == xembed_tray_selection(dpy))
      static_cast<LinuxTray*>(self)->fall_back();
    return GDK_FILTER_CONTINUE;
  }

  void make_status_icon() {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkPixbuf* pb = nullptr;
    for (GdkPixbuf* p : pixbufs_)
      if (gdk_pixbuf_get_width(p) <= 48) pb = p;
    status_ = pb ? gtk_status_icon_new_from_pixbuf(pb) : gtk_status_icon_new_from_icon_name("applications-games");
    gtk_status_icon_set_title(status_, config_.title.c_str());
    gtk_status_icon_set_tooltip_text(status_, config_.tooltip.c_str());
    g_signal_connect(status_, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer self) {
                       auto* t = static_cast<LinuxTray*>(self);
                       if (t->config_.on_activate) t->config_.on_activate();
                     }),
                     this);
    g_signal_connect(status_, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer self) {
                       auto* t = static_cast<LinuxTray*>(self);
                       if (t->gtk_menu_) gtk_menu_popup_at_pointer(GTK_MENU(t->gtk_menu_), nullptr);
                     }),
                     this);
    gtk_status_icon_set_visible(status_, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    rebuild_gtk_menu();
  }

  void drop_status_icon() {
    if (!status_) return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_visible(status_, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(status_);
    status_ = nullptr;
    if (gtk_menu_) gtk_widget_destroy(gtk_menu_);
    gtk_menu_ = nullptr;
    gtk_items_.clear();
  }

  GtkWidget* gtk_menu_of(const std::vector<TrayMenuEntry>& entries) {
    GtkWidget* menu = gtk_menu_new();
    for (const auto& e : entries) {
      GtkWidget* w = nullptr;
      switch (e.kind) {
        case TrayMenuEntry::Kind::Separator:
          w = gtk_separator_menu_item_new();
          break;
        case TrayMenuEntry::Kind::Check:
          w = gtk_check_menu_item_new_with_label(e.label.c_str());
          gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), e.checked);
          break;
        case TrayMenuEntry::Kind::Submenu:
          w = gtk_menu_item_new_with_label(e.label.c_str());
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), gtk_menu_of(e.children));
          break;
        case TrayMenuEntry::Kind::Plain:
          w = gtk_menu_item_new_with_label(e.label.c_str());
          break;
      }
      gtk_widget_set_sensitive(w, e.enabled);
      if (!e.id.empty()) {
        gtk_items_[e.id] = w;
        if (e.kind != TrayMenuEntry::Kind::Submenu) {
          g_object_set_data_full(G_OBJECT(w), "mewrix-id", g_strdup(e.id.c_str()), g_free);
          g_signal_connect(w, "activate", G_CALLBACK(&LinuxTray::on_gtk_item), this);
        }
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
    }
    gtk_widget_show_all(menu);
    return menu;
  }

  static void on_gtk_item(GtkMenuItem* w, gpointer self) {
    auto* t = static_cast<LinuxTray*>(self);
    if (t->syncing_) return;
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(w), "mewrix-id"));
    if (id && t->config_.on_item) t->config_.on_item(id);
  }

  void rebuild_gtk_menu() {
    gtk_items_.clear();
    syncing_ = true;
    GtkWidget* menu = gtk_menu_of(config_.menu);
    syncing_ = false;
    if (gtk_menu_) gtk_widget_destroy(gtk_menu_);
    gtk_menu_ = menu;
  }

  TrayConfig config_;
  bool shown_ = false;
  std::vector<IconPicture> pixmaps_;
  std::vector<GdkPixbuf*> pixbufs_;
  GDBusConnection* bus_ = nullptr;
  guint registered_object_ = 0;
  std::string service_name_;
  DbusmenuServer* server_ = nullptr;
  std::map<std::string, DbusmenuMenuitem*> dbus_items_;
  bool host_is_watcher_ = false;
  bool said_none_ = false;
  bool listening_ = false;  // for an XEmbed tray's MANAGER message
  GtkStatusIcon* status_ = nullptr;
  GtkWidget* gtk_menu_ = nullptr;
  std::map<std::string, GtkWidget*> gtk_items_;
  bool syncing_ = false;
};

class XdgDesktopFolders : public DesktopFolders {
 public:
  std::filesystem::path desktop_dir() override {
    const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
    if (d && *d) return d;
    return std::filesystem::path(g_get_home_dir()) / "Desktop";
  }
  std::filesystem::path data_dir() override { return g_get_user_data_dir(); }
  // GNOME's desktop starts a launcher only once it is marked trusted in the
  // file's metadata (kept by gvfs); other desktops go by the execute bit.
  bool mark_trusted(const std::filesystem::path& file) override {
    GFile* f = g_file_new_for_path(file.c_str());
    GError* err = nullptr;
    gboolean ok = g_file_set_attribute_string(f, "metadata::trusted", "true", G_FILE_QUERY_INFO_NONE, nullptr, &err);
    if (err) g_error_free(err);
    g_object_unref(f);
    return ok;
  }
};

}  // namespace

std::unique_ptr<Tray> make_tray() { return std::make_unique<LinuxTray>(); }
std::unique_ptr<DesktopFolders> make_desktop_folders() { return std::make_unique<XdgDesktopFolders>(); }

}  // namespace mewrix::platform::linuxdesk
