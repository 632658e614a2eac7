// The money of a sale from the order to the stored day: lines entered on a table as the sales
// screen and the hand-helds enter them, the offer, the split payment, the close and the master's
// registration. Every figure is read back from the day's table files (documents, lines, payments,
// till movements, signature records) and from the printed receipt; nothing is computed here but
// sums of what was stored or printed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/payment_records.h"
#include "data/files/table_file.h"
#include "documents/chain/doc_sign.h"
#include "documents/delivery/print_delivery.h"
#include "documents/layouts/doc_layout.h"
#include "documents/templates/template_store.h"
#include "foundation/crypto/document_signature.h"
#include "foundation/format/money.h"
#include "foundation/settings/program_settings.h"
#include "net/counters/counters.h"
#include "net/locks/network_locks.h"
#include "net/messages/net_message.h"
#include "sales/documents/document_lookups.h"
#include "sales/documents/document_types.h"
#include "sales/payment/payment_rules.h"
#include "sales/registration/registration.h"
#include "sales/tables/table_list.h"
#include "support/fake_clock.h"
#include "support/master_services.h"
#include "support/pricing_site.h"
#include "support/receipt_printers.h"
#include "support/sale_day.h"
#include "support/temp_folder.h"
#include "ui/components/list_box.h"

using namespace pricing_site;

namespace {

constexpr int kTable = 5;
using sale_day::kToday;
using sale_day::kWaiter;
constexpr int kCard = 3;
constexpr int kDollar = 5;  // a foreign currency
constexpr int kWallet = 7;  // payments from a phone wallet
// One rate of the tax table of a stored document: the lines' value with tax and the tax in it.
struct StoredTax {
    double value = 0;
    double tax = 0;
};

class SaleMoneyTest : public MasterFolderTest, protected PricingSite {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        Fill();
        clock_.realtime_ns = sale_day::AfternoonNanos();
        UseCountry("ES");
        AddParam(0, "ZONABO", "2", 2);
        PaymentMethodRecord dollar;
        dollar.code = kDollar;
        CopyText(dollar.name, "Dollar");
        dollar.rate = 0.9;
        dollar.forpay = 1;
        site_.Put(dollar);
        sale_day::PutOpenTill(site_);
        // The day's tables are files, as on a site, so that the figures are read back from disk.
        OpenDayFile<DocHeaderRecord>();
        OpenDayFile<DocDetailRecord>();
        OpenDayFile<DocDetailInfoRecord>();
        OpenDayFile<DocDetailExtraRecord>();
        OpenDayFile<DocHeaderExtraRecord>();
        OpenDayFile<DocFooterRecord>();
        OpenDayFile<DocSignRecord>();
        OpenDayFile<SubDocDetailRecord>();
        OpenDayFile<DocCounterRecord>();
        OpenDayFile<CashMovement>();
        OpenDayFile<SessionRecord>();
        StartMasterServices();
        RegisterRegistrationHandler();
        CreateTables();
        SetPrinterDevices(&printers_);
    }
    void TearDown() override {
        SetPrinterDevices(nullptr);
        LoadedTemplates().Clear();
        FreeTables();
        UnregisterNetHandler(NetCode::RegistaMesa);
        while (ProcessDeferredMessages(-1)) {
        }
        StopMasterServices();
        day_files_.clear();
        ProgramSettings.Clear();
        Restore();
        MasterFolderTest::TearDown();
    }

    static void UseCountry(const char* country) {
        ProgramSettings.Set("Country", country);
        ApplyCountrySetting();
        // A master that signs its documents has its key pair, as start-up makes it.
        if (std::string_view(country) == "PT") {
            ASSERT_NE(EnsureSigningKey(), SigningKeyState::Failed);
        }
    }
    Mesa& Table5() { return *FindMesa(kTable); }

    // The burger order keyed on the sales screen: each add-on joins the line selected in the list.
    OrderLineList BurgerOrder() {
        OrderLineList lines;
        ListBox list;
        list.width = 30;
        const auto key = [&](int article, double quantity) {
            EXPECT_NE(lines.AddArticle(article, quantity, Table5().ArticlePrice(kWaiter, article), kWaiter,
                                       &list, true),
                      nullptr);
        };
        key(kBurger, 3);
        key(kCheese, 3);
        key(kBacon, 1);
        key(kBeer, 2);
        key(kBread, 1);
        return lines;
    }
    // Two menus of soup, steak and beer and a coffee, keyed on a hand-held, which composes the
    // menus from the articles that follow them.
    OrderLineList MenuOrder() {
        std::vector<OrderLineList::Entry> entries = {
            {kMenu, 2}, {kSoup, 2}, {kSteak, 2}, {kBeer, 2}, {kCoffee, 1}};
        OrderLineList lines;
        EXPECT_EQ(lines.BuildFromEntries(entries, kWaiter, Table5()), 0);
        return lines;
    }
    // Sends the order to the kitchen on table 5, as the sales screen does.
    void Order(OrderLineList lines) {
        Mesa& table = Table5();
        ASSERT_EQ(table.RetryLockWhileShort(), TableLockResult::Held);
        ASSERT_EQ(table.RegisterIfClockedIn(lines, kWaiter, kPrintNothing, 0, 2, 1), RequestResult::Ok);
        table.Unlock(true);
    }
    // An offer on the whole table, as a hand-held sets it.
    void Offer(double percent) {
        Mesa& table = Table5();
        ASSERT_EQ(table.RetryLockWhileShort(), TableLockResult::Held);
        table.lines.ApplyOfferFactor(0);
        table.lines.ApplyOfferFactor(percent / 100, kWaiter, 0);
        table.RecalcTotal();
        table.Unlock(true);
    }
    // Pays table 5 as the split payment does: each method pressed with its amount typed, or with
    // none (0) for what remains, which is negative once more was handed over than is due.
    void Pay(const std::vector<std::pair<int, double>>& presses, int print_kind = kPrintNothing) {
        Mesa& table = Table5();
        ASSERT_EQ(table.RetryLockWhileShort(), TableLockResult::Held);
        const double total = table.header.total;
        std::vector<SplitLine> entered;
        for (auto [method, typed] : presses) {
            const double amount =
                RoundMoney(std::fabs(typed) > 1e-6 ? typed : ComputeSplitFigures(entered, total).remaining);
            if (std::fabs(amount) > 1e-6) entered.push_back({amount, method});
        }
        ASSERT_TRUE(SplitSettles(ComputeSplitFigures(entered, total)));
        const PaymentLines settled = SettleSplitLines(entered, total);
        PaymentSet payments;
        payments.employee = kWaiter;
        payments.document_type = print_kind != kPrintNothing ? kDocCashSale : kDocSaleTicket;
        payments.print_kind = print_kind;
        payments.change = settled.change;
        std::vector<PaymentLine> lines = settled.lines;
        for (PaymentLine& line : lines) line.SetText("Payment Table 5");
        payments.SetLines(std::move(lines));
        ASSERT_EQ(table.CloseDocument(payments, 0, false), Mesa::CloseResult::Sent);
        table.Unlock(false);
        while (ProcessDeferredMessages(-1)) {
        }
    }

    // Pays table 5 with one method in the payment dialog, "Paid" typed in the method's units, with
    // the tendered amount and the change as lines of their own.
    // A wallet payment already taken (base currency) counts towards what was tendered.
    void PayOne(int method, double tendered, int print_kind = kPrintNothing, double wallet = 0) {
        Mesa& table = Table5();
        ASSERT_EQ(table.RetryLockWhileShort(), TableLockResult::Held);
        const PaymentLines made = BuildPaymentLines({.total = table.header.total,
                                                     .method = method,
                                                     .rate = PaymentMethodRate(method),
                                                     .tendered = tendered,
                                                     .wallet = wallet,
                                                     .wallet_method = kWallet,
                                                     .tendered_and_change = true});
        PaymentSet payments;
        payments.employee = kWaiter;
        payments.document_type = print_kind != kPrintNothing ? kDocCashSale : kDocSaleTicket;
        payments.print_kind = print_kind;
        payments.change = made.change;
        payments.SetLines(made.lines);
        ASSERT_EQ(table.CloseDocument(payments, 0, false), Mesa::CloseResult::Sent);
        table.Unlock(false);
        while (ProcessDeferredMessages(-1)) {
        }
    }

    template <class Record>
    void OpenDayFile() {
        day_files_.push_back(std::make_unique<Table>());
        day_files_.back()->Open(TableDef(Record::kTableName, FieldsOf<Record>()));
    }
    // Every record of the day table as its file holds it: the file is copied and the copy read by a
    // table of its own.
    template <class Record>
    std::vector<Record> All() {
        const Table& live = site_.Of<Record>();
        EXPECT_TRUE(live.IsFileTable());
        const auto disk_path = [](std::string_view name) {
            std::string path(TableFile::PathOfTable(name).value_or(String()).View());
            std::replace(path.begin(), path.end(), '\\', '/');
            return path;
        };
        const std::string copy_name = std::string("files.data.stored") + Record::kTableName;
        const std::string from = disk_path(live.Name().View()), to = disk_path(copy_name);
        TempFolder::Write(to, access(from.c_str(), F_OK) == 0 ? TempFolder::Read(from) : std::string());
        std::vector<Record> out;
        {
            Table stored;
            stored.OpenLike(copy_name, live);
            for (int i = 0; i < stored.Count(); ++i) out.push_back(*stored.GetAt<Record>(i));
        }
        std::remove(to.c_str());
        return out;
    }
    template <class Record>
    std::vector<Record> OfProcess(int process) {
        std::vector<Record> out;
        for (const Record& record : All<Record>())
            if (record.process == process) out.push_back(record);
        return out;
    }
    // The tax table of a stored document, by rate, from its stored lines.
    static std::map<double, StoredTax> TaxTable(const std::vector<DocDetailRecord>& lines) {
        std::map<double, StoredTax> taxes;
        for (const DocDetailRecord& line : lines) {
            const double value = DetailNetValue(line);
            if (std::fabs(value) < 1e-6) continue;
            StoredTax& entry = taxes[double{line.tax}];
            entry.value = RoundMoney(entry.value + value);
            entry.tax = RoundMoney(entry.value - entry.value / (1 + line.tax / 100));
        }
        return taxes;
    }
    // The net value of each stored item of a product (main items and add-ons alike).
    std::vector<double> NetsOf(int process, int product) {
        std::vector<double> nets;
        for (const DocDetailRecord& line : OfProcess<DocDetailRecord>(process))
            if (line.product_code == product) nets.push_back(DetailNetValue(line));
        return nets;
    }

    // Sets up receipts from the shipped templates once per test.
    void SetUpReceipts() {
        if (!receipts_loaded_) LoadShippedReceipt();
        receipts_loaded_ = true;
    }

    // The lines of the one receipt printed, each with its runs of blanks made one.
    std::vector<std::string> Receipt() {
        EXPECT_EQ(printers_.routed.size(), 1u) << "one receipt";
        std::vector<std::string> lines;
        if (printers_.routed.empty()) return lines;
        PrintJob printed;
        EXPECT_TRUE(printed.Deserialize(printers_.routed[0].data));
        XmlNode node(String("text"));
        printed.ToTextLines(node);
        for (const auto& child : node.Children()) {
            std::istringstream words{std::string(child->Text().View())};
            std::string line, word;
            while (words >> word) line += (line.empty() ? "" : " ") + word;
            lines.push_back(line);
        }
        return lines;
    }
    void LoadShippedReceipt() {
        const char* dir = std::getenv("ORVANTO_CONFIG_DIR");
        mkdir("config", 0755);
        TempFolder::Write("config/orvtsc00.799",
                          TempFolder::Read(std::string(dir ? dir : "config") + "/orvtsc00.799"));
        LoadedTemplates().Clear();
        LoadTemplateFile(LoadedTemplates(), "config\\orvtsc00.799", TemplateListRole::Loaded, "en-GB");
        ASSERT_NE(LoadedTemplates().Find(TemplateKey(kTemplateReceipt, 0)), nullptr);
        FillDefaultDocLayouts(site_.Of<DocLayoutRecord>());
    }

    std::vector<std::unique_ptr<Table>> day_files_;
    FakeClock clock_;
    ReceiptPrinters printers_;
    bool receipts_loaded_ = false;
};

std::string Money(double value) { return std::string(FormatMoney(value).View()); }

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// A printed amount ("12$34", "-0,50"): digits with a separator before the last two; nullopt for any
// other word.
std::optional<double> PrintedMoney(const std::string& word) {
    if (word.size() < 4 || std::isdigit(static_cast<unsigned char>(word[word.size() - 3])))
        return std::nullopt;
    std::string number = word.substr(0, word.size() - 3) + "." + word.substr(word.size() - 2);
    for (size_t i = 0; i < number.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(number[i])) && number[i] != '.' &&
            !(i == 0 && number[i] == '-'))
            return std::nullopt;
    return std::stod(number);
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// What a receipt of the shipped template adds up to: its item lines, the tax table's rates, and
// the tax table's total row (which a table of one rate leaves out).
struct ReceiptFigures {
    double lines = 0;
    double rates_total = 0;
    double rates_vat = 0;
    double tax_total = 0;
    double tax_vat = 0;
};
ReceiptFigures Figures(const std::vector<std::string>& receipt) {
    ReceiptFigures figures;
    enum class Section { Head, ItemsHeading, Items, TaxHeading, Rates, End } section = Section::Head;
    bool has_total_row = false;
    for (const std::string& line : receipt) {
        const std::vector<std::string> words = Words(line);
        const bool rule = !line.empty() && line.find_first_not_of('-') == std::string::npos;
        if (line.rfind("Qty Product", 0) == 0)
            section = Section::ItemsHeading;
        else if (line == "Tax Base VAT Total")
            section = Section::TaxHeading;
        else if (rule && (section == Section::ItemsHeading || section == Section::TaxHeading))
            section = section == Section::ItemsHeading ? Section::Items : Section::Rates;
        else if (rule && section == Section::Items)
            section = Section::Head;
        else if (rule && section == Section::Rates)
            section = Section::End;
        else if (section == Section::Items && words.size() >= 3) {
            if (const auto value = PrintedMoney(words.back())) figures.lines += *value;
        } else if (section == Section::Rates && words.size() == 4) {
            figures.rates_vat += PrintedMoney(words[2]).value_or(1e9);
            figures.rates_total += PrintedMoney(words[3]).value_or(1e9);
        } else if (section == Section::End && words.size() == 4 && words[0] == "Total") {
            figures.tax_vat = PrintedMoney(words[2]).value_or(1e9);
            figures.tax_total = PrintedMoney(words[3]).value_or(1e9);
            section = Section::Head;
            has_total_row = true;
        }
    }
    if (!has_total_row) {
        figures.tax_total = figures.rates_total;
        figures.tax_vat = figures.rates_vat;
    }
    return figures;
}

void ExpectNets(const std::vector<double>& expected, const std::vector<double>& stored, const char* what) {
    ASSERT_EQ(stored.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) ExpectMoney(expected[i], stored[i], what);
}

}  // namespace

TEST_F(SaleMoneyTest, BurgerOrderWithAnOfferPaidByCardAndCashIsStoredToTheCent) {
    EXPECT_EQ(CountryFlags, kSpain);
    Order(BurgerOrder());
    ExpectMoney(31.90, Table5().header.total, "ordered");
    Offer(15);
    ExpectMoney(27.11, Table5().header.total, "with the offer");
    const int process = Table5().header.process;

    LoadShippedReceipt();
    Pay({{kCard, 20.00}, {kCashMethod, 10.00}, {kCashMethod, 0}}, kPrintDocument);

    const auto headers = OfProcess<DocHeaderRecord>(process);
    ASSERT_EQ(headers.size(), 1u);
    const DocHeaderRecord& header = headers[0];
    EXPECT_EQ(header.doc_type, kDocSimpleInvoice);
    EXPECT_EQ(header.doc_number, 1);
    ExpectMoney(27.11, header.total, "document total");

    ExpectNets({18.75}, NetsOf(process, kBurger), "burgers");
    ExpectNets({2.16}, NetsOf(process, kCheese), "cheese");
    ExpectNets({0.98}, NetsOf(process, kBacon), "bacon");
    ExpectNets({4.16}, NetsOf(process, kBeer), "beers");
    ExpectNets({1.06}, NetsOf(process, kBread), "bread");

    const auto taxes = TaxTable(OfProcess<DocDetailRecord>(process));
    ASSERT_EQ(taxes.size(), 3u);
    ExpectMoney(1.06, taxes.at(4).value);
    ExpectMoney(0.04, taxes.at(4).tax, "VAT at 4 %");
    ExpectMoney(21.89, taxes.at(10).value);
    ExpectMoney(1.99, taxes.at(10).tax, "VAT at 10 %");
    ExpectMoney(4.16, taxes.at(21).value);
    ExpectMoney(0.72, taxes.at(21).tax, "VAT at 21 %");

    const auto footers = OfProcess<DocFooterRecord>(process);
    ASSERT_EQ(footers.size(), 3u) << "card, cash tendered, change handed back";
    EXPECT_EQ(footers[0].pay_method, kCard);
    ExpectMoney(20.00, footers[0].pay_value);
    EXPECT_EQ(footers[1].pay_method, kCashMethod);
    ExpectMoney(10.00, footers[1].pay_value);
    EXPECT_EQ(footers[2].pay_method, kCashMethod);
    ExpectMoney(-2.89, footers[2].pay_value);

    std::map<int, double> movements;
    for (const CashMovement& movement : All<CashMovement>()) {
        EXPECT_EQ(movement.doc_number, 1);
        EXPECT_EQ(movement.doc_type, DocumentClass(kDocSimpleInvoice));
        movements[movement.pay_method] += movement.cashier_value;
    }
    ASSERT_EQ(movements.size(), 2u);
    ExpectMoney(20.00, movements[kCard], "card movement");
    ExpectMoney(7.11, movements[kCashMethod], "cash movement");

    const auto signatures = All<DocSignRecord>();
    ASSERT_EQ(signatures.size(), 1u);
    EXPECT_STREQ(FormatSaftDocumentId(signatures[0], header.doc_type, false).CStr(), "FS 002/1");

    // Who gave the offer stays with each line of the document.
    int offer_records = 0;
    for (const DocDetailExtraRecord& extra : OfProcess<DocDetailExtraRecord>(process))
        if (extra.docdetailextra_code == 307) {
            EXPECT_STREQ(extra.value, "3");
            ++offer_records;
        }
    EXPECT_EQ(offer_records, 3);

    // The freed table keeps the day's takings and guests, also in the image every terminal gets.
    EXPECT_FALSE(Table5().state.is_open);
    ExpectMoney(27.11, Table5().state.day_takings, "the table's takings");
    EXPECT_EQ(Table5().state.day_persons, 2);
    Mesa reloaded(kTable, 1, true);
    ASSERT_EQ(reloaded.ApplyImage(Table5().BuildImage().View()), Mesa::ApplyResult::Applied);
    ExpectMoney(27.11, reloaded.state.day_takings, "in the image");

    // One receipt, printed after the commit; its lines add up to the total, and so does its tax
    // table.
    const std::vector<std::string> receipt = Receipt();
    const std::string text = Joined(receipt);
    for (const std::string& line :
         {"3 Burger 10 " + Money(21.89), "2 Beer 21 " + Money(4.16), "1 Bread 4 " + Money(1.06),
          "10.00 " + Money(19.90) + " " + Money(1.99) + " " + Money(21.89),
          "21.00 " + Money(3.44) + " " + Money(0.72) + " " + Money(4.16),
          "4.00 " + Money(1.02) + " " + Money(0.04) + " " + Money(1.06), "Change " + Money(2.89)})
        EXPECT_EQ(std::count(receipt.begin(), receipt.end(), line), 1) << line << "\n" << text;
    EXPECT_NE(text.find("002/1"), std::string::npos) << text;
}

TEST_F(SaleMoneyTest, MenuDifferenceIsTheMainItemsPriceOrSpreadAsDiscountsWithTheSameTotal) {
    for (const char* country : {"ES", "PT"}) {
        SCOPED_TRACE(country);
        UseCountry(country);
        LoadShippedReceipt();
        printers_.routed.clear();
        Order(MenuOrder());
        ExpectMoney(30.20, Table5().header.total, "ordered");
        const int process = Table5().header.process;
        Pay({{kCashMethod, 0}}, kPrintDocument);
        // Each menu prints at its price, its parts as texts under it.
        const std::vector<std::string> receipt = Receipt();
        EXPECT_EQ(std::count(receipt.begin(), receipt.end(), "1 Menu 10 " + Money(14.50)), 2)
            << Joined(receipt);
        EXPECT_EQ(std::count(receipt.begin(), receipt.end(), "1 Coffee 10 " + Money(1.20)), 1)
            << Joined(receipt);

        const auto headers = OfProcess<DocHeaderRecord>(process);
        ASSERT_EQ(headers.size(), 1u);
        ExpectMoney(30.20, headers[0].total, "document total");
        double stored = 0, discounts = 0;
        for (const DocDetailRecord& line : OfProcess<DocDetailRecord>(process)) {
            stored += DetailNetValue(line);
            discounts += RoundMoney(line.qnt * (line.discount + line.offer));
        }
        ExpectMoney(30.20, stored, "sum of the stored lines");
        // The hand-held composes each menu on a line of its own.
        const std::vector<double> menus = NetsOf(process, kMenu);
        if (std::string_view(country) == "ES") {
            ExpectNets({-3.65, -3.65}, menus, "the menu's main item");
            ExpectMoney(0, discounts, "no discounts");
        } else {
            ExpectNets({0, 0}, menus, "the menu's main item");
            ExpectMoney(7.30, discounts, "the difference as discounts");
            for (const int part : {kSoup, kSteak, kBeer})
                for (const double net : NetsOf(process, part)) EXPECT_GT(net, 0) << part;
        }
        double paid = 0;
        for (const DocFooterRecord& footer : OfProcess<DocFooterRecord>(process)) paid += footer.pay_value;
        ExpectMoney(30.20, paid, "paid");
    }
}

TEST_F(SaleMoneyTest, RandomOrdersBalancePaymentsMovementsTotalsAndTaxTables) {
    SetUpReceipts();
    std::mt19937 random(20260101);
    const int articles[] = {kBurger, kCheese, kBacon, kSoup, kSteak, kCoffee, kMenu, kBeer, kBread};
    std::uniform_int_distribution<int> pick(0, 8), count(1, 8), quantity(1, 4), offer(0, 30), cents(0, 3000),
        country(0, 1);
    for (int sale = 0; sale < 300; ++sale) {
        SCOPED_TRACE(sale);
        UseCountry(country(random) ? "PT" : "ES");
        std::vector<OrderLineList::Entry> entries;
        for (int i = count(random); i > 0; --i) {
            const int article = articles[pick(random)];
            const int units = quantity(random);
            entries.push_back({article, static_cast<double>(units)});
            // A menu is followed by its three courses.
            if (article == kMenu)
                for (const int part : {kSoup, kSteak, kBeer})
                    entries.push_back({part, static_cast<double>(units)});
        }
        if (entries[0].article == kCheese || entries[0].article == kBacon) entries[0].article = kBurger;
        OrderLineList lines;
        ASSERT_EQ(lines.BuildFromEntries(entries, kWaiter, Table5()), 0);
        Order(std::move(lines));
        if (const int percent = offer(random); percent < 20) Offer(percent);
        const double total = Table5().header.total;
        const double over = cents(random) / 100.0;
        switch (sale % 4) {
            case 0: {  // split: part by card, cash over the rest, the change handed back in cash
                const double card = RoundMoney(total * (cents(random) % 100) / 100.0);
                const double cash = RoundMoney(total - card + over);
                std::vector<std::pair<int, double>> presses;
                if (card > 1e-6) presses.push_back({kCard, card});
                if (cash > 1e-6) presses.push_back({kCashMethod, cash});
                presses.push_back({kCashMethod, 0});
                Pay(presses, kPrintDocument);
                break;
            }
            case 1:  // cash handed over, booked as tendered and change
                PayOne(kCashMethod, RoundMoney(total + over), kPrintDocument);
                break;
            case 2:  // in the foreign currency, worth 0.9 each
                PayOne(kDollar, std::ceil((total + over) / 0.9 * 100) / 100, kPrintDocument);
                break;
            default: {  // part already paid from the phone wallet, the rest in the foreign currency
                const double wallet = RoundMoney(total * (cents(random) % 90 + 5) / 100.0);
                PayOne(kDollar, wallet + std::ceil((total - wallet + over) / 0.9 * 100) / 100, kPrintDocument,
                       wallet);
                break;
            }
        }
        const ReceiptFigures printed = Figures(Receipt());
        printers_.routed.clear();
        ExpectMoney(total, printed.lines, "the receipt's lines");
        ExpectMoney(total, printed.tax_total, "the receipt's tax table");
        ExpectMoney(total, printed.rates_total, "the rates of the tax table");
        ExpectMoney(printed.tax_vat, printed.rates_vat, "the VAT of the rates");
    }

    // Read back once from the files; each document is then checked on its own and the day as a whole.
    const auto headers = All<DocHeaderRecord>();
    ASSERT_EQ(headers.size(), 300u);
    std::map<int, std::vector<DocDetailRecord>> lines;
    std::map<int, double> paid, moved, taxed;
    for (const DocDetailRecord& line : All<DocDetailRecord>()) lines[line.process].push_back(line);
    int wallet_lines = 0;
    for (const DocFooterRecord& footer : All<DocFooterRecord>()) {
        paid[footer.process] += footer.pay_value;
        if (footer.pay_method == kWallet) ++wallet_lines;
    }
    for (const CashMovement& movement : All<CashMovement>())
        moved[movement.doc_type * 1000000 + movement.doc_number] += movement.cashier_value;
    double totals = 0;
    for (const DocHeaderRecord& header : headers) {
        SCOPED_TRACE(header.process);
        totals += header.total;
        for (const auto& [rate, entry] : TaxTable(lines[header.process]))
            taxed[header.process] += entry.value;
        ExpectMoney(header.total, taxed[header.process], "the document's tax table adds up to its total");
        ExpectMoney(header.total, paid[header.process], "the document's payments add up to its total");
        ExpectMoney(header.total, moved[DocumentClass(header.doc_type) * 1000000 + header.doc_number],
                    "the document's till movements add up to its total");
    }
    const auto sum = [](const std::map<int, double>& values) {
        double total = 0;
        for (const auto& [key, value] : values) total += value;
        return total;
    };
    EXPECT_GT(wallet_lines, 50) << "wallet payments on lines of their own";
    EXPECT_NEAR(sum(paid), totals, 1e-6);
    EXPECT_NEAR(sum(moved), totals, 1e-6);
    EXPECT_NEAR(sum(taxed), totals, 1e-6);
}
