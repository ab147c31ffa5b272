#!/usr/bin/python3
"""A bare XEmbed system tray for the tray tests: owns _NET_SYSTEM_TRAY_S0 with a
small window at the top-left corner of the screen (and announces it to the root
window, as a tray started after its clients does), takes each icon that asks to
dock, shows it inside that window and prints one JSON line per docked icon.
Plain Xlib through ctypes, so it needs nothing beyond the X libraries."""
import ctypes
import json
import sys

x = ctypes.cdll.LoadLibrary("libX11.so.6")
ulong, vp = ctypes.c_ulong, ctypes.c_void_p
x.XOpenDisplay.restype = vp
x.XDefaultRootWindow.argtypes = [vp]
x.XDefaultRootWindow.restype = ulong
x.XCreateSimpleWindow.argtypes = [vp, ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                  ctypes.c_uint, ulong, ulong]
x.XCreateSimpleWindow.restype = ulong
x.XInternAtom.argtypes = [vp, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ulong
x.XSetSelectionOwner.argtypes = [vp, ulong, ulong, ulong]
x.XMapWindow.argtypes = [vp, ulong]
x.XReparentWindow.argtypes = [vp, ulong, ulong, ctypes.c_int, ctypes.c_int]
x.XResizeWindow.argtypes = [vp, ulong, ctypes.c_uint, ctypes.c_uint]
x.XSelectInput.argtypes = [vp, ulong, ctypes.c_long]
x.XFlush.argtypes = [vp]
x.XNextEvent.argtypes = [vp, vp]
x.XSendEvent.argtypes = [vp, ulong, ctypes.c_int, ctypes.c_long, vp]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ulong), ("send_event", ctypes.c_int), ("display", vp),
                ("window", ulong), ("message_type", ulong), ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33
STRUCTURE_NOTIFY_MASK = 1 << 17

d = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(d)
tray = x.XCreateSimpleWindow(d, root, 0, 0, 48, 48, 0, 0, 0x303030)
x.XMapWindow(d, tray)
opcode = x.XInternAtom(d, b"_NET_SYSTEM_TRAY_OPCODE", 0)
selection = x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0)
xembed = x.XInternAtom(d, b"_XEMBED", 0)
x.XSetSelectionOwner(d, selection, tray, 0)
# MANAGER to the root window: a tray that comes after its clients tells them so.
announce = XEvent()
announce.xclient.type = CLIENT_MESSAGE
announce.xclient.window = root
announce.xclient.message_type = x.XInternAtom(d, b"MANAGER", 0)
announce.xclient.format = 32
announce.xclient.l[0] = 0
announce.xclient.l[1] = selection
announce.xclient.l[2] = tray
x.XSendEvent(d, root, 0, STRUCTURE_NOTIFY_MASK, ctypes.byref(announce))
x.XFlush(d)
print(json.dumps({"ready": True, "tray": tray}), flush=True)

ev = XEvent()
while True:
    x.XNextEvent(d, ctypes.byref(ev))
    if ev.type != CLIENT_MESSAGE or ev.xclient.message_type != opcode or ev.xclient.l[1] != 0:
        continue
    icon = ev.xclient.l[2]
    x.XReparentWindow(d, icon, tray, 0, 0)
    x.XResizeWindow(d, icon, 48, 48)
    # XEMBED_EMBEDDED_NOTIFY (0): the icon now lives in the tray.
    note = XEvent()
    note.xclient.type = CLIENT_MESSAGE
    note.xclient.window = icon
    note.xclient.message_type = xembed
    note.xclient.format = 32
    note.xclient.l[0] = 0
    note.xclient.l[1] = 0
    note.xclient.l[2] = tray
    note.xclient.l[3] = 0
    x.XSendEvent(d, icon, 0, 0, ctypes.byref(note))
    x.XMapWindow(d, icon)
    x.XFlush(d)
    print(json.dumps({"docked": icon}), flush=True)
    sys.stdout.flush()
