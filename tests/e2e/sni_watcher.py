#!/usr/bin/python3
"""A StatusNotifierWatcher and host for the tray tests, on the session bus.

Registers as org.kde.StatusNotifierWatcher, as a panel does, and reports each
item that registers. Takes one JSON command per line on standard input and
answers one JSON line on standard output:

  {"cmd": "layout"}                      the item's menu (com.canonical.dbusmenu GetLayout)
  {"cmd": "click", "item": N}            a click on menu entry N (Event "clicked")
  {"cmd": "activate"}                    a left click on the icon (Activate)
  {"cmd": "property", "name": "ToolTip"} a property of the item
"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
items = []  # (bus name, object path)


def say(obj):
    sys.stdout.write(json.dumps(obj, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def on_method(conn, sender, path, iface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        service = params.unpack()[0]
        # A service may be a bus name (the item is at /StatusNotifierItem) or a path.
        if service.startswith("/"):
            items.append((sender, service))
        else:
            items.append((service, "/StatusNotifierItem"))
        invocation.return_value(None)
        say({"registered": service, "sender": sender})
        return
    invocation.return_value(None)


def on_get_property(conn, sender, path, iface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", [n for n, _ in items])
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_method, on_get_property, None)


def call(name, path, iface, method, args, reply_type=None):
    return bus.call_sync(name, path, iface, method, args,
                         GLib.VariantType(reply_type) if reply_type else None,
                         Gio.DBusCallFlags.NONE, 5000, None)


def item_property(prop):
    name, path = items[-1]
    v = call(name, path, "org.freedesktop.DBus.Properties", "Get",
             GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", prop)), "(v)")
    return v.unpack()[0]


def menu_path():
    return item_property("Menu")


def layout_node(node):
    ident, props, children = node
    return {"id": ident, "props": props, "children": [layout_node(c) for c in children]}


def run(cmd):
    name, path = items[-1]
    if cmd["cmd"] == "layout":
        res = call(name, menu_path(), "com.canonical.dbusmenu", "GetLayout",
                   GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        revision, root = res.unpack()
        return {"revision": revision, "layout": layout_node(root)}
    if cmd["cmd"] == "click":
        call(name, menu_path(), "com.canonical.dbusmenu", "Event",
             GLib.Variant("(isvu)", (cmd["item"], "clicked", GLib.Variant("i", 0), 0)))
        return {"ok": True}
    if cmd["cmd"] == "activate":
        call(name, path, "org.kde.StatusNotifierItem", "Activate", GLib.Variant("(ii)", (0, 0)))
        return {"ok": True}
    if cmd["cmd"] == "property":
        return {"value": item_property(cmd["name"])}
    return {"error": "unknown command"}


def on_stdin(channel, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    try:
        say(run(json.loads(line)))
    except Exception as e:  # the test reads the failure from the answer
        say({"error": str(e)})
    return True


def on_name_acquired(conn, name):
    say({"ready": True})


Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                               on_name_acquired, None)
loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                  on_stdin)
loop.run()
