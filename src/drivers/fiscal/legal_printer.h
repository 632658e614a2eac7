#pragma once
// LegalPrinter: the fiscal printer, the legal record of every receipt in the countries that use
// one. It takes three messages: 4 a registered document, 5 the day close (Z report) and 2 the daily
// reading (X report), and hands them, in the order they came, to the protocol of the configured
// model (PRINTERTYPE). Every model shares one job queue, one command queue and one set of announced
// conditions; a close without force waits until every queued job and command is out, so neither a
// shutdown nor a drivers restart drops a fiscal document. A document a model gives up on is
// announced to every terminal as a printer error.
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"
#include "drivers/fiscal/fiscal_document.h"
#include "foundation/time/calendar.h"

enum class FiscalModel : int {
    None = 0,
    Bematech = 1,
    SwedaMicropos = 2,
    Sarema = 3,
    SwedaLabor = 4,
    Fasy = 5,
    DarumaFs345 = 6,
    DarumaFs600 = 7,
    Ics = 8,
    Epson = 9,
    SwedaSt200 = 10,
    Tremol = 11,
};

// The error indexes of ERROR_IN_PRINTER that fiscal printers announce.
enum FiscalErrorIndex : int {
    kPaperOut = 0,
    kPrinterTimeout = 1,
    kPrinterNotReady = 2,
    kLowPaper = 4,
    kPrinterOffLine = 5,
};

// One unit of work, oldest first. A document keeps its decoded form; attempts counts what the
// models that retry whole documents have left (kUnlimitedAttempts for their own jobs).
struct FiscalJob {
    static constexpr int kUnlimitedAttempts = 255;
    enum class Kind : uint8_t { Document = 4, DayClose = 5, Reading = 2, PrinterRequest = 10 };
    Kind kind = Kind::Document;
    std::shared_ptr<const FiscalDocument> document;
    int attempts = 4;
    DayNumber day = 0;  // business day of a day close
};

// Numbers announced once each until cleared.
class AnnouncedSet {
  public:
    // True when the number was not yet announced (and is now).
    bool Raise(int number) { return numbers_.insert(number).second; }
    void Clear(int number) { numbers_.erase(number); }
    void ClearAll() { numbers_.clear(); }
    bool Has(int number) const { return numbers_.count(number) != 0; }
    bool IsEmpty() const { return numbers_.empty(); }

  private:
    std::set<int> numbers_;
};

class LegalPrinter;

// A model's protocol: it works through the printer's queues inside Poll.
class FiscalProtocol {
  public:
    explicit FiscalProtocol(LegalPrinter& printer) : printer_(printer) {}
    virtual ~FiscalProtocol() = default;
    // What the model sends when the device starts.
    virtual void Start() {}
    virtual void Poll() = 0;
    // The daily reading (message 2); most models print nothing for it.
    virtual void Reading() {}
    // Asked by a close without force once the queues are empty: false while the model still has
    // work under way (a command awaiting its answer, a Z report still to run).
    virtual bool ReadyToClose() { return true; }
    // Whether Poll has work now, and when its next timed step is due (see Device); a model that
    // says nothing is polled all the time.
    virtual bool NeedsPolling() const { return true; }
    virtual int64_t MillisToNextStep() const { return Device::kNoTimedStep; }
    // How many times the model sends a document before giving it up.
    virtual int DocumentAttempts() const { return 4; }

  protected:
    LegalPrinter& printer_;
};

class LegalPrinter : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x01010003;

    LegalPrinter();
    ~LegalPrinter() override;

    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    // Without force, false while any job or command waits; with force drops them.
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    bool NeedsPolling() const override;
    int64_t MillisToNextStep() const override;
    int Control(std::span<const uint8_t> message) override;
    // The Tremol link carries the operator's password.
    bool CarriesSecrets() const override { return model_ == FiscalModel::Tremol; }

    FiscalModel Model() const { return model_; }
    std::deque<FiscalJob>& Jobs() { return jobs_; }
    std::deque<std::string>& Commands() { return commands_; }
    FiscalProtocol* Protocol() { return protocol_.get(); }

    // The printer's link: bytes written now toward the port, a pause in front of what follows,
    // the next byte received (-1 when none), and the link to the drawer on port i (null when none).
    void Write(std::string_view bytes);
    void Pause(int milliseconds);
    int ReadByte();
    bool HasLink() const;
    DeviceLinkEnd* DrawerLink(int port) const;

    // Broadcasts ERROR_IN_PRINTER with the error index to every terminal; name "" gives the
    // device's NAME, instance false sends 0 in place of the device code.
    void ReportIndex(int index, std::string_view name = "", bool instance = true);
    // The conditions of the line models: a number raised is announced once (by its error index)
    // until it is cleared.
    void ReportCondition(int condition, bool active);
    void ClearConditions() { conditions_.ClearAll(); }
    bool HasCondition(int condition) const { return conditions_.Has(condition); }
    // The index of a condition number.
    static int ConditionIndex(int condition);
    // Says on every terminal that a document will not print: index 2 ("Printer not ready").
    void AnnounceDroppedDocument();

  private:
    std::unique_ptr<FiscalProtocol> MakeProtocol();

    FiscalModel model_ = FiscalModel::None;
    bool ignored_ = false;  // STATUS 1: every message is dropped
    std::deque<FiscalJob> jobs_;
    std::deque<std::string> commands_;
    AnnouncedSet conditions_;
    std::unique_ptr<FiscalProtocol> protocol_;
};

extern const DeviceType kLegalPrinterType;

// The dialog of the device: its name and the model.
void ConfigureLegalPrinter(DeviceConfig& config);
// The model names in the order the dialog lists them (value = position + 1).
std::span<const char* const> FiscalModelNames();
