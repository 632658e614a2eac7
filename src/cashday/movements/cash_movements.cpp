#include "cashday/movements/cash_movements.h"

#include <algorithm>
#include <cmath>

#include "cashday/common/cashday_links.h"
#include "cashday/common/record_text.h"
#include "data/access/current_employee.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/payment_records.h"
#include "data/journal/journal.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/company.h"
#include "data/tables/table.h"
#include "devices/config/device_config.h"
#include "documents/jobs/print_job.h"
#include "documents/templates/field_codes.h"
#include "foundation/format/money.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"

namespace {

constexpr double kMoneyEpsilon = 1e-6;
constexpr int kMovementCounter = 6;
constexpr int kUnnumberedBit = 16;
constexpr uint32_t kDrawerDeviceBase = 0x07010000;
constexpr uint8_t kDrawerOpenMessage = 1;
constexpr int kNoPrinter = -1;
// The system printer as a print job's destination: Send resolves it for this terminal.
constexpr int kSystemPrinter = 0;

Table* Movements() { return Table::Lookup(CashMovement::kTableName); }

template <class Visit>
void ForEachMovement(Visit visit) {
    const Table* movements = Movements();
    if (!movements) return;
    for (int i = 0; i < movements->Count(); ++i)
        if (const auto movement = movements->GetAt<CashMovement>(i)) visit(*movement);
}

String EmployeeName(int employee) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    const auto record = employees ? employees->GetByCode<EmployeeRecord>(employee) : std::nullopt;
    return record ? String(record->internal_name) : String();
}

String PaymentMethodName(int method) {
    const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName);
    const auto record = methods ? methods->GetByCode<PaymentMethodRecord>(method) : std::nullopt;
    return record ? String(record->name) : String();
}

// The character of an endpoint in the exclusion parameters "EXCL??": '0' + kind for the people and
// cashiers, '4' + number for the house accounts.
char ExclusionCharacter(int kind, int number) {
    return static_cast<char>(kind <= kEmployeeAccount ? '0' + kind : '0' + kHouseEndpoint + number);
}

bool VoucherExcluded(const CashMovement& movement) {
    const String code = String::Format(
        "EXCL%c%c", ExclusionCharacter(movement.credit_entity_type, movement.credit_entity_number),
        ExclusionCharacter(movement.debt_entity_type, movement.debt_entity_number));
    const Table* params = ParamTable();
    return params && params->ExistsWhere({{"codigo", 0}, {"tipo", code.View()}});
}

int VoucherPrinter(const CashMovement& movement) {
    if (movement.credit_entity_type == kCashierEndpoint) {
        const auto cashier = FindCashier(movement.credit_entity_number);
        if (cashier && cashier->impr != kNoPrinter) return cashier->impr;
    }
    return kSystemPrinter;
}

void PrintMovementVoucher(const CashMovement& movement, const char* title) {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddCentredLine(LoadCompanyIdentity().Text(0).View());
    job.AddControl(PrintCode::LineFeed);

    double amount = movement.cashier_value;
    int type = BaseMovementType(movement.doc_type);
    if (amount < kMoneyEpsilon) {
        amount = -amount;
        if (type == kTillReceipt) type = kTillOutgoing;
    }
    const char* heading = title;
    if (!heading) {
        heading = type == kTillReceipt    ? Translate("Till Receipts\aLEN 20")
                  : type == kTillOutgoing ? Translate("Till Outgoings\aLEN 20")
                  : type == kTillTransfer ? Translate("Transfer\aLEN 20")
                                          : "";
    }
    job.AddCentredLine(heading);
    job.AddDoubleCentredLine(movement.credit_entity_type == kCashierEndpoint
                                 ? Translate("Return receipt\aLEN 20")
                                 : Translate("Coupon\aLEN 20"));
    const PackedDate day = DayToDate(movement.cashier_date);
    const PrintClock& clock = PrintDateTime();
    const String date = String::Format("%02d/%02d/%04d", day.Day(), day.Month(), day.Year());
    job.AddLine(TranslateFormat("Doc.N %d Day %s Hour %02d:%02d\aLEN 40", movement.doc_number, date.CStr(),
                                clock.hours, clock.minutes)
                    .View());
    job.AddControl(PrintCode::LineFeed);
    job.AddControl(PrintCode::LineFeed);
    job.AddLine(
        String::Format(
            "* %s", TranslateFormat(
                        "from: %s",
                        DescribeCashEndpoint(movement.debt_entity_type, movement.debt_entity_number).CStr())
                        .CStr())
            .View());
    job.AddLine(
        String::Format(
            "* %s",
            TranslateFormat(
                "to  : %s",
                DescribeCashEndpoint(movement.credit_entity_type, movement.credit_entity_number).CStr())
                .CStr())
            .View());
    job.AddControl(PrintCode::LineFeed);
    job.AddControl(PrintCode::LineFeed);
    job.AddDoubleCentredLine(FormatMoney(amount).View());
    job.AddCentredLine(String::Format("(%s)", PaymentMethodName(movement.pay_method).CStr()).View());
    job.AddCentredLine(movement.description);
    job.AddControl(PrintCode::LineFeed);
    job.AddControl(PrintCode::LineFeed);
    job.AddCentredLine("Ass. __________________________________");
    job.AddControl(PrintCode::EndDocument);
    if (!VoucherExcluded(movement)) CashLinks().send_print_job(job, VoucherPrinter(movement));
}

// The balance of a till as the limit sees it: its cash less its handling fund and safe-bag deposits.
double TillValue(int cashier) {
    return CashierBalance(kCashierEndpoint, cashier) - HandlingFundBalance(cashier) - SafeBagTotal(cashier);
}

void WarnAboveTillLimit(const CashMovement& movement) {
    if (!ProgramSettings.Has("WARNTILLVALUE")) return;
    const double limit = ProgramSettings.GetFloat("WARNTILLVALUE");
    // Only cashier endpoints hold a till; the other kinds' numbers are people and accounts.
    for (const auto& [kind, number] :
         {std::pair{movement.debt_entity_type, movement.debt_entity_number},
          std::pair{movement.credit_entity_type, movement.credit_entity_number}}) {
        if (kind == kCashierEndpoint && TillValue(number) > limit) {
            QueueWarning(Translate("Surpassed max value in till"));
            return;
        }
    }
}

void OpenAutomaticDrawer(int cashier, int employee) {
    const auto record = FindCashier(cashier);
    if (record && record->auto_ != 0) OpenCashierDrawer(cashier, record->gaveta, employee, true);
}

}  // namespace

void AssignNumber(CashMovement& movement) {
    if (BaseMovementType(movement.doc_type) & kUnnumberedBit) return;
    movement.doc_number = CashLinks().next_counter(kMovementCounter, 1);
}

MovementResult RegisterCashMovement(CashMovement movement, bool quiet, const char* title, int employee,
                                    bool force) {
    if (std::fabs(movement.cashier_value) <= kMoneyEpsilon && !force) return MovementResult::Registered;
    if (employee == 0) employee = CurrentEmployee();
    if (movement.debt_entity_type == kCashierEndpoint &&
        CheckCashierUser(employee, movement.debt_entity_number, !quiet) == CashierUse::Refused)
        return MovementResult::Refused;
    if (movement.credit_entity_type == kCashierEndpoint &&
        CheckCashierUser(employee, movement.credit_entity_number, !quiet) == CashierUse::Refused)
        return MovementResult::Refused;
    if (IsPrintableMovement(movement.doc_type)) {
        SetFixedText(movement.nif, "");
        AssignNumber(movement);
        if (movement.debt_entity_type == kHouseEndpoint && movement.debt_entity_number == kSalesAccount) {
            movement.cashier_date = CurrentBusinessDay();
            PrintMovementVoucher(movement, title);
        }
    }
    StoreCashMovement(movement, quiet, employee, force);
    WarnAboveTillLimit(movement);
    return MovementResult::Registered;
}

void StoreCashMovement(CashMovement movement, bool quiet, int employee, bool force) {
    if (std::fabs(movement.cashier_value) <= kMoneyEpsilon && !force) return;
    RefreshPrintDateTime();
    movement.cashier_date = CurrentBusinessDay();
    movement.abs_number = CashLinks().next_counter(kSessionCounter, 0);
    SetFixedText(movement.cashier_hour, CurrentHourText().View());
    if (!force) movement.pay_method = std::clamp(movement.pay_method, 0, 99);

    BeginTransaction();
    const bool touches_cashier =
        movement.debt_entity_type == kCashierEndpoint || movement.credit_entity_type == kCashierEndpoint;
    const bool drawer_method =
        movement.pay_method == kCashMethod || ProgramSettings.GetInt("DRAWERCASHONLY") == 0;
    if (touches_cashier && !quiet && drawer_method && std::fabs(movement.cashier_value) > kMoneyEpsilon) {
        if (movement.debt_entity_type == kCashierEndpoint)
            OpenAutomaticDrawer(movement.debt_entity_number, employee);
        if (movement.credit_entity_type == kCashierEndpoint)
            OpenAutomaticDrawer(movement.credit_entity_number, employee);
    }
    if (Table* movements = Movements()) {
        if (movements->Insert(&movement) == EditResult::Done) (void)movements->Save();
    }
    EndTransaction();
}

void OpenCashierDrawer(int cashier, int drawer, int employee, bool automatic) {
    const auto record = FindCashier(cashier);
    if (drawer == -1) {
        if (!record || record->auto_ == 0) return;
        drawer = record->gaveta;
    }
    const uint32_t instance = kDrawerDeviceBase + static_cast<uint32_t>(drawer);
    const DeviceConfig* device = FindDeviceConfig(instance);
    const String drawer_name = device ? device->GetString("NAME") : String();
    Log(LogCategory::Control, 2,
        "[AUTO] DRAWER_OPEN, emp_code:%d, cx_code:%d, dr_code:%d, automatic:%d [DESC] %s, %s:%s, %s:%s, "
        "%s:%s, %s:%s",
        employee, cashier, drawer, automatic ? 1 : 0, Translate("Drawer open\acontrol data"),
        Translate("employee name\acontrol data"), EmployeeName(employee).CStr(),
        Translate("cashier name\acontrol data"), record ? record->dscr : "",
        Translate("drawer name\acontrol data"), drawer_name.CStr(), Translate("automatic\acontrol data"),
        automatic ? Translate("justified\acontrol data") : Translate("not justified\acontrol data"));
    CashLinks().device_message(instance, kDrawerOpenMessage);
}

String DescribeCashEndpoint(int kind, int number) {
    switch (kind) {
        case kCashierEndpoint:
            return TranslateFormat("Cashier %d", number);
        case kPurseEndpoint:
            return TranslateFormat("Purse of emp. %d", number);
        case kClientAccount:
            return TranslateFormat("client account %d", number);
        case kEmployeeAccount:
            return TranslateFormat("employee account %d", number);
        case kHouseEndpoint:
            switch (number) {
                case kSalesAccount:
                    return Translate("sales");
                case kPurchasesAccount:
                    return Translate("purchases");
                case kTransportAccount:
                    return Translate("transport");
                case kCompensationAccount:
                    return Translate("compensation");
                default:
                    return String();
            }
        default:
            return String();
    }
}

double CashierBalance(int kind, int number, MethodAmounts* per_method) {
    if (per_method) per_method->fill(0.0);
    double balance = 0.0;
    ForEachMovement([&](const CashMovement& movement) {
        double change = 0.0;
        if (movement.debt_entity_type == kind && movement.debt_entity_number == number)
            change += movement.cashier_value;
        if (movement.credit_entity_type == kind && movement.credit_entity_number == number)
            change -= movement.cashier_value;
        balance += change;
        if (per_method && movement.pay_method >= 0 && movement.pay_method < 100)
            (*per_method)[static_cast<size_t>(movement.pay_method)] += change;
    });
    return balance;
}

double HandlingFundBalance(int cashier) {
    double balance = 0.0;
    ForEachMovement([&](const CashMovement& movement) {
        // Only the compensation house account feeds the handling fund, never a cashier numbered 3.
        const bool from_compensation = movement.credit_entity_type == kHouseEndpoint &&
                                       movement.credit_entity_number == kCompensationAccount;
        const bool to_compensation = movement.debt_entity_type == kHouseEndpoint &&
                                     movement.debt_entity_number == kCompensationAccount;
        if (movement.debt_entity_type == kCashierEndpoint && movement.debt_entity_number == cashier &&
            from_compensation)
            balance += movement.cashier_value;
        if (movement.credit_entity_type == kCashierEndpoint && movement.credit_entity_number == cashier &&
            to_compensation)
            balance -= movement.cashier_value;
    });
    return balance;
}

double SafeBagTotal(int cashier) {
    double total = 0.0;
    ForEachMovement([&](const CashMovement& movement) {
        if (BaseMovementType(movement.doc_type) == kTillTransfer &&
            movement.debt_entity_type == kSafeBagEndpoint && movement.debt_entity_number == cashier &&
            movement.credit_entity_type == kSafeBagEndpoint && movement.credit_entity_number == cashier &&
            movement.pay_method != 0)
            total += movement.cashier_value;
    });
    return total;
}

String DocumentMovementNif(const Table& movements, const DocHeaderRecord& header, int document_class) {
    const int correction =
        document_class >= kCorrectionOffset ? document_class : document_class + kCorrectionOffset;
    auto smallest = [&](int type, int number) {
        std::optional<String> found;
        for (int i = 0; i < movements.Count(); ++i) {
            const auto movement = movements.GetAt<CashMovement>(i);
            if (!movement || movement->doc_type != type || movement->doc_number != number) continue;
            if (movement->nif[0] == '\0') continue;
            if (!found || std::string_view(movement->nif) < found->View()) found = String(movement->nif);
        }
        return found;
    };
    auto has_any = [&](int type, int number) {
        for (int i = 0; i < movements.Count(); ++i) {
            const auto movement = movements.GetAt<CashMovement>(i);
            if (movement && movement->doc_type == type && movement->doc_number == number) return true;
        }
        return false;
    };
    if (has_any(correction, header.process)) return smallest(correction, header.process).value_or(String());
    return smallest(document_class, header.doc_number).value_or(String());
}
