#include "drivers/dispensers/beverage_dispenser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "data/catalogue/product_records.h"
#include "data/catalogue/sensor_records.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "devices/config/device_config.h"
#include "devices/links/device_connection.h"
#include "documents/jobs/print_job.h"
#include "foundation/core/error_types.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "sales/kitchen/order_ticket.h"
#include "sales/pricing/prices.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kEtb = 0x17;
constexpr size_t kBufferBytes = 128;
constexpr int64_t kReportTicks = 5460;  // 60 s
constexpr int kNotUsedClass = 10;
constexpr int kFreeClass = 11;

std::unique_ptr<Device> CreateBeverageDispenser(uint32_t) { return std::make_unique<BeverageDispenser>(); }

std::string Key(const char* format, int a) { return std::string(String::Format(format, a).View()); }
std::string Key(const char* format, int a, int b) { return std::string(String::Format(format, a, b).View()); }

// The button's configuration: class x 1000 + value, 10000 + value for "not used", 11000 + value for
// "free", or -1 when the button is not configured.
int ButtonCode(const DeviceConfig& config, int button) {
    for (int c = 0; c < BeverageDispenser::kClasses; ++c)
        if (config.Has(Key("Match.%d.%d", c, button)))
            return c * 1000 + config.GetInt(Key("Match.%d.%d", c, button));
    if (config.Has(Key("NUsed.%d", button)))
        return kNotUsedClass * 1000 + config.GetInt(Key("NUsed.%d", button));
    if (config.Has(Key("Free.%d", button))) return kFreeClass * 1000 + config.GetInt(Key("Free.%d", button));
    return -1;
}

Table* CreditTable() { return Table::Lookup(BeverageCreditRecord::kTableName); }

void QueueDeviceError(const String& text) { QueueError(ErrorType::Devices, text.CStr()); }

}  // namespace

void BeverageDispenser::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    for (int c = 0; c < kClasses; ++c) fillups_[c] = config.GetInt(Key("Fillup.%d", c));
}

void BeverageDispenser::Init() {
    frame_.clear();
    in_frame_ = false;
    last_report_ = GetTicks();
}

void BeverageDispenser::Poll() {
    if (DeviceLinkEnd* link = Input(0)) {
        for (int byte; (byte = link->ReadByte()) >= 0;) {
            if (frame_.size() >= kBufferBytes) {
                frame_.clear();
                in_frame_ = false;
            }
            if (byte == kStx) in_frame_ = true;
            if (!in_frame_) continue;
            frame_.push_back(static_cast<char>(byte));
            if (byte == kEtb) {
                HandleFrame();
                frame_.clear();
                in_frame_ = false;
            }
        }
    }
    if (GetTicks() - last_report_ > kReportTicks) ReportExtraCredits();
}

void BeverageDispenser::HandleFrame() {
    const size_t etx = frame_.rfind(static_cast<char>(kEtx));
    if (etx == std::string::npos || etx < 1 || frame_.size() < etx + 4) return;
    uint8_t check = 0;
    for (size_t i = 1; i <= etx; ++i) check ^= static_cast<uint8_t>(frame_[i]);
    if (frame_.compare(etx + 1, 2, String::Format("%02X", check).View()) != 0) return;
    const std::string body = frame_.substr(1, etx - 1);
    if (body.empty()) return;
    std::string answer;
    switch (body[0]) {
        case 'C':
            answer = "C0000000";
            break;
        case 'I': {
            const int button = std::atoi(body.substr(1, 3).c_str());
            const int flag = body.size() > 4 ? body[4] - '0' : 0;
            answer = Authorise(button, flag) ? "I1" : "I0";
            break;
        }
        case 'S':
            answer = std::string("S1\x80\x35\x80", 5);
            break;
        case 'V':
            break;
        case 'X':
            answer = "X21026101";
            break;
        default:
            return;  // unknown commands are not answered
    }
    const uint8_t ack = kAck;
    Input(0)->Write(std::span<const uint8_t>(&ack, 1));
    if (!answer.empty()) Answer(answer);
}

void BeverageDispenser::Answer(std::string_view body) {
    std::string frame(1, static_cast<char>(kStx));
    frame += body;
    frame.push_back(static_cast<char>(kEtx));
    uint8_t check = 0;
    for (size_t i = 1; i < frame.size(); ++i) check ^= static_cast<uint8_t>(frame[i]);
    frame += String::Format("%02X", check).View();
    frame.push_back(static_cast<char>(kEtb));
    Input(0)->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()));
}

double BeverageDispenser::Credits(int beverage_class, bool& found) const {
    found = false;
    Table* table = CreditTable();
    if (!table) return 0;
    auto record = table->Get<BeverageCreditRecord>({DeviceNumber(), beverage_class});
    if (!record) return 0;
    found = true;
    return record->qtd;
}

void BeverageDispenser::SetCredits(int beverage_class, double credits) {
    Table* table = CreditTable();
    if (!table) return;
    BeverageCreditRecord record{};
    record.device = DeviceNumber();
    record.classe = beverage_class;
    record.qtd = credits;
    (void)table->Put(&record, true);
    (void)table->Save();
}

bool BeverageDispenser::Authorise(int button, int flag) {
    const DeviceConfig& config = Config();
    const int code = ButtonCode(config, button);
    if (code < 0) {
        QueueDeviceError(
            String::Format(Translate("Button %d is not configured on the Coffee Machine device."), button));
        return false;
    }
    const int beverage_class = code / 1000;
    const int value = code % 1000;
    if (beverage_class == kNotUsedClass) return false;
    if (beverage_class == kFreeClass) return true;
    if (value == 0) {
        if (fillups_[beverage_class] <= 0) return false;
        --fillups_[beverage_class];
        return true;
    }
    bool found = false;
    const double credits = Credits(beverage_class, found);
    if (!found) return false;
    if (flag == 0) return true;
    const double limit = config.GetInt(Key("Match.%d.MaxCred", beverage_class));
    const double rest = credits - value;
    if (rest < -limit) {
        QueueDeviceError(String::Format(
            Translate("Coffee Machine: Class %d:\nExtra Credits limit can't be exceeded: %.0f"),
            beverage_class, limit));
        return false;
    }
    if (rest < -1e-6)
        QueueDeviceError(
            String::Format(Translate("Coffee Machine: Class %d:\nExtra Credits: %.0f\nLimit: %.0f"),
                           beverage_class, -rest, limit));
    fillups_[beverage_class] = config.GetInt(Key("Match.%d.Fillup", beverage_class));
    SetCredits(beverage_class, rest);
    return true;
}

void BeverageDispenser::AddCredits(int beverage_class, double quantity) {
    if (std::fabs(quantity) <= 1e-6) return;
    bool found = false;
    const double credits = Credits(beverage_class, found);
    SetCredits(beverage_class, credits + quantity);
}

int BeverageDispenser::Control(std::span<const uint8_t> message) {
    std::optional<MonitorOrder> order = ReadMonitorOrder(message);
    if (!order) return 0;
    // An order still being typed (no process yet) is not sold, and a waste cancellation gives
    // nothing back.
    if (order->process < 0 || order->kind == OrderKind::WasteCancellation) return 0;
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    double sums[kClasses] = {};
    for (int i = 0; i < order->lines.Count(); ++i) {
        const LineItem& item = order->lines.At(i).main;
        std::optional<ProductRecord> product;
        if (products) product = products->GetByCode<ProductRecord>(item.product_code);
        if (!product) return 1;
        const int beverage_class = std::clamp(static_cast<int>(product->class_), 0, kClasses - 1);
        sums[beverage_class] += item.qnt;
    }
    const double sign = order->kind == OrderKind::Cancellation ? -1 : 1;
    Table* table = CreditTable();
    if (!table) return 0;
    bool changed = false;
    for (int c = 0; c < kClasses; ++c) {
        if (std::fabs(sums[c]) <= 1e-6) continue;
        auto record = table->Get<BeverageCreditRecord>({DeviceNumber(), c});
        BeverageCreditRecord updated{};
        updated.device = DeviceNumber();
        updated.classe = c;
        updated.qtd = (record ? record->qtd : 0) + sign * sums[c];
        (void)table->Put(&updated, true);
        changed = true;
    }
    if (changed) (void)table->Save();
    return 0;
}

void BeverageDispenser::ReportExtraCredits() {
    last_report_ = GetTicks();
    Table* table = CreditTable();
    if (!table) return;
    for (int i = 0; i < table->Count(); ++i) {
        auto record = table->GetAt<BeverageCreditRecord>(i);
        if (!record || record->qtd >= -1e-6) continue;
        QueueDeviceError(
            String::Format(Translate("Coffee Machine: Class %d:\nExtra Credits: %.0f\nLimit: %.0f"),
                           static_cast<int>(record->classe), -record->qtd,
                           static_cast<double>(Config().GetInt(Key("Match.%d.MaxCred", record->classe)))));
    }
}

bool PrintBeverageCredits() {
    Table* table = CreditTable();
    if (!table) return false;
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddDoubleCentredLine(Translate("Beverage Credits\aLEN 20"));
    job.AddControl(PrintCode::LineFeed);
    const PackedDate day = DayToDate(CurrentBusinessDay());
    const TimeOfDay now = SplitUnixTime(LocalTimeSeconds()).time;
    job.AddLine(
        String::Format("%02d:%02d %02d/%02d/%04d", now.hours, now.minutes, day.Day(), day.Month(), day.Year())
            .View());
    bool printed = false;
    bool negative = false;
    int device = -1;
    const DeviceConfig* config = nullptr;
    for (int i = 0; i < table->Count(); ++i) {
        auto record = table->GetAt<BeverageCreditRecord>(i);
        if (!record) continue;
        if (record->device != device) {
            device = record->device;
            config = FindDeviceConfig(0x01010000u | static_cast<uint32_t>(device));
            if (config) {
                job.AddControl(PrintCode::LineFeed);
                job.AddLine(String::Format(Translate("Device: %s"), config->GetString("NAME").CStr()).View());
            }
        }
        if (!config) continue;
        job.AddLine(String::Format("    Class:%d Credits:%.0f", static_cast<int>(record->classe), record->qtd)
                        .View());
        printed = true;
        if (record->qtd < -1e-6) negative = true;
    }
    job.AddControl(PrintCode::LineFeed);
    job.AddControl(PrintCode::EndDocument);
    if (printed) job.Send(SystemPrinterNumber());
    return negative;
}

// ---- The configuration dialog ----

namespace {

// The button lists of the dialog: three of the chosen class, two of every class.
struct ButtonList {
    const char* caption;
    bool per_class;
    const char* key;  // printf form: class and button, or button alone
    int value;        // what the key holds
};
constexpr ButtonList kLists[] = {
    {"1 Unit", true, "Match.%d.%d", 1},  {"Fill up", true, "Match.%d.%d", 0},
    {"2 Units", true, "Match.%d.%d", 2}, {"Not used", false, "NUsed.%d", 0},
    {"Free use", false, "Free.%d", 1},
};
constexpr int kListCount = 5;
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kClassList = 3;
constexpr int kAddBase = 10;
constexpr int kRemoveBase = 20;
constexpr int kListBase = 30;

class BeverageDispenserDialog {
  public:
    explicit BeverageDispenserDialog(DeviceConfig& config)
        : config_(config),
          copy_(config),
          window_(10, 2, 61, 48, Translate("Coffee Machine")),
          name_(&window_, 1, 1, 40, config.GetString("NAME").CStr(), 0, true, 4, Translate("Name"), 0, 30,
                false, 0),
          classes_(&window_, 1, 8, 10, 30, Translate("Product Class"), kClassList),
          extra_(&window_, 1, 40, 10, "", 0, true, 5, Translate("Extra credits"), 0, 6, false, 0),
          ok_(&window_, 49, 41, 11, 6, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 37, 41, 11, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 0) {
        for (int c = 0; c < BeverageDispenser::kClasses; ++c) {
            classes_.AddItem(String::Format("%d", c).CStr(), c, 0);
            copy_.SetInt(Key("Match.%d.Fillup", c), 1);
        }
        classes_.SetSelected(0);
        for (int i = 0; i < kListCount; ++i) {
            const int left = 12 + (i % 3) * 16;
            const int top = i < 3 ? 1 : 21;
            lists_[i].Init(&window_, left, top + 7, 15, 9, Translate(kLists[i].caption), kListBase + i);
            numbers_[i].Init(&window_, left, top + 17, 6, "", 0, true, 40 + i, Translate("Button nr"), 0, 3,
                             false, 0);
            add_[i].Init(&window_, left + 7, top + 16, 4, 3, "+", kAddBase + i, -1, 0);
            remove_[i].Init(&window_, left + 11, top + 16, 4, 3, "-", kRemoveBase + i, -1, 0);
        }
        ShowClass();
    }

    void Run() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == kOk || code == kCancel) {
                PendingToolbarCommand = kToolbarNone;
                window_.hide();
                if (code == kOk) Store();
                return;
            }
            if (code == kClassList) {
                KeepExtraCredits();
                ShowClass();
            } else if (code >= kAddBase && code < kAddBase + kListCount) {
                AddButton(code - kAddBase);
            } else if (code >= kRemoveBase && code < kRemoveBase + kListCount) {
                RemoveButton(code - kRemoveBase);
            }
        }
    }

  private:
    int Class() const { return std::max(classes_.SelectedCode(), 0); }
    std::string ListKey(int list, int button) const {
        return kLists[list].per_class ? Key(kLists[list].key, Class(), button)
                                      : Key(kLists[list].key, button);
    }

    void ShowClass() {
        for (int i = 0; i < kListCount; ++i) {
            lists_[i].Clear();
            std::vector<int> buttons;
            for (int button = 1; button <= 999; ++button) {
                const std::string key = ListKey(i, button);
                if (copy_.Has(key) && copy_.GetInt(key) == kLists[i].value) buttons.push_back(button);
            }
            for (int button : buttons) lists_[i].AddItem(String::Format("%d", button).CStr(), button, 0);
            lists_[i].Draw();
        }
        extra_.SetInt(copy_.GetInt(Key("Match.%d.MaxCred", Class())));
    }

    // The extra credits typed for the class shown until now.
    void KeepExtraCredits() {
        copy_.SetInt(Key("Match.%d.MaxCred", last_class_), std::atoi(extra_.GetText().CStr()));
        last_class_ = Class();
    }

    void AddButton(int list) {
        String text = numbers_[list].GetText();
        const int button = std::atoi(text.CStr());
        if (text.Trim().IsEmpty() || button <= 0) {
            ErrorBox(ErrorType::Devices, Translate("You must fill the button number."));
            return;
        }
        if (ButtonCode(copy_, button) >= 0) {
            ErrorBox(ErrorType::Devices, Translate("Duplicate button number."));
            return;
        }
        copy_.SetInt(ListKey(list, button), kLists[list].value);
        numbers_[list].SetText("");
        ShowClass();
    }

    void RemoveButton(int list) {
        const int button = lists_[list].SelectedCode();
        if (button <= 0) return;
        copy_.Remove(ListKey(list, button));
        ShowClass();
    }

    void Store() {
        KeepExtraCredits();
        copy_.SetString("NAME", name_.GetText().View());
        config_ = copy_;
    }

    DeviceConfig& config_;
    DeviceConfig copy_;
    int last_class_ = 0;
    Window window_;
    Edit name_;
    ListBox classes_;
    ListBox lists_[kListCount];
    Edit numbers_[kListCount];
    Button add_[kListCount];
    Button remove_[kListCount];
    Edit extra_;
    Button ok_;
    Button cancel_;
};

void ConfigureBeverageDispenser(DeviceConfig& config) { BeverageDispenserDialog(config).Run(); }

}  // namespace

extern const DeviceType kBeverageDispenserType{BeverageDispenser::kTypeId,
                                               "Coffee Machine",
                                               CreateBeverageDispenser,
                                               ConfigureBeverageDispenser,
                                               nullptr,
                                               0,
                                               1,
                                               81,
                                               99,
                                               nullptr};
