"""Reads what the window manager would see of the program's windows: titles,
size hints and icons, straight from the X server through libX11."""

import ctypes
import ctypes.util

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                            ctypes.POINTER(ctypes.c_ulong),
                            ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                            ctypes.POINTER(ctypes.c_uint)]
_x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
    ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

_ANY_PROPERTY_TYPE = 0

# Windows come and go while they are read (a restart closes one and opens
# another); Xlib's default handler would end the process on the first
# BadWindow. Failed requests simply return no data instead.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_errors = _ERROR_HANDLER(lambda display, event: 0)
_x11.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
_x11.XSetErrorHandler.restype = ctypes.c_void_p
_x11.XSetErrorHandler(_ignore_errors)


class Display:
    def __init__(self, name):
        self.handle = _x11.XOpenDisplay(name.encode())
        if not self.handle:
            raise RuntimeError(f"cannot open display {name}")

    def close(self):
        _x11.XCloseDisplay(self.handle)

    def atom(self, name):
        return _x11.XInternAtom(self.handle, name.encode(), 0)

    def top_level_windows(self):
        root = _x11.XDefaultRootWindow(self.handle)
        root_ret, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        _x11.XQueryTree(self.handle, root, ctypes.byref(root_ret), ctypes.byref(parent),
                        ctypes.byref(children), ctypes.byref(count))
        windows = [children[i] for i in range(count.value)]
        if children:
            _x11.XFree(children)
        return windows

    def property(self, window, name):
        """Returns (format, bytes) of a window property, or None."""
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        items, remaining = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        status = _x11.XGetWindowProperty(
            self.handle, window, self.atom(name), 0, 1 << 20, 0, _ANY_PROPERTY_TYPE,
            ctypes.byref(actual_type), ctypes.byref(actual_format), ctypes.byref(items),
            ctypes.byref(remaining), ctypes.byref(data))
        if status != 0 or not data:
            return None
        # Xlib hands 32-bit items back as C longs.
        unit = {8: 1, 16: 2, 32: ctypes.sizeof(ctypes.c_long)}[actual_format.value]
        raw = ctypes.string_at(data, items.value * unit)
        _x11.XFree(data)
        return actual_format.value, raw

    def longs(self, window, name):
        prop = self.property(window, name)
        if prop is None:
            return None
        size = ctypes.sizeof(ctypes.c_long)
        return [int.from_bytes(prop[1][i:i + size], "little", signed=True)
                for i in range(0, len(prop[1]), size)]

    def title(self, window):
        prop = self.property(window, "_NET_WM_NAME")
        return None if prop is None else prop[1].decode("utf-8")

    def min_size(self, window):
        """The minimum size of WM_NORMAL_HINTS, or None when not set."""
        hints = self.longs(window, "WM_NORMAL_HINTS")
        if not hints or not hints[0] & (1 << 4):  # PMinSize
            return None
        return hints[5], hints[6]

    def icon_sizes(self, window):
        icon = self.longs(window, "_NET_WM_ICON") or []
        sizes, at = [], 0
        while at + 2 <= len(icon):
            width, height = icon[at], icon[at + 1]
            sizes.append((width, height))
            at += 2 + width * height
        return sizes


def window_facts(display_name):
    """Title, minimum size and icon sizes of every top-level window that has a title."""
    display = Display(display_name)
    try:
        facts = []
        for window in display.top_level_windows():
            title = display.title(window)
            if title is not None:
                facts.append({"id": window, "title": title, "min_size": display.min_size(window),
                              "icon_sizes": display.icon_sizes(window)})
        return facts
    finally:
        display.close()
