#include "sales/payment/payment_rules.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/program_settings.h"
#include "foundation/translation/translate.h"

namespace {

constexpr double kEpsilon = 1e-6;

std::optional<PaymentMethodRecord> FindPaymentMethod(int method) {
    const Table* table = Table::Lookup(PaymentMethodRecord::kTableName);
    if (!table || table->RecordSize() != static_cast<int>(sizeof(PaymentMethodRecord))) return std::nullopt;
    return table->GetByCode<PaymentMethodRecord>(method);
}

// A plug-in name names a settings file; only plain names may, so that a name sent by the wallet
// service cannot reach another folder.
bool IsPlainPluginName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    return true;
}

}  // namespace

bool ExceedsMinimumInvoice(double amount, int local) {
    const String text = GetTerminalParamText("MINFAC", "999999.0", local);
    const double minimum = std::strtod(text.CStr(), nullptr);
    return amount > minimum - kEpsilon;
}

bool HasLoyaltyPayMethod(std::span<const PaymentSet* const> sets) {
    const String listed = ProgramSettings.GetText("LOYALTYPAYMETHODS");
    std::vector<std::string> codes;
    std::string word;
    for (char c : std::string_view(listed.CStr())) {
        if (c == ',' || c == '\n' || c == '\r') {
            if (!word.empty()) codes.push_back(word);
            word.clear();
        } else if (c != ' ' && c != '\t') {
            word += c;
        }
    }
    if (!word.empty()) codes.push_back(word);
    if (codes.empty()) return false;
    for (const PaymentSet* set : sets) {
        if (!set) continue;
        for (const PaymentLine& line : set->Lines()) {
            const std::string code = std::to_string(line.method);
            for (const std::string& listed_code : codes)
                if (listed_code == code) return true;
        }
    }
    return false;
}

double PaymentMethodRate(int method) {
    const std::optional<PaymentMethodRecord> record = FindPaymentMethod(method);
    if (!record || record->rate < kEpsilon) return 1.0;
    return record->rate;
}

bool MethodGivesChange(int method) {
    if (method == kCashMethod) return true;
    const std::optional<PaymentMethodRecord> record = FindPaymentMethod(method);
    return record && record->change != 0;
}

String PaymentMethodName(int method) {
    const std::optional<PaymentMethodRecord> record = FindPaymentMethod(method);
    if (!record) return String(Translate("Cash"));
    return String(record->name);
}

std::vector<CelupayTransaction> PendingWalletPayments(int process) {
    std::vector<CelupayTransaction> pending;
    const Table* table = Table::Lookup(CelupayTransaction::kTableName);
    if (!table || table->RecordSize() != static_cast<int>(sizeof(CelupayTransaction)) || process == 0)
        return pending;
    for (int i = 0; i < table->Count(); ++i) {
        const std::optional<CelupayTransaction> record = table->GetAt<CelupayTransaction>(i);
        if (record && record->process == process && record->status == 1) pending.push_back(*record);
    }
    return pending;
}

int WalletPaymentMethod(const CelupayTransaction& payment) {
    int method = payment.pay_method_code;
    if (method == 0) {
        const std::string_view plugin(payment.method);
        if (IsPlainPluginName(plugin)) {
            IniFile settings;
            const String path = String::Format("files\\epay\\%s.ini", payment.method);
            if (settings.Load(path.CStr())) method = settings.GetInt("payment_method");
        }
    }
    return method < 1 ? 1 : method;
}

PaymentLines BuildPaymentLines(const TenderedPayment& payment) {
    PaymentLines result;
    const double rate = payment.rate < kEpsilon ? 1.0 : payment.rate;
    // What was tendered, in base currency, and the wallet's part of it.
    const double tendered = payment.wallet > kEpsilon
                                ? RoundMoney(payment.wallet + (payment.tendered - payment.wallet) * rate)
                                : RoundMoney(payment.tendered * rate);
    const double wallet =
        payment.wallet > kEpsilon ? std::min(RoundMoney(payment.wallet), payment.total) : 0.0;
    const double change = std::max(0.0, RoundMoney(tendered - payment.total));
    result.change = change < kEpsilon ? 0.0 : change;

    auto line = [](double value, int method) {
        PaymentLine made;
        made.value = value;
        made.method = method;
        return made;
    };
    if (wallet > kEpsilon) result.lines.push_back(line(wallet, payment.wallet_method));
    const double rest = RoundMoney(payment.total - wallet);
    if (wallet > kEpsilon && std::fabs(rest) <= kEpsilon) return result;

    if (payment.tendered_and_change && result.change > kEpsilon) {
        // The tendered amount beyond the wallet's part, and the change handed back in cash.
        result.lines.push_back(line(RoundMoney(rest + result.change), payment.method));
        result.lines.push_back(line(-result.change, kCashMethod));
    } else {
        result.lines.push_back(line(rest, payment.method));
    }
    return result;
}

SplitFigures ComputeSplitFigures(std::span<const SplitLine> lines, double total) {
    SplitFigures figures;
    double tendered_in_change_methods = 0;
    for (const SplitLine& line : lines) {
        if (line.value > kEpsilon) {
            figures.paid += line.value;
            if (MethodGivesChange(line.method)) tendered_in_change_methods += line.value;
        } else {
            figures.returned += -line.value;
        }
    }
    figures.paid = RoundMoney(figures.paid);
    figures.returned = RoundMoney(figures.returned);
    figures.remaining = RoundMoney(total + figures.returned - figures.paid);
    figures.change = RoundMoney(figures.paid - total);
    if (figures.remaining < -kEpsilon)
        figures.excess_in_change_methods =
            std::min(-figures.remaining, RoundMoney(tendered_in_change_methods));
    return figures;
}

bool SplitSettles(const SplitFigures& figures) {
    if (std::fabs(figures.remaining) <= kEpsilon) return true;
    return figures.remaining < 0 &&
           std::fabs(figures.remaining + figures.excess_in_change_methods) <= kEpsilon;
}

PaymentLines SettleSplitLines(std::span<const SplitLine> lines, double total) {
    const SplitFigures figures = ComputeSplitFigures(lines, total);
    PaymentLines result;
    for (const SplitLine& line : lines) {
        if (std::fabs(line.value) <= kEpsilon) continue;
        PaymentLine made;
        made.value = line.value;
        made.method = line.method;
        result.lines.push_back(made);
    }
    // Money tendered over the total in change-giving methods is handed back from the last of them.
    double excess = figures.excess_in_change_methods;
    for (auto it = result.lines.rbegin(); it != result.lines.rend() && excess > kEpsilon; ++it) {
        if (it->value <= kEpsilon || !MethodGivesChange(it->method)) continue;
        const double value = it->value;  // a packed field: read by value
        const double taken = std::min(excess, value);
        it->value = RoundMoney(it->value - taken);
        excess = RoundMoney(excess - taken);
    }
    std::erase_if(result.lines, [](const PaymentLine& line) { return std::fabs(line.value) <= kEpsilon; });
    result.change = RoundMoney(figures.returned + figures.excess_in_change_methods);
    if (result.change < kEpsilon) result.change = 0;
    return result;
}
