#include "cashmachines/cashdro/cashdro_file_driver.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "devices/config/device_config.h"
#include "devices/framework/device_registry.h"
#include "devices/settings/settings_form.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_stream.h"
#include "foundation/files/path.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "sales/payment/device_money_recovery.h"

namespace {

constexpr int kMaxFolder = 257;

constexpr std::array<SettingRow, 3> kCashDroRows = {{
    {"NAME", "Name", SettingKind::Text, 127},
    {"CASHDRO_REQUEST_PATH", "Request / Response Path", SettingKind::Text, 256},
    {"AUTO_REFUND", "Automatic Refund", SettingKind::Check, 1},
}};
constexpr SettingsForm kCashDroForm("CashDro", kCashDroRows);

std::unique_ptr<Device> CreateCashDroFileDriver(uint32_t) { return std::make_unique<CashDroFileDriver>(); }

// New devices get no settings: a missing AUTO_REFUND reads 0.
void SetCashDroFileDefaults(DeviceConfig&) {}

// The folder is edited with '/' and stored with '\'.
void ConfigureCashDroFile(DeviceConfig& config) {
    DeviceConfig edited = config;
    edited.SetString("CASHDRO_REQUEST_PATH",
                     PathToUnix(config.GetString("CASHDRO_REQUEST_PATH").View()).View());
    if (!kCashDroForm.Run(edited)) return;
    config.SetString("NAME", edited.GetString("NAME").View());
    const std::string_view path = edited.GetString("CASHDRO_REQUEST_PATH").View();
    config.SetString("CASHDRO_REQUEST_PATH", PathToProgram(path.substr(0, 256)).View());
    config.SetInt("AUTO_REFUND", edited.GetInt("AUTO_REFUND"));
}

// The request file's name with its answer's extension.
String AnswerName(const String& file, const char* extension) {
    std::string_view name = file.View();
    if (name.ends_with(".txt")) name.remove_suffix(4);
    String answer(name);
    answer.AppendText(extension);
    return answer;
}

// What an answer file says the machine did. An amount that does not read as whole cents makes it
// Unknown: the machine may have taken anything.
DeviceMoneyOutcome OutcomeOf(const XmlNode& answer, bool done, bool sale) {
    DeviceMoneyOutcome outcome;
    outcome.text = answer.GetText("MensajeError", "");
    if (!done) {
        outcome.answer = DeviceMoneyOutcome::Answer::Refused;
        return outcome;
    }
    bool readable = true;
    auto amount = [&](const char* name) {
        const std::optional<String> text = answer.GetText(name);
        if (!text) return 0.0;
        const std::optional<int32_t> cents = ParseCents(text->View());
        if (!cents) readable = false;
        return cents ? CentsToMoney(*cents) : 0.0;
    };
    if (sale) {
        outcome.taken = amount("ImporteCobrado");
        outcome.returned = amount("ImporteCambio");
    } else {
        outcome.returned = amount("ImportePagado");
    }
    outcome.answer = readable ? DeviceMoneyOutcome::Answer::Approved : DeviceMoneyOutcome::Answer::Unknown;
    if (!readable) outcome.taken = outcome.returned = 0;
    return outcome;
}

}  // namespace

const DeviceType kCashDroFileType{CashDroFileDriver::kTypeId,
                                  "CashDro",
                                  CreateCashDroFileDriver,
                                  ConfigureCashDroFile,
                                  SetCashDroFileDefaults,
                                  0,
                                  0,
                                  81,
                                  99,
                                  &kCashDroForm};

CashDroFileDriver::~CashDroFileDriver() { Drop(); }

void CashDroFileDriver::Init() {
    // A request whose file is out stays awaited: writing it again would run it twice.
    waiting_ = !queue_.empty() && !queue_.front().file.IsEmpty();
    const std::string_view path = Config().GetString("CASHDRO_REQUEST_PATH").View();
    folder_ = String(path.substr(0, kMaxFolder));
    if (folder_.Length() >= 1 && folder_.Length() <= 256 && !folder_.View().ends_with('\\'))
        folder_.AppendChar('\\');
    Log(LogCategory::Device, 3, "CASHDRO: Using dir: %s", folder_.CStr());
}

bool CashDroFileDriver::Close(bool) {
    Drop();
    Log(LogCategory::Flow, 1, "CASHDRO: closed device");
    return true;
}

void CashDroFileDriver::Drop() {
    queue_.clear();
    waiting_ = false;
}

void CashDroFileDriver::Queue(Function function, int32_t operation_id, int32_t process, double amount,
                              CashResultCallback callback) {
    Request request;
    request.function = function;
    request.process = process;
    request.cents = CashCents(amount);
    request.operation_id = operation_id;
    request.callback = std::move(callback);
    queue_.push_back(std::move(request));
}

void CashDroFileDriver::Sale(int32_t operation_id, int32_t process, double amount,
                             CashResultCallback callback) {
    Queue(Function::Sale, operation_id, process, amount, std::move(callback));
}

void CashDroFileDriver::Payment(int32_t operation_id, int32_t process, double amount,
                                CashResultCallback callback) {
    Queue(Function::Payout, operation_id, process, amount, std::move(callback));
}

void CashDroFileDriver::Cancel(int32_t operation_id) {
    for (Request& request : queue_) {
        if (request.operation_id != operation_id) continue;
        if (request.cancel != CancelState::None || request.answered) return;
        request.cancel = CancelState::Asked;
        // Not yet sent to the machine: it is answered now and dropped at its turn. Once its file is
        // out, the machine's answer or the cancel's time-out answers it.
        if (request.file.IsEmpty()) {
            request.answered = true;
            if (request.callback) request.callback({CashResultCode::Cancelled, 0, 0, String()});
        }
        return;
    }
}

bool CashDroFileDriver::WriteRequest(Request& request) {
    request.written_at = GetTicks();
    const char letter = request.function == Function::Sale ? 'V' : 'P';
    const String file_name =
        String::Format("%c%09d%010d.txt", letter, request.process, static_cast<int32_t>(request.written_at));
    const String name = String::Format("%s%s", folder_.CStr(), file_name.CStr());
    // The name carries the ticks, which start again with the program: a name an unsettled
    // operation still holds waits for the next tick. Records of before hold the whole path.
    if (DeviceKeyHeld(InstanceId(), file_name.View()) || DeviceKeyHeld(InstanceId(), name.View())) {
        Log(LogCategory::Device, 3, "CASHDRO: %s is held by an unsettled operation", name.CStr());
        held_name_ = true;
        return false;
    }
    // The record keeps the name within the folder: a long folder would not fit with it.
    NoteDeviceReference(InstanceId(), file_name.View());
    const std::optional<DeviceMoneyRecord> current = CurrentDeviceMoney(InstanceId());
    request.record = current ? current->number : 0;
    const String data = request.function == Function::Sale ? String::Format("%d\n%d", request.cents, 0)
                                                           : String::Format("%d\n", request.cents);
    FileStream file;
    if (!file.Open(name.CStr(), FileMode::Write) || !file.Write(data.View()) || !file.Close()) {
        (void)request.answer.PutText("MensajeError",
                                     TranslateFormat("Error creating file %s", name.CStr()).CStr());
        return false;
    }
    Log(LogCategory::Device, 1, "CASHDRO: Function %d; process=%d; date=%d; value=%d; position=%d",
        static_cast<int>(request.function), request.process, 0, request.cents, 0);
    Log(LogCategory::Device, 3, "CASHDRO: Filename %s", name.CStr());
    Log(LogCategory::Device, 3, "CASHDRO: Data %s", data.CStr());
    request.file = name;
    return true;
}

bool CashDroFileDriver::WriteCancel(Request& request) {
    request.written_at = GetTicks();
    const String name = String::Format("%sCANCEL.txt", folder_.CStr());
    FileStream file;
    if (!file.Open(name.CStr(), FileMode::Write) || !file.Close()) {
        Log(LogCategory::Device, 1, "CASHDRO: Error creating file %s", name.CStr());
        return false;
    }
    Log(LogCategory::Device, 3, "CASHDRO: Filename %s", name.CStr());
    return true;
}

CashDroFileDriver::Outcome CashDroFileDriver::ReadAnswer(Request& request) {
    Outcome outcome = Outcome::Pending;
    String answer_file = AnswerName(request.file, ".OK");
    if (FileExists(answer_file.CStr())) {
        outcome = Outcome::Done;
    } else {
        answer_file = AnswerName(request.file, ".KO");
        if (FileExists(answer_file.CStr())) outcome = Outcome::NotDone;
    }
    if (outcome != Outcome::Pending) {
        XmlReadOptions options;
        options.report_errors = false;
        options.force_xml = true;
        std::optional<XmlNode> tree = XmlNode::LoadFile(answer_file.CStr(), options);
        const bool sale = request.function == Function::Sale;
        if (!tree) {
            // The machine may still be writing it: read it again for a while before giving up.
            const int64_t now = GetTicks();
            if (request.unreadable_since < 0) request.unreadable_since = now;
            if (now - request.unreadable_since < kUnreadableTicks) return Outcome::Pending;
            if (outcome == Outcome::Done) {
                // Done, but not saying what it did: the machine may have taken the money. The
                // answer stays for whoever settles the operation.
                Log(LogCategory::Device, 1, "CASHDRO: %s cannot be read", answer_file.CStr());
                return Outcome::Unreadable;
            }
            outcome = Outcome::NotDone;
            (void)request.answer.PutText("MensajeError", Translate("Error reading file"));
        } else if (outcome == Outcome::Done &&
                   OutcomeOf(*tree, true, sale).answer == DeviceMoneyOutcome::Answer::Unknown) {
            Log(LogCategory::Device, 1, "CASHDRO: the amounts of %s cannot be read", answer_file.CStr());
            request.answer = std::move(*tree);
            return Outcome::Unreadable;
        } else {
            request.answer = std::move(*tree);
            NoteAnswer(request, outcome == Outcome::Done);
        }
        Log(LogCategory::Device, 1, "CASHDRO: Response filename %s", answer_file.CStr());
        // Only once the record holds the answer: a kill before this leaves the file to settle it.
        DeleteFile(answer_file.CStr());
        return outcome;
    }
    if (request.cancel == CancelState::Asked) {
        if (WriteCancel(request)) {
            request.timeout = kCancelTicks;
            request.cancel = CancelState::FileWritten;
        }
    }
    if (request.timeout > 0 && request.written_at + request.timeout < GetTicks()) {
        (void)request.answer.PutText("MensajeError", Translate("CashDro timeout"));
        return Outcome::TimedOut;
    }
    return Outcome::Pending;
}

void CashDroFileDriver::NoteAnswer(const Request& request, bool done) {
    // A record its sender gave up, and the next one it opened, are not this answer's.
    const std::optional<DeviceMoneyRecord> current = CurrentDeviceMoney(InstanceId());
    if (request.record == 0 || !current || current->number != request.record) return;
    NoteDeviceOutcome(InstanceId(), OutcomeOf(request.answer, done, request.function == Function::Sale));
}

void CashDroFileDriver::Deliver(Request& request, Outcome outcome) {
    const String error = request.answer.GetText("MensajeError", "");
    const bool done = outcome == Outcome::Done;
    if (!request.answered && outcome == Outcome::Unreadable) {
        // Nothing is booked and nothing is called refused: the operator checks the machine.
        CashResult result{CashResultCode::Failed, 0, 0,
                          UnknownOutcomeText("CashDro", request.cents, std::nullopt)};
        result.outcome_unknown = true;
        if (request.callback) request.callback(result);
    } else if (!request.answered) {
        const bool cancelled = request.cancel != CancelState::None;
        if (!done && !error.IsEmpty()) {
            Log(LogCategory::Device, 1, "CASHDRO: Error message \"%s\"", error.CStr());
            // A cancel shows its reason with the cancellation; anything else as a warning.
            if (!cancelled) QueueWarning(error.CStr());
        }
        CashResult result;
        // A cancel the machine never answered is no cancel: it may hold the money.
        const bool unanswered = outcome == Outcome::TimedOut;
        result.code = done                       ? CashResultCode::Done
                      : cancelled && !unanswered ? CashResultCode::Cancelled
                                                 : CashResultCode::Failed;
        if (cancelled && !done) result.message = error;
        if (unanswered)
            result.message =
                String::Format("%s|%s", error.CStr(),
                               Translate("The cash machine did not answer. Check it for money taken in."));
        // A done answer has whole-cent amounts (one that has not is Unreadable).
        const DeviceMoneyOutcome figures =
            OutcomeOf(request.answer, done, request.function == Function::Sale);
        if (request.function == Function::Sale) {
            if (done) {
                result.paid = figures.taken;
                result.change = figures.returned;
                Log(LogCategory::Device, 1, "CASHDRO: Sale - Amount paid: %lf payout: %lf", result.paid,
                    result.change);
            }
        } else if (done) {
            result.change = figures.returned;
            Log(LogCategory::Device, 1, "CASHDRO: Payment/Refund - Payout amount: %lf", result.change);
        }
        if (!done) Log(LogCategory::Device, 1, "CASHDRO: Error executing operation");
        if (request.callback) request.callback(result);
    }
    Log(LogCategory::Device, 3, "CASHDRO: Result: %s", request.answer.ToString(XmlForm::Xml).CStr());
}

bool CashDroFileDriver::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    if (record.reference.IsEmpty() || !settled) return false;
    Log(LogCategory::Device, 1, "CASHDRO: settling the unfinished operation of %s", record.reference.CStr());
    Settling settling;
    // The name within the folder; records of before hold the whole path.
    const bool whole_path = record.reference.View().find_first_of("\\/:") != std::string_view::npos;
    settling.file =
        whole_path ? record.reference : String::Format("%s%s", folder_.CStr(), record.reference.CStr());
    settling.record = record.number;
    settling.sale = record.kind == DeviceMoneyKind::CashSale;
    settling.settled = std::move(settled);
    settles_.push_back(std::move(settling));
    return true;
}

bool CashDroFileDriver::StepSettle(Settling& settling) {
    DeviceMoneyOutcome outcome;
    const String ok = AnswerName(settling.file, ".OK"), ko = AnswerName(settling.file, ".KO");
    const bool done = FileExists(ok.CStr());
    String answer_file;  // removed once the outcome is settled
    if (done || FileExists(ko.CStr())) {
        const String& path = done ? ok : ko;
        answer_file = path;
        XmlReadOptions options;
        options.report_errors = false;
        options.force_xml = true;
        const std::optional<XmlNode> tree = XmlNode::LoadFile(path.CStr(), options);
        if (!tree) {
            const int64_t now = GetTicks();
            if (settling.unreadable_since < 0) settling.unreadable_since = now;
            if (now - settling.unreadable_since < kUnreadableTicks) return false;
            outcome.text = Translate("Error reading file");
        } else {
            outcome = OutcomeOf(*tree, done, settling.sale);
        }
        Log(LogCategory::Device, 1, "CASHDRO: Response filename %s", path.CStr());
        if (done && outcome.answer == DeviceMoneyOutcome::Answer::Unknown) {
            // The machine may have taken the money: the operator is asked, and the answer stays
            // in case it becomes readable first.
            outcome.text = Translate("The machine's answer cannot be read. Check the machine.");
            unreadable_.push_back({settling.record, path, settling.sale});
            answer_file = String();
        }
    } else if (settling.cancel_at < 0 && FileExists(settling.file.CStr())) {
        // The machine never took the request: taking it back leaves nothing to settle.
        if (!DeleteFile(settling.file.CStr()) && FileExists(settling.file.CStr())) return false;
        outcome.answer = DeviceMoneyOutcome::Answer::Refused;
        outcome.text = Translate("The request was never taken by the machine");
    } else if (settling.cancel_at < 0) {
        const String name = String::Format("%sCANCEL.txt", folder_.CStr());
        FileStream file;
        if (file.Open(name.CStr(), FileMode::Write)) (void)file.Close();
        Log(LogCategory::Device, 3, "CASHDRO: Filename %s", name.CStr());
        settling.cancel_at = GetTicks();
        return false;
    } else if (settling.cancel_at + kCancelTicks < GetTicks()) {
        outcome.text = Translate("CashDro timeout");
    } else {
        return false;
    }
    Log(LogCategory::Device, 1, "CASHDRO: unfinished operation settled: %s", outcome.text.CStr());
    const DeviceMoneySettled settled = std::move(settling.settled);
    settles_.pop_front();
    settled(outcome);
    if (!answer_file.IsEmpty()) DeleteFile(answer_file.CStr());
    return true;
}

void CashDroFileDriver::WatchUnreadable() {
    if (unreadable_.empty()) return;
    const int64_t now = GetTicks();
    if (watched_at_ >= 0 && now - watched_at_ < kWatchTicks) return;
    watched_at_ = now;
    for (auto it = unreadable_.begin(); it != unreadable_.end();) {
        const std::optional<DeviceMoneyRecord> record = FindDeviceMoney(it->record);
        const bool unsettled = record && record->state == DeviceMoneyState::Sent;
        const bool lying = FileExists(it->answer_file.CStr());
        if (unsettled && lying) {
            XmlReadOptions options;
            options.report_errors = false;
            options.force_xml = true;
            const std::optional<XmlNode> tree = XmlNode::LoadFile(it->answer_file.CStr(), options);
            const std::optional<DeviceMoneyOutcome> outcome =
                tree ? std::optional(OutcomeOf(*tree, true, it->sale)) : std::nullopt;
            if (!outcome || outcome->answer == DeviceMoneyOutcome::Answer::Unknown) {
                ++it;
                continue;
            }
            Log(LogCategory::Device, 1, "CASHDRO: %s now reads: it settles device money %u",
                it->answer_file.CStr(), it->record);
            ::SettleDeviceMoney(it->record, *outcome);
        } else if (lying) {
            Log(LogCategory::Device, 1, "CASHDRO: %s removed: its operation was settled without it",
                it->answer_file.CStr());
        }
        // Only once the outcome is recorded: a kill before this leaves the file to settle it.
        if (lying) DeleteFile(it->answer_file.CStr());
        it = unreadable_.erase(it);
    }
}

void CashDroFileDriver::Poll() {
    WatchUnreadable();
    // An operation left open by a restart is settled before the machine is asked anything new.
    if (!settles_.empty() && !waiting_) {
        (void)StepSettle(settles_.front());
        return;
    }
    if (queue_.empty()) return;
    if (!waiting_) {
        Request& request = queue_.front();
        // The name carries the tick: two files of one process in one tick would share it.
        if (!request.answered && GetTicks() == last_written_) return;
        if (!request.answered && WriteRequest(request)) {
            last_written_ = request.written_at;
            waiting_ = true;
            return;
        }
        if (held_name_) {
            held_name_ = false;
            last_written_ = request.written_at;
            return;
        }
        Request taken = std::move(request);
        queue_.pop_front();
        Deliver(taken, Outcome::NotDone);
        return;
    }
    Request& request = queue_.front();
    const Outcome outcome = ReadAnswer(request);
    if (outcome == Outcome::Pending) return;
    // Taken off first: the callback may queue the next request.
    Request taken = std::move(request);
    queue_.pop_front();
    waiting_ = false;
    Deliver(taken, outcome);
}
