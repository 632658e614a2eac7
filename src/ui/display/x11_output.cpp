#include "ui/display/x11_output.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/log/log.h"

namespace {

// Parses "WxH+X+Y" (sscanf's "%dx%d+%d+%d" without its loose ends): all four numbers present.
std::optional<std::array<int, 4>> ParseGeometry(const String& geometry) {
    std::array<int, 4> v{};
    int consumed = 0;
    if (std::sscanf(geometry.CStr(), "%dx%d+%d+%d%n", &v[0], &v[1], &v[2], &v[3], &consumed) != 4)
        return std::nullopt;
    return v;
}

}  // namespace

std::optional<std::pair<int, int>> GeometrySize(const String& geometry) {
    auto values = ParseGeometry(geometry);
    if (!values || (*values)[0] <= 0 || (*values)[1] <= 0) return std::nullopt;
    return std::pair{(*values)[0], (*values)[1]};
}

WindowPlace PlaceWindow(int screen_width, int screen_height, int width, int height,
                        const X11WindowSettings& settings) {
    WindowPlace place{(screen_width - width) / 2, (screen_height - height) / 2};
    if (settings.screen && width > 0 && height > 0 && screen_width % width == 0 &&
        screen_height % height == 0) {
        int columns = screen_width / width;
        int n = std::max(*settings.screen, 0);
        place = {width * (n % columns), height * (n / columns)};
    }
    if (auto values = ParseGeometry(settings.geometry)) place = {(*values)[2], (*values)[3]};
    return place;
}

struct X11Output::State {
    Display* display = nullptr;
    int screen = 0;
    Visual* visual = nullptr;
    int depth = 0;
    int bits_per_pixel = 0;
    int bytes_per_pixel = 0;
    ::Window root = 0;
    int screen_width = 0;
    int screen_height = 0;
    ::Window window = 0;
    int width = 0;
    int height = 0;
    GC gc = nullptr;
    // The image's pixels are those of source while it has the window's size and depth, else the
    // copy in bitmap, made at the first call that needs it.
    XImage* image = nullptr;
    Bitmap bitmap;
    const Bitmap* source = nullptr;
    Atom wm_protocols = None, wm_delete = None, clipboard = None, compound_text = None, none_atom = None,
         net_wm_state = None, net_wm_fullscreen = None;
    X11InputSink sink;
    std::function<String()> clipboard_source;
    // Set by Xlib's fatal-error path when the connection to the X server breaks; from then on the
    // display is only closed. reported: the sink has been told.
    bool lost = false;
    bool reported = false;
};

namespace {

// Xlib's own handlers print a line and exit() from inside the failing call: static destructors then
// run under the program's live objects, and the display is freed again on the way out. Ours log the
// break and return, so the call returns empty-handed and the program ends in order.
int LogConnectionBreak(Display* display) {
    Log(LogCategory::Flow, 1, "X display %s: connection lost", DisplayString(display));
    return 0;
}

void MarkConnectionLost(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

}  // namespace

X11Output::X11Output() : state_(std::make_unique<State>()) {}
X11Output::~X11Output() { Close(); }

bool X11Output::Open() {
    if (state_->display != nullptr) return true;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    State& s = *state_;
    s.display = display;
    XSetIOErrorHandler(LogConnectionBreak);
    XSetIOErrorExitHandler(display, MarkConnectionLost, &s.lost);
    s.screen = DefaultScreen(display);
    s.visual = DefaultVisual(display, s.screen);
    s.depth = DefaultDepth(display, s.screen);
    s.bits_per_pixel = s.depth > 23 ? 32 : (s.depth + 7) / 8 * 8;
    s.bytes_per_pixel = s.bits_per_pixel / 8;
    s.root = RootWindow(display, s.screen);
    s.screen_width = DisplayWidth(display, s.screen);
    s.screen_height = DisplayHeight(display, s.screen);
    return true;
}

bool X11Output::IsOpen() const { return state_->display != nullptr; }
int X11Output::BytesPerPixel() const { return state_->bytes_per_pixel; }
int X11Output::ScreenWidth() const { return state_->screen_width; }
int X11Output::ScreenHeight() const { return state_->screen_height; }
int X11Output::ConnectionDescriptor() const {
    return state_->display && !state_->lost ? ConnectionNumber(state_->display) : -1;
}
bool X11Output::HasWindow() const { return state_->window != 0; }
Bitmap& X11Output::Image() {
    State& s = *state_;
    s.source = nullptr;
    if (s.image == nullptr) return s.bitmap;
    if (!s.bitmap.HasPixels()) s.bitmap.SetSize(s.width, s.height, s.bytes_per_pixel);
    s.image->data = reinterpret_cast<char*>(s.bitmap.Pixels());
    return s.bitmap;
}

bool X11Output::CanShow(const Bitmap& pixels) const {
    const State& s = *state_;
    return s.image != nullptr && pixels.HasPixels() && pixels.Width() == s.width &&
           pixels.Height() == s.height && pixels.Depth() == s.bytes_per_pixel && pixels.RowOrigin() == 0;
}

void X11Output::PutRectOf(const Bitmap& pixels, int x, int y, int width, int height) {
    State& s = *state_;
    if (!CanShow(pixels)) return;
    // The copy is no longer what the window shows.
    s.bitmap = Bitmap();
    s.source = &pixels;
    PutRect(x, y, width, height);
}
void X11Output::SetClipboardSource(std::function<String()> source) {
    state_->clipboard_source = std::move(source);
}

bool X11Output::CreateWindow(int width, int height, const X11WindowSettings& settings, X11InputSink sink) {
    if (!Open()) return false;
    State& s = *state_;
    s.sink = std::move(sink);
    WindowPlace place = PlaceWindow(s.screen_width, s.screen_height, width, height, settings);
    char title[32];
    std::snprintf(title, sizeof(title), "Orvanto %s", settings.version.CStr());

    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(s.display, s.screen);
    attributes.border_pixel = BlackPixel(s.display, s.screen);
    s.window = XCreateWindow(s.display, s.root, place.x, place.y, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 0, s.depth, InputOutput, s.visual,
                             CWBackPixel | CWBorderPixel, &attributes);
    s.width = width;
    s.height = height;
    if (s.window == 0) {
        Close();
        return false;
    }
    XStoreName(s.display, s.window, title);
    s.wm_protocols = XInternAtom(s.display, "WM_PROTOCOLS", False);
    s.wm_delete = XInternAtom(s.display, "WM_DELETE_WINDOW", False);
    if (s.wm_protocols == None || s.wm_delete == None ||
        !XSetWMProtocols(s.display, s.window, &s.wm_delete, 1)) {
        Close();
        return false;
    }
    XSizeHints* hints = XAllocSizeHints();
    if (hints != nullptr) {
        hints->flags = PPosition | USPosition | PMinSize | PMaxSize;
        hints->x = place.x;
        hints->y = place.y;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(s.display, s.window, hints);
        XFree(hints);
    }
    // The events are chosen before the window is mapped: the first Expose repaints what was drawn
    // while the window was not yet viewable.
    XSelectInput(s.display, s.window,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     ButtonMotionMask | ExposureMask | StructureNotifyMask | FocusChangeMask);
    XMapWindow(s.display, s.window);
    if (settings.move_mouse) XWarpPointer(s.display, None, s.root, 0, 0, 0, 0, 32, 32);
    s.gc = DefaultGC(s.display, s.screen);

    // Made without pixels: PutRectOf lends it the screen's, and Image makes a copy only when asked.
    size_t row_bytes = static_cast<size_t>(width) * s.bytes_per_pixel;
    s.image = XCreateImage(s.display, s.visual, static_cast<unsigned>(s.depth), ZPixmap, 0, nullptr,
                           static_cast<unsigned>(width), static_cast<unsigned>(height), s.bits_per_pixel,
                           static_cast<int>(row_bytes));
    if (s.image == nullptr) {
        Close();
        return false;
    }
    s.clipboard = XInternAtom(s.display, "CLIPBOARD", False);
    s.compound_text = XInternAtom(s.display, "COMPOUND_TEXT", False);
    s.none_atom = XInternAtom(s.display, "NONE", False);
    s.net_wm_state = XInternAtom(s.display, "_NET_WM_STATE", False);
    s.net_wm_fullscreen = XInternAtom(s.display, "_NET_WM_STATE_FULLSCREEN", False);
    if (settings.full_screen) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = s.window;
        event.xclient.message_type = s.net_wm_state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;
        event.xclient.data.l[1] = static_cast<long>(s.net_wm_fullscreen);
        XSendEvent(s.display, s.root, False, SubstructureRedirectMask, &event);
    }
    // A round trip, so that the window is mapped and the pointer placed before anything is shown on
    // it: input that comes after the first window is shown cannot meet an unmapped window.
    XSync(s.display, False);
    Log(LogCategory::Flow, 2, "X-Window %dx%d at %d, %d", width, height, place.x, place.y);
    return true;
}

void X11Output::PutRect(int x, int y, int width, int height) {
    State& s = *state_;
    if (s.image == nullptr || s.lost) return;
    x = std::max(x, 0);
    y = std::max(y, 0);
    width = std::min(width, s.width - x);
    height = std::min(height, s.height - y);
    if (width <= 0 || height <= 0) return;
    if (s.source != nullptr) {
        // The screen's buffer may have been made again since the last call.
        if (!CanShow(*s.source)) return;
        s.image->data = reinterpret_cast<char*>(const_cast<uint8_t*>(s.source->Pixels()));
    } else if (!s.bitmap.HasPixels()) {
        return;
    }
    XPutImage(s.display, s.window, s.gc, s.image, x, y, x, y, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
}

void X11Output::EndPass() {
    if (state_->display == nullptr) return;
    if (!state_->lost) XFlush(state_->display);
    PumpEvents();
}

namespace {

void AnswerSelectionRequest(Display* display, const XSelectionRequestEvent& request, Atom compound_text,
                            Atom none_atom, const String& text) {
    XSelectionEvent answer{};
    answer.type = SelectionNotify;
    answer.display = request.display;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.time = request.time;
    answer.property = None;
    if (request.target == compound_text) {
        Atom property = request.property != None ? request.property : none_atom;
        XChangeProperty(display, request.requestor, property, compound_text, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.CStr()), static_cast<int>(text.Length()));
        answer.property = property;
    }
    XEvent event{};
    event.xselection = answer;
    XSendEvent(display, request.requestor, False, NoEventMask, &event);
    XFlush(display);
}

}  // namespace

bool X11Output::PumpEvents() {
    State& s = *state_;
    if (s.display == nullptr || s.window == 0) return false;
    bool any = false;
    XEvent event;
    while (!s.lost) {
        // Events that no mask selects are taken by their type: left in Xlib's queue they
        // would pile up there for as long as the program runs.
        bool found = XCheckWindowEvent(s.display, s.window, ~0L, &event) ||
                     XCheckTypedEvent(s.display, SelectionRequest, &event) ||
                     XCheckTypedEvent(s.display, ClientMessage, &event) ||
                     XCheckTypedEvent(s.display, MappingNotify, &event) ||
                     XCheckTypedEvent(s.display, SelectionClear, &event);
        if (!found) break;
        any = true;
        switch (event.type) {
            case KeyPress:
            case KeyRelease:
                if (s.sink.key) {
                    KeySym keysym = XLookupKeysym(&event.xkey, 0);
                    s.sink.key(static_cast<uint32_t>(keysym), event.type == KeyPress);
                }
                break;
            case ButtonPress:
                if (event.xbutton.button == 1 && s.sink.pointer)
                    s.sink.pointer(event.xbutton.x, event.xbutton.y, true);
                break;
            case ButtonRelease:
                if (event.xbutton.button == 1 && s.sink.pointer)
                    s.sink.pointer(event.xbutton.x, event.xbutton.y, false);
                break;
            case MotionNotify:
                if (s.sink.pointer)
                    s.sink.pointer(event.xmotion.x, event.xmotion.y,
                                   (event.xmotion.state & Button1Mask) != 0);
                break;
            case FocusOut:
                if (s.sink.focus_lost) s.sink.focus_lost();
                break;
            case Expose:
                PutRect(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
                break;
            case SelectionRequest:
                AnswerSelectionRequest(s.display, event.xselectionrequest, s.compound_text, s.none_atom,
                                       s.clipboard_source ? s.clipboard_source() : String());
                break;
            case MappingNotify:
                // Another keyboard map (setxkbmap, a remapped key): keys are looked up in the new one.
                if (event.xmapping.request != MappingPointer) XRefreshKeyboardMapping(&event.xmapping);
                break;
            case SelectionClear:
                // Another client owns the clipboard now; the stored text stays until it is fetched.
                break;
            case ClientMessage:
                if (event.xclient.window == s.window && event.xclient.format == 32 &&
                    static_cast<Atom>(event.xclient.data.l[0]) == s.wm_delete && s.sink.close_requested)
                    s.sink.close_requested();
                break;
            default:
                break;
        }
    }
    if (s.lost && !s.reported) {
        s.reported = true;
        if (s.sink.connection_lost) s.sink.connection_lost();
    }
    return any;
}

void X11Output::ClaimClipboard() {
    State& s = *state_;
    if (s.window == 0 || s.lost) return;
    XSetSelectionOwner(s.display, s.clipboard, s.window, CurrentTime);
    XFlush(s.display);
}

namespace {

// Reads and deletes a property of type (AnyPropertyType for any); nullopt when it is empty.
std::optional<String> TakeProperty(Display* display, ::Window window, Atom property, Atom type) {
    Atom actual_type;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 0, False, type, &actual_type, &format, &items,
                           &remaining, &data) != Success)
        return std::nullopt;
    if (data != nullptr) XFree(data);
    if (remaining == 0) return std::nullopt;
    data = nullptr;
    long length = static_cast<long>((remaining + 3) / 4);
    if (XGetWindowProperty(display, window, property, 0, length, True, type, &actual_type, &format, &items,
                           &remaining, &data) != Success)
        return std::nullopt;
    std::optional<String> text;
    if (data != nullptr) {
        text = String(data, static_cast<int>(items * static_cast<unsigned long>(format) / 8));
        XFree(data);
    }
    return text;
}

}  // namespace

std::optional<String> X11Output::FetchClipboard() {
    State& s = *state_;
    if (s.window == 0 || s.lost) return std::nullopt;
    ::Window owner = XGetSelectionOwner(s.display, s.clipboard);
    if (owner == None || owner == s.window) return std::nullopt;
    XConvertSelection(s.display, s.clipboard, s.compound_text, None, s.window, CurrentTime);
    XFlush(s.display);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    XEvent event;
    for (;;) {
        if (XCheckTypedWindowEvent(s.display, s.window, SelectionNotify, &event)) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0 || s.lost) {
            if (!s.lost) Log(LogCategory::Debug, 2, "no answer from the clipboard's owner");
            PumpEvents();
            return std::nullopt;
        }
        pollfd ready{ConnectionNumber(s.display), POLLIN, 0};
        poll(&ready, 1, static_cast<int>(left.count()));
    }
    std::optional<String> text = TakeProperty(s.display, s.window, s.compound_text, AnyPropertyType);
    if (!text) text = TakeProperty(s.display, s.window, s.none_atom, s.compound_text);
    // The replies may have brought events along; they wait in Xlib's queue, not on the socket.
    PumpEvents();
    return text;
}

void X11Output::Close() {
    State& s = *state_;
    if (s.image != nullptr) {
        // The pixels belong to the bitmaps, not to Xlib.
        s.image->data = nullptr;
        XDestroyImage(s.image);
    }
    s.bitmap = Bitmap();
    // A broken connection takes the window with it; closing the display then only frees Xlib's side.
    if (s.window != 0 && !s.lost) XDestroyWindow(s.display, s.window);
    if (s.display != nullptr) XCloseDisplay(s.display);
    auto source = std::move(s.clipboard_source);
    s = State();
    s.clipboard_source = std::move(source);
}
