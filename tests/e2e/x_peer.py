"""Presses and types on an X display through the X test extension, as fingers and a keyboard would:
every event of one call leaves in a single flush, so the program reads them together. Keys are
found on the keyboard map the server has loaded (setxkbmap), with Shift or AltGr held for their
second and third levels, never by remapping a spare key code. An X server resets its keyboard map
when its last client leaves, so a map is loaded while the peer is connected."""
import ctypes
import ctypes.util

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
_x11.XkbKeycodeToKeysym.restype = ctypes.c_ulong
_x11.XkbKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.c_int]
_xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

# The keysyms held for a key's second and third level.
_LEVEL_KEYS = {1: "Shift_L", 2: "ISO_Level3_Shift"}


class XPeer:
    def __init__(self, display):
        self.display = _x11.XOpenDisplay(display.encode())
        if not self.display:
            raise AssertionError("cannot open X display %s" % display)
        self.keys = None

    def close(self):
        _x11.XCloseDisplay(self.display)

    def _keymap(self):
        """keysym -> (key code, level) of the first group, the lowest level first."""
        if self.keys is None:
            low, high = ctypes.c_int(), ctypes.c_int()
            _x11.XDisplayKeycodes(self.display, ctypes.byref(low), ctypes.byref(high))
            self.keys = {}
            for level in range(3):
                for code in range(low.value, high.value + 1):
                    symbol = _x11.XkbKeycodeToKeysym(self.display, code, 0, level)
                    if symbol and symbol not in self.keys:
                        self.keys[symbol] = (code, level)
        return self.keys

    def _key(self, name):
        symbol = _x11.XStringToKeysym(name.encode())
        found = self._keymap().get(symbol)
        if found is None:
            raise AssertionError("no key gives %s on the loaded keyboard map" % name)
        return found

    def clicks(self, *places):
        """Button 1 pressed and released at each (x, y) in turn, all in one flush."""
        for x, y in places:
            _xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
            _xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
            _xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        _x11.XSync(self.display, 0)

    def keys_down_up(self, *names):
        """Each key (a keysym name) pressed and released in turn, with Shift or AltGr held around it
        when the map has it on that level; all in one flush."""
        for name in names:
            code, level = self._key(name)
            held = self._key(_LEVEL_KEYS[level])[0] if level in _LEVEL_KEYS else None
            if held:
                _xtst.XTestFakeKeyEvent(self.display, held, 1, 0)
            _xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
            _xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
            if held:
                _xtst.XTestFakeKeyEvent(self.display, held, 0, 0)
        _x11.XSync(self.display, 0)
