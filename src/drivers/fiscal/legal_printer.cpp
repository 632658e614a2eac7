#include "drivers/fiscal/legal_printer.h"

#include <array>

#include "data/site/business_day.h"
#include "devices/links/device_connection.h"
#include "devices/printers/printer_device.h"
#include "drivers/fiscal/fiscal_protocols.h"
#include "foundation/log/log.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 2;

constexpr std::array<const char*, 11> kModelNames = {
    "Bematech",      "Sweda micropos",  "Sarema Record",     "Sweda Labor",    "Fasy",        "Daruma FS-345",
    "Daruma FS-600", "ICS MicroP.O.S.", "EPSON TM-T81 FBII", "Sweda IF ST200", "Tremol FP05",
};

std::unique_ptr<Device> CreateLegalPrinter(uint32_t) { return std::make_unique<LegalPrinter>(); }

// The day a day-close message names (offset 4), else today's business day.
DayNumber DayCloseDay(std::span<const uint8_t> message) {
    WireReader reader(message);
    if (reader.Seek(4))
        if (auto day = reader.U32(); day && *day != 0) return static_cast<DayNumber>(*day);
    return CurrentBusinessDay();
}

}  // namespace

std::span<const char* const> FiscalModelNames() { return kModelNames; }

LegalPrinter::LegalPrinter() = default;
LegalPrinter::~LegalPrinter() = default;

void LegalPrinter::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    const int model = config.GetInt("PRINTERTYPE");
    model_ = model >= 1 && model <= 11 ? static_cast<FiscalModel>(model) : FiscalModel::None;
    ignored_ = config.GetInt("STATUS") == 1;
}

std::unique_ptr<FiscalProtocol> LegalPrinter::MakeProtocol() {
    switch (model_) {
        case FiscalModel::None:
            return nullptr;
        case FiscalModel::Bematech:
            return MakeBematechProtocol(*this);
        case FiscalModel::SwedaMicropos:
        case FiscalModel::SwedaLabor:
        case FiscalModel::Ics:
            return MakeKxProtocol(*this);
        case FiscalModel::Sarema:
            return MakeSaremaProtocol(*this);
        case FiscalModel::Fasy:
            return MakeFasyProtocol(*this);
        case FiscalModel::DarumaFs345:
            return MakeFs345Protocol(*this);
        case FiscalModel::DarumaFs600:
            return MakeFs600Protocol(*this);
        case FiscalModel::Epson:
            return MakeEpsonProtocol(*this);
        case FiscalModel::SwedaSt200:
            return MakeSwedaSt200Protocol(*this);
        case FiscalModel::Tremol:
            return MakeTremolProtocol(*this);
    }
    return nullptr;
}

void LegalPrinter::Init() {
    // What an earlier start left toward the port is stale.
    if (DeviceLinkEnd* link = Input(0)) link->Connection().up.Clear();
    conditions_.ClearAll();
    protocol_ = MakeProtocol();
    if (protocol_) protocol_->Start();
    status = kDeviceReady;
}

bool LegalPrinter::Close(bool force) {
    if (force) {
        if (!jobs_.empty() || !commands_.empty())
            Log(LogCategory::Debug, 1, "Fiscal: %s closed with %d jobs and %d commands waiting",
                GetName().CStr(), static_cast<int>(jobs_.size()), static_cast<int>(commands_.size()));
        jobs_.clear();
        commands_.clear();
        return true;
    }
    if (!protocol_) return true;
    return jobs_.empty() && commands_.empty() && protocol_->ReadyToClose();
}

void LegalPrinter::Poll() {
    if (protocol_) protocol_->Poll();
}

bool LegalPrinter::NeedsPolling() const {
    if (!protocol_) return false;
    if (!commands_.empty() || (Input(0) && !Input(0)->QueueEmpty())) return true;
    for (int port = 0; port < PortCount(); ++port)
        if (const DeviceLinkEnd* drawer = DrawerLink(port); drawer && !drawer->QueueEmpty()) return true;
    return protocol_->NeedsPolling();
}

int64_t LegalPrinter::MillisToNextStep() const {
    return protocol_ ? protocol_->MillisToNextStep() : kNoTimedStep;
}

int LegalPrinter::Control(std::span<const uint8_t> message) {
    if (message.empty() || ignored_ || !protocol_) return 0;
    Log(LogCategory::Debug, 3, "Fiscal: %s: message %d of %d bytes", GetName().CStr(), message[0],
        static_cast<int>(message.size()));
    switch (message[0]) {
        case kFiscalDocumentCode: {
            std::optional<FiscalDocument> document = DecodeFiscalRequest(message);
            if (!document) {
                Log(LogCategory::Debug, 1, "Fiscal: %s: a document request of %d bytes does not read",
                    GetName().CStr(), static_cast<int>(message.size()));
                AnnounceDroppedDocument();
                return 0;
            }
            FiscalJob job;
            job.kind = FiscalJob::Kind::Document;
            job.document = std::make_shared<const FiscalDocument>(std::move(*document));
            job.attempts = protocol_->DocumentAttempts();
            jobs_.push_back(std::move(job));
            break;
        }
        case kFiscalDayCloseCode: {
            // Behind the documents already received, so that the day's last receipts are in it.
            FiscalJob job;
            job.kind = FiscalJob::Kind::DayClose;
            job.attempts = FiscalJob::kUnlimitedAttempts;
            job.day = DayCloseDay(message);
            jobs_.push_back(std::move(job));
            break;
        }
        case kFiscalReadingCode:
            protocol_->Reading();
            break;
        default:
            break;
    }
    return 0;
}

void LegalPrinter::Write(std::string_view bytes) {
    if (DeviceLinkEnd* link = Input(0))
        link->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void LegalPrinter::Pause(int milliseconds) {
    if (DeviceLinkEnd* link = Input(0)) link->Pause(milliseconds);
}

int LegalPrinter::ReadByte() {
    DeviceLinkEnd* link = Input(0);
    return link ? link->ReadByte() : -1;
}

bool LegalPrinter::HasLink() const { return InputCount() > 0 && Input(0) != nullptr; }

DeviceLinkEnd* LegalPrinter::DrawerLink(int port) const { return port < PortCount() ? Port(port) : nullptr; }

void LegalPrinter::ReportIndex(int index, std::string_view name, bool instance) {
    std::string_view shown = name.empty() ? GetName().View() : name;
    BroadcastPrinterError(instance ? static_cast<uint16_t>(InstanceId() & 0xFFFFu) : 0, index, shown);
}

int LegalPrinter::ConditionIndex(int condition) {
    switch (condition) {
        case 1:
        case 22:
            return kPaperOut;
        case 4:
        case 10:
            return kLowPaper;
        case 20:
            return kPrinterNotReady;
        case 21:
            return kPrinterOffLine;
        default:
            return condition < 6 ? kPrinterTimeout : kPrinterNotReady;
    }
}

void LegalPrinter::ReportCondition(int condition, bool active) {
    if (!active) {
        conditions_.Clear(condition);
        return;
    }
    if (conditions_.Raise(condition)) ReportIndex(ConditionIndex(condition));
}

void LegalPrinter::AnnounceDroppedDocument() {
    Log(LogCategory::Debug, 1, "Fiscal: %s: a document was given up", GetName().CStr());
    ReportIndex(kPrinterNotReady);
}

namespace {

// The model dialog: the device's name and the list of models.
class LegalPrinterDialog {
  public:
    explicit LegalPrinterDialog(DeviceConfig& config)
        : config_(config),
          window_(15, 10, 35, 37, Translate("Legal Printer")),
          name_(&window_, 1, 1, 33, config.GetString("NAME").CStr(), 0, true, 3, Translate("Name"), 0, 30,
                false, 0),
          models_(&window_, 1, 8, 33, 20, Translate("Printers"), 4),
          ok_(&window_, 24, 30, 10, 6, Translate("OK"), kDialogOk, kOkButtonColour, 0),
          cancel_(&window_, 13, 30, 10, 6, Translate("Cancel"), kDialogCancel, kCancelButtonColour, 0) {
        for (size_t i = 0; i < kModelNames.size(); ++i)
            models_.Add(Translate(kModelNames[i]), 0, static_cast<int>(i) * 16 + 17, 0);
        models_.SetSelected(config.GetInt("PRINTERTYPE") * 16 + 1);
    }

    void Run() {
        int code;
        do code = Window::DoEvents(&window_, 0, 0, 0);
        while (code != kDialogOk && code != kDialogCancel);
        PendingToolbarCommand = kToolbarNone;
        window_.hide();
        if (code == kDialogOk) Store();
    }

  private:
    void Store() {
        config_.SetString("NAME", name_.GetText().View());
        const int selected = models_.SelectedCode();
        if (selected > 0) config_.SetInt("PRINTERTYPE", (selected - 1) / 16);
    }

    DeviceConfig& config_;
    Window window_;
    Edit name_;
    ListBox models_;
    Button ok_;
    Button cancel_;
};

}  // namespace

void ConfigureLegalPrinter(DeviceConfig& config) { LegalPrinterDialog(config).Run(); }

extern const DeviceType kLegalPrinterType{LegalPrinter::kTypeId,
                                          "Legal Printer",
                                          CreateLegalPrinter,
                                          ConfigureLegalPrinter,
                                          nullptr,
                                          2,
                                          1,
                                          'F',
                                          99,
                                          nullptr};
