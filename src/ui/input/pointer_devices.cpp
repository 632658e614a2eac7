#include "ui/input/pointer_devices.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glob.h>
#include <linux/input.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "ui/input/input_link.h"
#include "ui/input/pointer.h"

namespace {
constexpr int kMaxInputDevices = 32;
constexpr int kUpdateDevicesMs = 5000;
constexpr int kDefaultUdpPort = 11005;

struct InputDevice {
    String name;
    int fd = -1;
    InputEventState state;
};

struct Devices {
    int type = 0;
    int fd = -1;  // serial or PS/2
    std::unique_ptr<PointerPacketDecoder> decoder;
    int udp = -1;
    int udp_port = -1;
    bool filter = false;
    std::vector<std::unique_ptr<InputDevice>> inputs;  // sorted by name
    bool suspended = false;
    // Relative devices move this position in the display's frame (turned on a turned screen).
    int display_x = 320;
    int display_y = 240;
};
Devices devices;

bool DisplayActive() { return !Link().display_active || Link().display_active(); }

PointerMapping Mapping() {
    const PointerScreen& s = Pointer().screen;
    PointerMapping m{s.display_width, s.display_height, s.width, s.height};
    if (s.tilt90) std::swap(m.screen_width, m.screen_height);
    return m;
}

// The screen as the display sees it: width and height exchanged on a turned screen.
void ScreenBounds(int& width, int& height) {
    const PointerScreen& s = Pointer().screen;
    width = s.tilt90 ? s.height : s.width;
    height = s.tilt90 ? s.width : s.height;
}

void ReportRaw(const RawPointer& raw) {
    if (raw.relative) {
        int width, height;
        ScreenBounds(width, height);
        const int x = devices.display_x = std::clamp(devices.display_x + AcceleratePs2(raw.x), 0, width - 1);
        const int y = devices.display_y = std::clamp(devices.display_y - AcceleratePs2(raw.y), 0, height - 1);
        TransformPointer(x, y, raw.pressed ? 1 : 0, false);
        return;
    }
    int x, y;
    MapRawPointer(raw, Mapping(), x, y);
    TransformPointer(x, y, raw.pressed ? 1 : 0, true);
}

speed_t SpeedOf(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B38400;
    }
}

void SetUpSerialLine(int fd, int type, int baud) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    if (baud <= 0) {
        const bool slow = (type >= 7 && type <= 12) || type == 15 || type == 17 || type == 18;
        baud = slow ? 9600 : (type == 6 || type == 19) ? 19200 : 38400;
    }
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CRTSCTS);
    t.c_iflag = 0;
    if (type == 15) {
        t.c_cflag |= CS7 | CRTSCTS;
        t.c_iflag = IGNBRK | ISTRIP;
    } else if (type == 12) {
        t.c_cflag |= CS8;
        t.c_iflag = IGNPAR;
    } else if (type == 17) {
        t.c_cflag |= CS8 | PARENB | PARODD | CRTSCTS;
    } else {
        t.c_cflag |= CS8 | CRTSCTS;
        t.c_iflag = IGNPAR;
    }
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, SpeedOf(baud));
    cfsetospeed(&t, SpeedOf(baud));
    tcflush(fd, TCIFLUSH);
    tcsetattr(fd, TCSANOW, &t);
    if (type == 15) {
        int bits = TIOCM_DTR;
        ioctl(fd, TIOCMBIS, &bits);
    }
}

bool DeviceCallback(void*) {
    if (devices.fd < 0 || !devices.decoder) return false;
    if (!devices.decoder->Collecting() && Link().pointer_input_allowed && !Link().pointer_input_allowed())
        return false;
    uint8_t buffer[256];
    const int record = PointerRecordLength(devices.type);
    const ssize_t n = read(devices.fd, buffer, record ? static_cast<size_t>(record) : sizeof buffer);
    if (n <= 0) return false;
    if (!DisplayActive()) return true;
    FeedPointerBytes(*devices.decoder, std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
    return true;
}

void ResetHistories(InputEventState& s) {
    s.samples = 0;
    s.reported = false;
}

void InputSync(InputEventState& s) {
    if (s.moved) {
        int width, height;
        ScreenBounds(width, height);
        const int x = devices.display_x = std::clamp(devices.display_x + s.dx, 0, width - 1);
        const int y = devices.display_y = std::clamp(devices.display_y + s.dy, 0, height - 1);
        TransformPointer(x, y, s.pending_button >= 0 ? s.pending_button : Pointer().present.buttons, false);
        s.moved = false;
        s.dx = s.dy = 0;
        s.pending_button = -1;
        return;
    }
    const int button = s.pending_button >= 0 ? s.pending_button : Pointer().present.buttons;
    if (s.has_x && s.has_y && (s.abs_x || s.abs_y || button)) {
        const int x = s.abs_x, y = s.abs_y;
        if (!devices.filter) {
            TransformPointer(x, y, button, true);
        } else if (button) {
            s.history_x[s.samples % 7] = x;
            s.history_y[s.samples % 7] = y;
            ++s.samples;
            if (s.samples >= 8) {
                s.last_x = MedianOfSeven(s.history_x);
                s.last_y = MedianOfSeven(s.history_y);
                s.reported = true;
                TransformPointer(s.last_x, s.last_y, 1, true);
            }
        } else {
            if (s.reported) TransformPointer(s.last_x, s.last_y, 0, true);
            ResetHistories(s);
        }
    } else if (s.has_x && s.has_y && !s.abs_x && !s.abs_y && !button) {
        s.has_x = s.has_y = false;
    } else if (s.pending_button >= 0) {
        if (devices.filter && s.pending_button == 0) {
            if (s.reported) TransformPointer(s.last_x, s.last_y, 0, true);
            ResetHistories(s);
        } else {
            QueuePointerButtons(s.pending_button);
        }
    }
    s.pending_button = -1;
}

bool InputDeviceCallback(void* context);

void OpenInputDevice(const String& name) {
    if (static_cast<int>(devices.inputs.size()) >= kMaxInputDevices) return;
    for (const auto& d : devices.inputs)
        if (d->name == name) return;
    struct stat st {};
    if (stat(name.CStr(), &st) != 0 || S_ISDIR(st.st_mode)) return;
    const int fd = open(name.CStr(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return;
    auto device = std::make_unique<InputDevice>();
    device->name = name;
    device->fd = fd;
    InputDevice* raw = device.get();
    devices.inputs.push_back(std::move(device));
    std::sort(devices.inputs.begin(), devices.inputs.end(),
              [](const auto& a, const auto& b) { return a->name < b->name; });
    RegisterProcess("Input device process", InputDeviceCallback, raw, kRunsWhenRestricted);
    SetProcessHandle(InputDeviceCallback, raw, fd);
}

bool InputDeviceCallback(void* context) {
    InputDevice* device = static_cast<InputDevice*>(context);
    bool any = false;
    for (;;) {
        input_event event;
        const ssize_t n = read(device->fd, &event, sizeof event);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
        if (n < 0) {
            // The device went away: open the set again.
            CloseInputEventDevices();
            OpenInputEventDevices();
            return true;
        }
        if (n != static_cast<ssize_t>(sizeof event)) break;
        any = true;
        if (!DisplayActive()) continue;
        ApplyInputEvent(device->state, event.type, event.code, event.value);
    }
    return any;
}

bool RefreshCallback(void*) {
    RefreshInputEventDevices();
    return false;
}

bool UdpCallback(void*) {
    if (devices.udp < 0) return false;
    bool any = false;
    uint8_t buffer[64];
    for (;;) {
        const ssize_t n = recv(devices.udp, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) break;
        any = true;
        ApplyPointerDatagramBytes(std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
    }
    return any;
}

void OpenUdpPort() {
    int port = ProgramSettings.GetInt("MOUSEPORT");
    if (port < 0) return;
    if (port == 0) port = kDefaultUdpPort;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // Only programs on this machine may move the pointer.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return;
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    devices.udp = fd;
    devices.udp_port = ntohs(address.sin_port);
    RegisterProcess("Pointer universal driver", UdpCallback, nullptr, kRunsWhenRestricted);
    SetProcessHandle(UdpCallback, nullptr, fd);
}
}  // namespace

void FeedPointerBytes(PointerPacketDecoder& decoder, std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes)
        if (const auto raw = decoder.Feed(byte)) ReportRaw(*raw);
}

void ApplyInputEvent(InputEventState& s, int type, int code, int value) {
    switch (type) {
        case EV_KEY:
            if (code >= 272 && code <= 351) s.pending_button = value ? 1 : 0;
            break;
        case EV_REL:
            if (code == REL_X)
                s.dx += value;
            else if (code == REL_Y)
                s.dy += value;
            else
                break;
            s.moved = true;
            s.has_x = s.has_y = false;
            SetTouchMode(false);
            break;
        case EV_ABS:
            if (code > 24) break;
            if (code == 24) {
                s.pending_button = value != 0;
                break;
            }
            if (code == 0 || code == 2 || code == 16 || code == 18 || code == 20 || code == 22) {
                s.abs_x = value;
                s.has_x = true;
            } else if (code == 1 || code == 3 || code == 17 || code == 19 || code == 21 || code == 23) {
                s.abs_y = value;
                s.has_y = true;
            } else {
                break;
            }
            SetTouchMode(true);
            break;
        case EV_SYN:
            InputSync(s);
            break;
        default:
            break;
    }
}

void ApplyPointerDatagramBytes(std::span<const uint8_t> bytes) {
    const auto datagram = ParsePointerDatagram(bytes);
    if (!datagram) return;
    int width, height;
    ScreenBounds(width, height);
    const PointerSample present = Pointer().present;
    int x = present.x, y = present.y, buttons = present.buttons;
    ApplyPointerDatagram(*datagram, width, height, x, y, buttons);
    TransformPointer(x, y, buttons, (datagram->options & 1) != 0);
}

int PointerUdpPort() { return devices.udp_port; }

bool OpenPointerDevice() {
    const String device = ProgramSettings.GetText("TOUCHDEVICE");
    int fd = -1;
    if (!device.IsEmpty()) {
        fd = open(device.CStr(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && devices.type != kPointerInputEvents) {
            const String setting = ProgramSettings.GetText("POINTER");
            const int comma = setting.Find(",");
            const int baud =
                comma >= 0 ? static_cast<int>(String(setting.View().substr(comma + 1)).ToInt()) : 0;
            SetUpSerialLine(fd, devices.type, baud);
        }
    } else {
        fd = open("/dev/psaux", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) fd = open("/dev/misc/psaux", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) return false;
    devices.fd = fd;
    devices.decoder = std::make_unique<PointerPacketDecoder>(devices.type);
    RegisterProcess("Pointer device process", DeviceCallback, nullptr, kRunsWhenRestricted);
    SetProcessHandle(DeviceCallback, nullptr, fd);
    return true;
}

void OpenInputEventDevices() {
    const String pattern = ProgramSettings.GetText("TOUCHDEVICE");
    if (pattern.IsEmpty()) return;
    glob_t found{};
    if (glob(pattern.CStr(), 0, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i) OpenInputDevice(String(found.gl_pathv[i]));
    globfree(&found);
}

void RefreshInputEventDevices() { OpenInputEventDevices(); }

void CloseInputEventDevices() {
    for (auto& d : devices.inputs) {
        UnregisterProcess(InputDeviceCallback, d.get());
        close(d->fd);
    }
    devices.inputs.clear();
}

void InitPointer() {
    if (ProgramSettings.GetInt("VNCExclusive") != 0) return;
    OpenUdpPort();
    const String setting = ProgramSettings.GetText("POINTER");
    devices.filter = ProgramSettings.GetInt("FilterInput") != 0;
    const int comma = setting.Find(",");
    const String name = comma >= 0 ? String(setting.View().substr(0, comma)) : setting;
    if (name.IsEmpty()) return;
    Log(LogCategory::Flow, 3, "registering pointer %s", name.CStr());
    if (comma >= 0)
        Log(LogCategory::Flow, 3, "  at baudrate %d",
            static_cast<int>(String(setting.View().substr(comma + 1)).ToInt()));
    devices.type = PointerTypeOf(name.View());
    if (devices.type == 0) {
        Log(LogCategory::Flow, 1, "ERROR: unknown pointer type %s", name.CStr());
        return;
    }
    bool opened;
    if (devices.type == kPointerInputEvents) {
        OpenInputEventDevices();
        opened = !devices.inputs.empty();
        RegisterProcess("Updated input devices", RefreshCallback, nullptr, kRunsWhenRestricted);
        SetProcessPeriod(RefreshCallback, nullptr, kUpdateDevicesMs);
    } else {
        opened = OpenPointerDevice();
    }
    if (!opened) Log(LogCategory::Flow, 1, "error: could not open input device");
}

void ClosePointerDevices() {
    CloseInputEventDevices();
    UnregisterProcess(RefreshCallback, nullptr);
    if (devices.fd >= 0) {
        UnregisterProcess(DeviceCallback, nullptr);
        close(devices.fd);
        devices.fd = -1;
    }
    devices.decoder.reset();
    if (devices.udp >= 0) {
        UnregisterProcess(UdpCallback, nullptr);
        close(devices.udp);
        devices.udp = -1;
        devices.udp_port = -1;
    }
}

void SuspendPointerInput() {
    devices.suspended = true;
    if (devices.fd >= 0) SetProcessHandle(DeviceCallback, nullptr, -1);
    for (auto& d : devices.inputs) SetProcessHandle(InputDeviceCallback, d.get(), -1);
}

void ResumePointerInput() {
    devices.suspended = false;
    if (devices.fd >= 0) SetProcessHandle(DeviceCallback, nullptr, devices.fd);
    for (auto& d : devices.inputs) SetProcessHandle(InputDeviceCallback, d.get(), d->fd);
}
