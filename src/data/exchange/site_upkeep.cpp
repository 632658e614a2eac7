#include "data/exchange/site_upkeep.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/client_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/payment_records.h"
#include "data/catalogue/product_records.h"
#include "data/files/table_file.h"
#include "data/journal/journal.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/files/directory.h"
#include "foundation/settings/program_settings.h"
#include "foundation/text/fixed_text.h"

namespace {

constexpr int kImportedPaymentMarker = 100000;
constexpr uint32_t kPortugalFlag = 0x400;

std::function<void()> legacy_counter_import;

struct ListRename {
    const char* from;
    const char* to;
};
constexpr ListRename kListRenames[] = {
    {"Artigos", "files.data.orvtmart"},
    {"Fam\xC3\xADlias", "files.data.orvtmfam"},
    {"Clientes", "files.data.orvtmcli"},
    {"Empregados", "files.data.orvtmemp"},
};

void RenameListDefinitions() {
    Table* lists = Table::Lookup(ListReportRecord::kTableName);
    if (!lists) return;
    lists->BeginEdit();
    Table& working = lists->Working();
    for (int i = 0; i < working.Count(); ++i) {
        std::optional<ListReportRecord> list = working.GetAt<ListReportRecord>(i);
        for (const ListRename& rename : kListRenames) {
            if (std::string_view(list->lst_tabl) != rename.from) continue;
            SetFixedText(list->lst_tabl, rename.to);
            (void)working.Update(&*list);
        }
    }
    lists->Commit();
}

void PutDefaultGdprParameters() {
    Table* params = ParamTable();
    if (!params || GetParamInt("GDPR", -1) != -1) return;
    for (const char* code : {"GDPR", "GDPRLG", "GDPRPD", "GDPRPE"}) {
        ParamRecord record{};
        SetFixedText(record.tipo, code);
        record.valor = 1;
        (void)params->Put(&record, true);
    }
    params->Save();
}

}  // namespace

void RenameLegacyFiles() {
    if (FileExists("files\\data\\ibersald.000") && !FileExists("files\\data\\fcbalance.000"))
        (void)RenameFile("files\\data\\ibersald.000", "files\\data\\fcbalance.000");
}

void SetLegacyCounterImport(std::function<void()> import) { legacy_counter_import = std::move(import); }

void UpgradeDataAtStart() {
    RenameListDefinitions();
    UpgradeProducts();
    MoveFiscalData(OldestFiscalDataRecord::kTableName);
    MoveFiscalData(OldFiscalDataRecord::kTableName);
    MoveCashierReserve();
    ConvertLegacyPaymentMethods();
    if (legacy_counter_import) legacy_counter_import();
    EnsureDefaultFooterParam();
    PutDefaultGdprParameters();
}

void UpgradeProducts() {
    Table* products = Table::Lookup(ProductRecord::kTableName);
    if (!products) return;
    products->BeginEdit();
    Table& working = products->Working();
    for (int i = 0; i < working.Count(); ++i) {
        std::optional<ProductRecord> product = working.GetAt<ProductRecord>(i);
        if (std::string_view(product->version) == "A") continue;
        SetFixedText(product->version, "A");
        if (!product->forsale && !product->forpurchase) product->forsale = 1;
        (void)working.Update(&*product);
    }
    // Commit merges and saves only when something changed.
    products->Commit();
}

void MoveFiscalData(const char* old_name) {
    Table* old_table = Table::Lookup(old_name);
    Table* fiscal = Table::Lookup(FiscalDataRecord::kTableName);
    if (!old_table || !fiscal || old_table->IsEmpty() || !fiscal->IsEmpty()) return;
    BeginTransaction();
    const bool has_address = old_table->FindField("address").has_value();
    for (const RecordRef& old : old_table->Records()) {
        FiscalDataRecord record{};
        SetFixedText(record.number, old_table->GetTextByName(old.Bytes(), "number", 0).View());
        SetFixedText(record.name, old_table->GetTextByName(old.Bytes(), "name", 0).View());
        if (has_address)
            SetFixedText(record.address, old_table->GetTextByName(old.Bytes(), "address", 0).View());
        record.last_update = old_table->GetDayByName(old.Bytes(), "last_update");
        record.allow_remember = 0;
        (void)fiscal->Put(&record, true);
    }
    fiscal->Save();
    EndTransaction();
    // The old file goes only once the moved records are on disk.
    old_table->Clear();
    (void)old_table->Save(kSaveRewrite);
}

void MoveCashierReserve() {
    Table* cashiers = Table::Lookup(CashierDefRecord::kTableName);
    Table* transport = Table::Lookup(CashierTransportRecord::kTableName);
    if (!cashiers || !transport) return;
    bool any = false;
    for (const RecordRef& record : cashiers->Records())
        any |= cashiers->GetDoubleByName(record.Bytes(), "valor_res1") != 0;
    if (!any) return;
    BeginTransaction();
    cashiers->BeginEdit();
    Table& working = cashiers->Working();
    for (int i = 0; i < working.Count(); ++i) {
        std::optional<CashierDefRecord> cashier = working.GetAt<CashierDefRecord>(i);
        if (cashier->valor_res1 > 1e-6 || cashier->valor_res1 < -1e-6) {
            CashierTransportRecord moved{};
            moved.code = cashier->codigo;
            moved.pay_method = 1;
            moved.value = cashier->valor_res1;
            (void)transport->Put(&moved, true);
            cashier->valor_res1 = 0;
        }
        if (!String(cashier->reserved).Trim().IsEmpty()) {
            std::memset(cashier->reserved, 0, sizeof cashier->reserved);
            cashier->single_user = 0;
        }
        (void)working.Update(&*cashier);
    }
    cashiers->Commit();
    transport->Save();
    EndTransaction();
}

void ConvertLegacyPaymentMethods() {
    Table* params = Table::Lookup(TypedParamRecord::kTableName);
    Table* methods = Table::Lookup(PaymentMethodRecord::kTableName);
    if (!params || !methods || !params->ExistsWhere({{"param_type", FieldValue("MPAG")}})) return;
    const bool converting = !methods->Exists({kImportedPaymentMarker});
    BeginTransaction();
    params->BeginEdit();
    if (converting) methods->BeginEdit();
    Table& typed = params->Working();
    for (int i = typed.Count() - 1; i >= 0; --i) {
        std::optional<TypedParamRecord> param = typed.GetAt<TypedParamRecord>(i);
        if (std::string_view(param->param_type) != "MPAG") continue;
        if (converting) {
            PaymentMethodRecord method{};
            const int code = TextAsNumber(param->code);
            method.code = method.parent = code == 9 ? 0 : code;
            if (code != 9) method.forpay = method.change = 1;
            SetFixedText(method.name, param->description);
            method.rate = param->param_value;
            const std::string_view text(param->text);
            SetFixedText(method.sigla, text.substr(0, 2));
            if (text.size() > 2) {
                method.psymbol[0] = text[2];
                method.autopay = text.size() > 3 && text[3] == 'T';
            } else {
                method.psymbol[0] = 'A';
            }
            (void)methods->Working().Put(&method, true);
        }
        (void)typed.Erase(&*param, true);
    }
    params->Commit();
    if (converting) methods->Commit();
    EndTransaction();
}

void EnsureDefaultFooterParam() {
    Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return;
    std::optional<TypedParamRecord> footer =
        params->Get<TypedParamRecord>({FieldValue("USPR"), FieldValue("DFLT")});
    if (footer && !footer->deleted) return;
    TypedParamRecord record = footer.value_or(TypedParamRecord{});
    SetFixedText(record.param_type, "USPR");
    SetFixedText(record.code, "DFLT");
    record.deleted = 0;
    if (CountryFlags & kPortugalFlag) SetFixedText(record.extended_description, "Obrigado e volte sempre");
    BeginTransaction();
    (void)params->Put(&record, true);
    params->Save();
    EndTransaction();
}
