"""Who owns an X selection, asked of the X server directly (GDK knows only its own windows)."""
import ctypes

_x = ctypes.CDLL("libX11.so.6")
_x.XOpenDisplay.restype = ctypes.c_void_p
_x.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x.XInternAtom.restype = ctypes.c_ulong
_x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x.XGetSelectionOwner.restype = ctypes.c_ulong
_x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x.XCloseDisplay.argtypes = [ctypes.c_void_p]


def selection_owned(name):
    display = _x.XOpenDisplay(None)
    if not display:
        return False
    try:
        return _x.XGetSelectionOwner(display, _x.XInternAtom(display, name.encode(), 0)) != 0
    finally:
        _x.XCloseDisplay(display)


def system_tray_owned():
    """Whether an XEMBED system tray runs on the default screen."""
    return selection_owned("_NET_SYSTEM_TRAY_S0")
