#pragma once
// RequestScreen ("Request Screen"): a kitchen or bar display that takes the orders the sales side
// would otherwise print on a production ticket. Each order becomes a box that ages through four
// states; the cook bumps boxes off (at most the last 16 can be brought back), and a bump tells the
// other monitors and, when one is named, a follow-up monitor or a printer that production ended.
// The active requests are kept in a request file of their own, so they survive a restart; a file
// saved more than a day ago is dropped. The window that shows a monitor registers a view here.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"
#include "foundation/text/string.h"
#include "sales/lines/order_line_list.h"

class XmlNode;

// One request on a monitor.
struct MonitorRequest {
    static constexpr int kMaxTitle = 63;

    OrderLineList lines;               // flattened: menu components are lines of their own
    std::vector<uint8_t> indentation;  // indentation level per line, built when first drawn
    int timestamp = 0;                 // program-local seconds at arrival
    String title;
    int state = 0;          // 0 new, 1 normal, 2 medium, 3 serious delay reached
    int table_number = -1;  // -1: no table
    int process = 0;        // negative: kept once per table while the order is typed
    int color = 0;
    bool local_color = false;
    bool cancel = false;  // request type 2 or 3
    int request_type = 0;

    // The "reqdoc" element of the request file and of quantity updates.
    void Write(XmlNode& reqdoc) const;
    static std::unique_ptr<MonitorRequest> Read(const XmlNode& reqdoc);
};

class RequestScreen : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x01010004;
    static constexpr int kMaxDone = 16;
    static constexpr int kLocals = 99;
    // Device message codes (first byte).
    static constexpr uint8_t kRequestCode = 3;
    static constexpr uint8_t kCloseDayCode = 5;
    static constexpr uint8_t kQuantityUpdateCode = 11;

    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;

    // Removes the selected request; done records the production events and marks the end.
    void Bump(bool done);
    // Brings back the last bumped request (nothing when none).
    void Undo();

    // The request file of this monitor: the first monitor of the terminal keeps the terminal's
    // name, any further one adds its device code, so that two monitors never share one file.
    String FilePath() const;
    // Writes / reads the request file (reading keeps the lists empty on error, deletes a stale file).
    void Save();
    void Load();

    std::span<const std::unique_ptr<MonitorRequest>> Active() const { return active_; }
    std::span<const std::unique_ptr<MonitorRequest>> Done() const { return done_; }
    int selected = 0;
    int page = 0;
    int page_count = 1;
    int first_shown = 1000000;
    int last_shown = -1;
    // The palette colour of local number i + 1.
    int LocalColor(int local) const { return local >= 1 && local <= kLocals ? local_colors_[local - 1] : 0; }
    void LoadLocalColors();

  private:
    void OnRequest(std::span<const uint8_t> message);
    void OnQuantityUpdate(std::span<const uint8_t> body);
    void OnCloseDay();
    void Age();
    void MarkProductionEnd(const MonitorRequest& request, int sign);
    void PrintProductionEnd(const MonitorRequest& request, uint32_t printer);
    void RecordEvent(const MonitorRequest& request, int event);
    bool StaysWithTable(const MonitorRequest& request) const;
    int Setting(const char* key) const { return Config().GetInt(key); }
    void Refresh();

    std::vector<std::unique_ptr<MonitorRequest>> done_;
    std::vector<std::unique_ptr<MonitorRequest>> active_;
    int local_colors_[kLocals] = {};
    int64_t last_tick_ = 0;
    int64_t last_second_ = 0;
};

extern const DeviceType kRequestScreenType;

// The title of a request (DELIVERED_EVENT and PROCDIGITS as given).
String RequestTitle(int process, std::string_view message_title, int proc_digits, bool delivered_event);
