/*
 * Converts the site's stored amounts to Euro once, when the changeover is due. EuroChangeover
 * tests the conditions, reads the rate, the rounding rules and the price mapping, and then runs
 * the table edits inside one transaction. Amounts mostly pass through EuroConversion::Convert; a
 * few are only divided by the rate. Setting "BASCUR" to the Euro comes last and is what keeps a
 * later start from converting again.
 */
#include "closing/currency/euro_changeover.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/journal/journal.h"
#include "data/memory/remembered_values.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "documents/templates/template_files.h"
#include "documents/templates/template_store.h"
#include "foundation/files/directory.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"

namespace {

constexpr double kEpsilon = 1e-6;
constexpr double kFinestUnit = 0.01;
constexpr int kPriceLevels = 5;
constexpr int kEuroBase = 1;

enum RoundingMethod : int { kRoundHalfAway = 0, kRoundDown = 1, kRoundUp = 2 };

// The length is bounded by the array, so a field filled to its last character, with no terminating
// zero, is still read correctly.
template <size_t N>
std::string_view TextOf(const char (&field)[N]) {
    return {field, strnlen(field, N)};
}

std::optional<ParamRecord> GeneralParam(const char* code) {
    const Table* params = ParamTable();
    return params ? params->GetWhere<ParamRecord>({{"codigo", 0}, {"tipo", code}}) : std::nullopt;
}

// Takes the number from the record's text, not from its integer. The fallback serves only a
// missing record: one that is stored but blank or not numeric gives 0.
double ParamNumber(const char* code, double fallback) {
    const auto record = GeneralParam(code);
    return record ? std::atof(String(TextOf(record->dscr)).CStr()) : fallback;
}

// Price level n (1..5) of a record of articles or families. The records are packed, so their prices
// are read and written by value.
template <class Record>
double PriceAt(const Record& record, int n) {
    switch (n) {
        case 1:
            return record.price1;
        case 2:
            return record.price2;
        case 3:
            return record.price3;
        case 4:
            return record.price4;
        default:
            return record.price5;
    }
}

template <class Record>
void SetPriceAt(Record& record, int n, double price) {
    switch (n) {
        case 1:
            record.price1 = price;
            break;
        case 2:
            record.price2 = price;
            break;
        case 3:
            record.price3 = price;
            break;
        case 4:
            record.price4 = price;
            break;
        default:
            record.price5 = price;
            break;
    }
}

// Where each new price comes from ("EURPV%d", the same level by default) and whether it is
// converted ("EURPT%d", yes by default) or copied as it stands.
struct PriceMapping {
    // Indexed by price level 1 to 5; element 0 is unused.
    std::array<int, kPriceLevels + 1> source{};
    std::array<bool, kPriceLevels + 1> convert{};

    static PriceMapping FromParameters() {
        PriceMapping mapping;
        for (int n = 1; n <= kPriceLevels; ++n) {
            const int source = GetParamInt(String::Format("EURPV%d", n).View(), n);
            // A source outside 1..5 falls back to the level itself, so PriceAt is only asked for
            // levels that exist.
            mapping.source[n] = source >= 1 && source <= kPriceLevels ? source : n;
            // Only a stored 1 converts; any other value copies the price unchanged.
            mapping.convert[n] = GetParamInt(String::Format("EURPT%d", n).View(), 1) == 1;
        }
        return mapping;
    }

    template <class Record>
    void Apply(Record& record, const EuroConversion& conversion) const {
        // Prices are read from this copy because levels may feed each other. With level 1 taken
        // from 2 and level 2 from 1, reading the record itself would give level 2 the price just
        // written to level 1, converted a second time.
        const Record old = record;
        for (int n = 1; n <= kPriceLevels; ++n) {
            const double price = PriceAt(old, source[n]);
            SetPriceAt(record, n, convert[n] ? conversion.Convert(price) : price);
        }
    }
};

// Rewrites every record of the table with change, inside one table edit.
template <class Record, class Change>
void EditEach(const char* table_name, Change&& change) {
    // A table that cannot be found is skipped without an error, and the changeover goes on with
    // the others.
    Table* table = Table::Lookup(table_name);
    if (!table) return;
    table->BeginEdit();
    Table& working = table->Working();
    for (int i = 0; i < working.Count(); ++i) {
        // The record is a copy, so a change reaches the table only through Put. When change
        // returns false the copy is dropped and the stored record stays as it was.
        auto record = working.GetAt<Record>(i);
        if (record && change(*record)) (void)working.Put(&*record, true);
    }
    table->Commit();
}

bool ChangeoverDue() {
    const auto base = GeneralParam("BASCUR");
    // A missing "BASCUR" also means not due. StoreParameters relies on this, as it dereferences
    // that record without testing it.
    if (!base || base->valor == kEuroBase) return false;
    const auto date = GeneralParam("EURDAT");
    if (!date) return false;
    const auto day = ParseDateSlashed(TextOf(date->dscr));
    // The execution day itself counts as due, and so does any later day, so a site that was closed
    // on the date converts at its next start.
    if (!day || CurrentBusinessDay() < *day) return false;
    const Table* sessions = Table::Lookup(SessionRecord::kTableName);
    // Any session record blocks the changeover, so amounts in two currencies do not mix within one
    // day's work. A missing session table counts as no sessions.
    return !sessions || sessions->Count() == 0;
}

// The document configuration file named by "EURFCD" replaces the templates; the old file is kept as
// a backup. Only a plain file name that exists under config\ is taken.
void InstallDocumentConfiguration() {
    const String name = GetParamText("EURFCD").Trim();
    if (name.Length() == 0 || !IsPlainTemplateFileName(name)) return;
    const String source = String::Format("config\\%s", name.CStr());
    // Tested before the current templates are moved away, so a wrong name in "EURFCD" leaves them
    // in place.
    if (!FileExists(source.CStr())) return;
    const String templates = TemplateFilePath(CurrentTemplateLanguage());
    const String backup = String::Format("config\\%s", "backup.799");
    // With no current template file there is nothing to back up and the new one is installed
    // directly. If the backup rename fails, the current templates stay in use.
    if (FileExists(templates.CStr()) && !RenameFile(templates.CStr(), backup.CStr())) return;
    if (!RenameFile(source.CStr(), templates.CStr()))
        QueueError(ErrorType::File, TranslateFormat("Cannot rename file %s.", source.CStr()).CStr());
}

// "GFMBOL" converted and "BASCUR" set, in one edit of the parameter table.
void StoreParameters(const EuroConversion& conversion) {
    Table* params = ParamTable();
    if (!params) return;
    params->BeginEdit();
    Table& working = params->Working();
    const double bag = std::atof(GetParamText("GFMBOL", "0.0").CStr());
    ParamRecord bag_record{};
    // Starting from the stored record keeps its other fields; without one, a zeroed record is
    // filled in and added.
    if (const auto stored = GeneralParam("GFMBOL")) bag_record = *stored;
    SetFixedText(bag_record.tipo, "GFMBOL");
    bag_record.codigo = 0;
    // Kept as text with two decimals. A missing "GFMBOL" is read as 0.0 and stored as 0.00.
    SetFixedText(bag_record.dscr, String::Format("%.2f", conversion.Convert(bag)).View());
    (void)working.Put(&bag_record, true);
    ParamRecord base = *GeneralParam("BASCUR");
    base.valor = kEuroBase;
    (void)working.Put(&base, true);
    params->Commit();
}

}  // namespace

// The rate defaults to 0, which marks it as not set; EuroChangeover stops on that value.
EuroConversion EuroConversion::FromParameters() {
    EuroConversion conversion;
    conversion.rate = ParamNumber("FCEURO", 0);
    conversion.default_unit = ParamNumber("EURRV0", kFinestUnit);
    conversion.method = GetParamInt("EURRND", kRoundHalfAway);
    // The first digit of the code is the range and the second its field: range 1 has its lower
    // bound in "EURP10", its upper in "EURP11" and its unit in "EURP12".
    for (int i = 0; i < static_cast<int>(conversion.ranges.size()); ++i) {
        Range& range = conversion.ranges[i];
        range.lower = ParamNumber(String::Format("EURP%d%d", i, 0).CStr(), 0);
        range.upper = ParamNumber(String::Format("EURP%d%d", i, 1).CStr(), 0);
        range.unit = ParamNumber(String::Format("EURP%d%d", i, 2).CStr(), kFinestUnit);
        // Bounds entered the wrong way round, such as 500 to 100, are taken as 100 to 500;
        // otherwise no amount could match.
        if (range.lower > range.upper) std::swap(range.lower, range.upper);
        // A range with both bounds at zero counts as unused. One from 0 to 500 is on, because one
        // bound differing from zero is enough.
        range.on = std::fabs(range.lower) > kEpsilon || std::fabs(range.upper) > kEpsilon;
    }
    return conversion;
}

double EuroConversion::Convert(double amount) const {
    double unit = default_unit;
    // The bounds are in national currency, so the amount is compared before it is divided by the
    // rate. Both ends belong to the range: with 0 to 1000 followed by 1000 to 5000, an amount of
    // 1000 takes the unit of the first.
    for (const Range& range : ranges)
        if (range.on && range.lower - kEpsilon <= amount && amount <= range.upper + kEpsilon) {
            unit = range.unit;
            break;
        }
    // A blank or zero unit is read as 0 and would be a division by zero below; it becomes 0.01.
    if (unit < kFinestUnit) unit = kFinestUnit;
    // With a rate of 200 and a unit of 0.05, 1234 is 6.17 Euro or 123.4 steps. Half away from zero
    // and down both give 123 steps, 6.15; up gives 124 steps, 6.20. The rate must not be zero
    // here.
    const double steps = amount / rate / unit;
    double whole;
    switch (method) {
        case kRoundDown:
            // The small addition keeps a quotient that floating point leaves just under a whole
            // number, such as 28.9999999999 for 29, from losing a full unit. Rounding up subtracts
            // it for the same reason. Negative amounts go towards minus infinity here.
            whole = std::floor(steps + 1e-9);
            break;
        case kRoundUp:
            whole = std::ceil(steps - 1e-9);
            break;
        default:
            whole = std::round(steps);
            break;
    }
    return RoundMoney(unit * whole);
}

// Reads all the parameters again at each call; a loop over many amounts does better to keep one
// EuroConversion.
double EuroConvert(double amount) { return EuroConversion::FromParameters().Convert(amount); }

void ConvertEmployeeAndParameterAmounts(const EuroConversion& conversion) {
    EditEach<EmployeeRecord>(EmployeeRecord::kTableName, [&](EmployeeRecord& employee) {
        if (std::fabs(employee.base_offer) <= kEpsilon && std::fabs(employee.base_consumption) <= kEpsilon)
            return false;
        employee.base_offer = conversion.Convert(employee.base_offer);
        employee.base_consumption = conversion.Convert(employee.base_consumption);
        return true;
    });
    EditEach<TypedParamRecord>(TypedParamRecord::kTableName, [&](TypedParamRecord& param) {
        if (TextOf(param.param_type) != "NACS") return false;
        // Divided by the rate alone, so the rounding units and ranges do not apply and the hourly
        // cost keeps its decimals. The cashier funds below are treated the same way.
        param.param_value /= conversion.rate;
        return true;
    });
    EditEach<PromotionRecord>(PromotionRecord::kTableName, [&](PromotionRecord& promotion) {
        if (std::fabs(promotion.cost) <= kEpsilon) return false;
        promotion.cost = conversion.Convert(promotion.cost);
        return true;
    });
    EditEach<CashierTransportRecord>(CashierTransportRecord::kTableName, [&](CashierTransportRecord& fund) {
        fund.value /= conversion.rate;
        return true;
    });
    RememberDouble(true, conversion.Convert(RecallDouble("FCaixa")), "FCaixa");
    if (const Table* employees = Table::Lookup(EmployeeRecord::kTableName))
        for (int i = 0; i < employees->Count(); ++i) {
            const auto employee = employees->GetAt<EmployeeRecord>(i);
            if (!employee) continue;
            // Each employee's fund is remembered under its own key, "FME000042" for code 42. A
            // fund of zero is not written back.
            const double fund = RecallDouble("FME%06d", employee->code);
            if (std::fabs(fund) > kEpsilon)
                RememberDouble(true, conversion.Convert(fund), "FME%06d", employee->code);
        }
}

void EuroChangeover() {
    if (!ThisTerminal.IsMaster() || !ChangeoverDue()) return;
    const EuroConversion conversion = EuroConversion::FromParameters();
    // Tested before the transaction begins, so a missing rate leaves every table untouched and the
    // changeover is tried again at the next start.
    if (conversion.rate <= kEpsilon) {
        QueueError(ErrorType::Database,
                   Translate("The Euro conversion factor is not set; the currency changeover did not run."));
        return;
    }
    const PriceMapping prices = PriceMapping::FromParameters();

    BeginTransaction();
    EditEach<ProductRecord>(ProductRecord::kTableName, [&](ProductRecord& article) {
        prices.Apply(article, conversion);
        return true;
    });
    EditEach<FamilyRecord>(FamilyRecord::kTableName, [&](FamilyRecord& family) {
        prices.Apply(family, conversion);
        return true;
    });
    ConvertEmployeeAndParameterAmounts(conversion);
    InstallDocumentConfiguration();
    // Last, because it changes the base currency that ChangeoverDue tests.
    StoreParameters(conversion);
    EndTransaction();
}
