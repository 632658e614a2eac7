#pragma once
// Mesa: one table of the site (a restaurant table, a counter account, an employee's consumption
// account or a consumption card) with the sales document open on it. The table list creates one
// Mesa per configured table number and owns it for the life of the program; working copies
// (transfers, splits, registration) are made with no_file and have no file and no lock.
//
// To change a table a terminal takes the network lock "MESA<number>", changes its Mesa, saves the
// image (which the journal carries to the table file and to every terminal) and unlocks. While
// waiting for a lock, images of other tables may be applied: hold no line pointer across a wait.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "data/catalogue/client_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/tables/table.h"
#include "foundation/text/string.h"
#include "sales/lines/order_line_list.h"
#include "sales/lines/request_result.h"

class Button;
class Edit;
class ListBox;

inline constexpr int kNoClient = 999999;
inline constexpr int kHighestTableNumber = 99999;

enum class TableState : int {
    NeverOpened = 0,  // not opened since the day changed
    UsedToday = 1,    // closed, but used today
    Open = 2,
    SubtotalPrinted = 3,  // open, and a provisional bill was printed
};

enum class CardState : int {
    Free = 0,
    InUse = 1,  // in use, or a minimum consumption is due
    Blacklisted = 2,
    SeriesInactive = 3,
};
struct CardStatusResult {
    CardState state;
    double amount;  // what is due on the card
};

inline constexpr int kNoLoyaltyPersons = -3;

// NoAnswer: inside a call from outside the till, the master did not answer in time (the request
// was withdrawn); elsewhere the wait has no limit.
enum class [[nodiscard]] TableLockResult : uint8_t{Held, InUse, NoAnswer};

// How Mesa::Pay treats the table lock.
enum class PayLock : uint8_t {
    Take = 0,     // take it here and release it at the end
    Keep = 1,     // the caller holds and keeps it
    Release = 2,  // the caller holds it; released here at the end
};
enum class PayResult : uint8_t {
    Paid,            // the registration was sent
    NotPaid,         // cancelled, or the close was refused; the table is saved as it stands
    PartlyPaid,      // handed over to the partial payment
    Refused,         // closed table, employee not clocked in or table in use; a box said so
    CashierRefused,  // the cashier check refused, with its own message
};
struct PayOutcome {
    PayResult result = PayResult::Refused;
    double change = 0;  // handed back to the client
    bool NotPaid() const { return result == PayResult::NotPaid; }
};

// The part of a Mesa that the table image carries as one unit.
struct TableStateBlock {
    int32_t is_open = 0;
    int32_t open_time = 0;  // program local clock seconds at opening
    int32_t opened_mark = 0;
    int32_t table_number = 0;
    int32_t local_code = 0;
    int32_t openings_today = 0;
    int32_t save_count = 0;
    double day_takings = 0;
    int32_t day_seconds = 0;
    int32_t day_persons = 0;
    int32_t request_counter = 0;  // kitchen requests of the open document
    int32_t subtotal_printed = 0;
    char client_tax_number[13] = {};
    char client_name[41] = {};
    char client_address[41] = {};
};

class Mesa {
  public:
    Mesa() : Mesa(0, 0, false) {}
    Mesa(int table_number, int local_code, bool no_file);
    Mesa(const Mesa&) = delete;
    Mesa& operator=(const Mesa&) = delete;

    // Sets number, local and no_file and resets the day counters, the client, the given name and the
    // views; the lines, the header (but its total and client), open_time and the save count stay.
    void Init(int table_number, int local_code, bool no_file);
    // Opens a document for employee; process 0 draws the next document process from the master.
    // Does not save: the caller saves through Unlock.
    void Open(int employee, int persons, int process);
    // Drops the document: both line lists, the open flag, the client, the given name, header_extra.
    void ClearDocument();
    // Makes this table a copy of source's document, state block and lines.
    void CopyFrom(const Mesa& source);
    TableState State() const;

    // Stores the lines' total (service charge included) in the header.
    void RecalcTotal();
    double TotalWithoutTax();
    // Adds a registered document's figures to the day statistics of its table in the list.
    void AddDayStatistics() const;

    // Takes "MESA<number>" with short retries; a working copy holds it at once. Taking it twice
    // without releasing stops the program.
    TableLockResult RetryLockWhileShort(int wait_value = 0);
    // The holder of the table's lock, or nullopt when nobody holds it.
    std::optional<int32_t> LockStatus() const;
    // Saves (write: to the table file and every terminal) and releases the lock; nothing for a
    // working copy.
    void Unlock(bool write);
    // Unlock for an answer to somebody outside. On a client it waits at most seconds for the master
    // to have the change and whatever this terminal sent before, holding the lock meanwhile (a saved
    // image that a lost link may have taken is sent again): Kept. When the master does not have it
    // in time, the table is put back as `before` holds it (its image, built under the lock before
    // the change) and that is saved; the lock is kept until the master has the table back, through
    // lost links, so that the change can never land later: Undone. With write false a close went
    // out, which cannot be taken back: the wait lasts until the master has handled it (Kept). A
    // wait through a lost link ends with the program when the master does not take the link back.
    enum class [[nodiscard]] MasterOutcome : uint8_t{Kept, Undone};
    MasterOutcome UnlockAwaitingMaster(bool write, int seconds, std::string_view before);
    bool LockHeld() const { return lock_held != 0; }

    // Whether the employee may work on the table; -1 always may.
    bool MayAccess(int employee) const;
    // Whether a table used today may be opened again at its local.
    bool MayReuse(const LocalRecord& local) const;
    bool MayReuseAtLocal() const;

    String DisplayName(bool ignore_given_name = false) const;
    String DefaultName() const;
    // The card series whose range holds the table number.
    std::optional<CardSeriesRecord> CardSeries() const;
    // The status of the table as a consumption card, and what is due on it.
    CardStatusResult CardStatus() const;
    // Numbers pending_lines after the lines of the document (see the body for the pairing rule).
    void NumberPendingLines();
    void SetGivenName(std::string_view name);
    void SetClient(std::string_view tax_number, std::string_view name, std::string_view address);

    // Bindings to components of the table map and sales screens, never owned; each bind shows the
    // table at once. A screen unbinds every table it bound before it closes.
    void BindMapButton(Button* button, int employee);
    void BindTotalField(Edit* edit);
    void BindLinesList(ListBox* list);
    void UnbindMapButton() { map_button = nullptr; }
    void UnbindTotalField();
    void UnbindLinesList();
    void ShowLines(ListBox& list, bool skip_subtotalled) const;
    // Shows the table on every bound component.
    void RefreshViews();
    // How the lines of a table are drawn into a list box; the sales screens connect it.
    static void SetLinesPresenter(
        std::function<void(const Mesa&, ListBox&, bool skip_subtotalled)> presenter);

    // The table image and its file.
    static constexpr uint32_t kImageMagic = 0xC40A0107;
    static constexpr size_t kImageFixedBytes = 605;
    String BuildImage() const;
    // The kind-1 journal entry that writes image to this table's file.
    String MakeJournalEntry(std::string_view image) const;
    String BuildJournalEntry() const { return MakeJournalEntry(BuildImage().View()); }
    // Commits image to the table file in its own transaction (or the caller's, when one is open).
    void JournalImage(std::string_view image) const;
    void WriteFile() const { JournalImage(BuildImage().View()); }
    // Refreshes the views and the change hook; with write also journals the image and, on a
    // client, returns only once the master has it on its files (the wait runs the scheduler). A
    // client whose master is gone stops there, before anybody is told the change was kept.
    void Save(bool write);
    // On a client outside a transaction: waits until the master has written everything this
    // terminal sent before. Under the table's lock, an image that a lost link may have taken is
    // sent again.
    void AwaitMasterCopy() const;
    // On a client outside a transaction: waits until the master has answered a question asked after
    // everything this terminal sent, asking again on the new link after a lost one (with
    // resend_image, under the table's lock, the image is sent again first). Returns only with that
    // answer: a master that does not take the link back ends the program first. At once on the
    // master.
    void AwaitMasterThroughLosses(bool resend_image) const;
    // On a client after a close was sent (outside a transaction): waits until the master has
    // handled it and everything sent before, through lost links (a close that a lost link took is
    // not sent again). At once on the master.
    void AwaitMasterHandledClose(int seconds) const;
    enum class [[nodiscard]] ApplyResult : uint8_t{Applied, WrongMagic, Damaged};
    // Replaces the document with the image's; anything but Applied leaves the table as it was. On
    // success end (when given) gets the position after the image.
    ApplyResult ApplyImage(std::string_view image, size_t* end = nullptr);
    // Start-up load from the table file; a file with a wrong magic is deleted.
    void LoadFile();
    // "temp\orvt%04d.000"
    String FilePath() const;

    // Prices, taxes, recalculation and menus.
    // The table's local, or nullopt when it is not configured.
    std::optional<LocalRecord> Local() const;
    // The local's price level 0..4 (price_type - 1, above 5 gives 4); 0 for an unknown local or a
    // local without a price level.
    int PriceLevel() const;
    // The article's unit price at this table, tax included; 0 for an unknown article. An employee's
    // consumption table uses the owner's consumption price level when employee may do so.
    double ArticlePrice(int employee, int article) const;
    // The tax code the article has at this table's local (2 for an unknown article).
    int ArticleTaxCode(int article) const;
    // The rate in percent of that code ("TIVA"); 0 when it has none.
    double ArticleTaxRate(int article) const;
    // Gives an item its warehouse and, unless the document is a credit document, its tax rate and
    // price before tax.
    void ApplyItemTax(LineItem& item, int document_type) const;
    // The local's mloc_autf and mloc_aut2; 0 for an unknown local.
    int32_t LocalAutoFlags() const;
    int32_t LocalAutoFlags2() const;
    // The payment method the payment dialog preselects: -1 for none.
    int DefaultPaymentMethod() const;
    // The printers a document of this table goes to: the routes of zone 2 (print kind 3, the bill)
    // or zone 1 (documents) for origin x 1000 + the table's local; else the system printer.
    std::vector<int> DocumentPrinters(int print_kind, int origin) const;
    // Whether the certified fiscal rules are in force for today's documents.
    static bool CertifiedInForce();
    // Puts every header_extra record, with the header's process, into the day's docheaderextra and
    // saves that through the journal.
    void SaveHeaderExtra();
    void AddHeaderExtra(int code, int index, std::string_view text);
    // Adds the text under the next free index of code (1 for the first) and returns that index.
    int AddNextHeaderExtra(int code, std::string_view text);
    // Runs the loyalty step before the bill (area option 42), asking to try again after a
    // communication failure; true when the sale may go on.
    bool LoyaltyStepWithRetry(bool skip);
    // The number of people the loyalty service gives for this table's walk-in; kNoLoyaltyPersons
    // when it gives none, another negative value when it could not be reached.
    int AskLoyaltyPersons() const;
    // Empties the sub-numbers of every line of both lists.
    void FreeSubnumbers();

    // Adding, merging, splitting, subtracting and showing lines.
    // Appends every line of the document to the customer screen's list of the sale.
    void CopyLinesToDisplay() const;

    // Registering ordered lines and kitchen requests.
    // The consumption product of a consumption-card table (the product of type 3 priced closest to
    // the series' minimum), or -1; none at all queues an error.
    int ConsumptionProduct(int employee);
    // Registers the consumption line of a consumption-card table, locking it unless already_locked.
    void AddCardConsumption(int employee, bool already_locked);

    // Closing a document and its registration on the master.
    // Whether a close reached the master's registration.
    enum class [[nodiscard]] CloseResult : uint8_t{Sent, Refused};
    // Closes the whole table: checks the document, runs the customer-present payment steps and sends
    // REGISTA_MESA to the master. payment_method non-zero replaces the payments by one line of the
    // table total in that method. On Sent the table is left empty and closed; the caller releases
    // the lock with Unlock(false), because the master's registration writes the table's image. On
    // Refused the table and its lines are as they were (the reason was shown).
    CloseResult CloseDocument(const class PaymentSet& payments, int payment_method, bool ask_fiscal_data,
                              bool day_close = false);
    // Closes part, a working copy holding lines split off from this table; the other lines stay.
    CloseResult ClosePart(Mesa& part, const class PaymentSet& payments, int payment_method);
    // The common step of both closes: payment steps per element, then the message. Sent when at
    // least one block went out.
    CloseResult SendRegistration(std::vector<struct CloseElement>& elements);
    // Removes the line extras 301 to 305 (registration marks) of every order line.
    void RemoveRegistrationExtras();
    // Scales the value of every line extra 306 by factor ("%.4lf").
    void ScaleLineExtra306(double factor);

    // Printing the document, the bill and the subtotal.
    // Moves the entered lines into the document: opens it when needed, runs the automatic products,
    // adds the lines with their limits, prints the bill or closes the table when the local asks for
    // it. Ok, or the refusal (kRegisterOwnerClockedOut, kRegisterNotReusable, kRegisterDatesRefused
    // or the codes of adding lines). The caller holds the lock and saves; when the local closes on
    // request and the table is no longer open, the close was sent and the caller releases the lock
    // with Unlock(false), since the master's registration writes the table's image.
    RequestResult Register(OrderLineList& new_lines, int employee, int print_kind, int origin, int persons,
                           int flag);
    // Register, refused with EmployeeClockedOut when the employee is not clocked in.
    RequestResult RegisterIfClockedIn(OrderLineList& new_lines, int employee, int print_kind, int origin,
                                      int persons, int flag);
    // Prints the bill of the open table and marks its subtotal printed, taking the lock when the
    // subtotal was not printed yet (or on certified sites) and saving when it took it.
    void PrintSubtotal(int employee, bool skip_loyalty, int origin);
    // Lets the employee choose the lines of a partial bill on this terminal's screen, prints their
    // subtotal and marks them; the dialog takes the table lock itself.
    void PartialSubtotalDialog(const EmployeeRecord& employee);

    // Cancelling ordered lines.
    // Takes the given quantities back from the table's lines and records them for registration and
    // the kitchen. The caller holds the lock, then saves and unlocks. Returns how many of the lines
    // to cancel were not found on the table; the table is unchanged unless that is 0. A cancellation
    // that takes the last line closes the document: when the table is then no longer open, the close
    // was sent and the caller releases the lock with Unlock(false), since the master's registration
    // writes the table's image.
    [[nodiscard]] int CancelLines(const OrderLineList& to_cancel, int employee, int origin, bool with_waste,
                                  bool own_cashier, std::string_view reason_text, int reason_code);
    // Lets the employee choose lines to cancel, with or without waste and with a reason, on this
    // terminal's screen; the dialog takes the table lock unless this terminal holds it.
    void CancelDialog(const EmployeeRecord& employee);
    // Lets the employee give an offer of a percentage (or of a value) on chosen lines; the same lock
    // rule.
    void DiscountDialog(const EmployeeRecord& employee);

    // Moving lines to and from another table.
    // Lets the employee pick a destination table and move lines in either direction between it
    // and this table on this terminal's screen; both tables change only when it is confirmed. The
    // dialog takes the table lock unless this terminal holds it, and the destination's lock.
    void TransferDialog(const EmployeeRecord& employee);

    // Paying.
    // Pays the open table: checks open flag, clock-in, cashier and lock, runs the payment dialog
    // (or the split one) and sends the close. The lock is taken here with PayLock::Take, released
    // here with Take and Release, kept with Keep. The outcome carries the change handed back.
    PayOutcome Pay(const EmployeeRecord& employee, PayLock lock);
    // Pays the whole open table with one method, without the payment dialog. The caller holds the
    // lock. Paid only when the registration was sent.
    [[nodiscard]] bool QuickPay(int employee, int origin, double amount_paid, int method);
    // Closes the employee's own consumption table (number consumption_base + employee) as
    // document type 4. Refused, with the table left alone, when another terminal holds its lock;
    // NotSent when the close was refused (its reason was shown) and the lines stay on the table.
    enum class [[nodiscard]] ConsumptionClose : uint8_t{Closed, NothingToClose, TableInUse, NotSent};
    ConsumptionClose CloseEmployeeConsumption(int employee, bool own_cashier);
    // Asks the client's fiscal data for the document (tax number mandatory above the fiscal limits);
    // reference receives what the document carries. False when the user refused.
    [[nodiscard]] bool AskFiscalData(String& reference, int client_code, std::string_view tax_number,
                                     std::string_view name, std::string_view address, bool flag,
                                     bool client_given);
    // Whether the employee may bill and pay this table here (operations 314, 323 or a printed
    // subtotal, and no exclusion of billing).
    bool EmployeeMayPay(int employee) const;

    // Table maps and table totals.

    OrderLineList lines;          // requested or registered lines
    OrderLineList pending_lines;  // entered, still to order
    Table header_extra;           // docheaderextra records
    DocHeaderRecord header;
    TableStateBlock state;
    int32_t no_file = 0;
    int32_t employee_consumption = 0;
    int32_t lock_held = 0;
    char given_name[32] = {};
    int32_t last_save_time = 0;
    ListBox* lines_view = nullptr;
    Button* map_button = nullptr;
    int32_t map_button_employee = 0;
    Edit* total_view = nullptr;

    // table_number - consumption_base is the owner of an employee's consumption table.
    static int consumption_base;
    // Called with the table number after every save and every applied image; null for none.
    static void SetTableChangedHook(std::function<void(int)> hook);
    // The service charge of the local, which the pricing adds for the length of a total: add
    // returns true when it appended a line, which the caller removes again afterwards.
    static void SetServiceChargeHook(std::function<bool(Mesa&)> add);
    // Whether an employee is clocked in (the cash day answers); unset means not.
    static void SetClockedInQuery(std::function<bool(int employee)> query);

  private:
    static bool HasChangedHook();
    void AfterChange();
    // Save without the wait for the master.
    void Store(bool write);
    // Journals the image once more, after the link to the master was lost with it on its way.
    void SendImageAgain() const;
    template <class Compute>
    double WithServiceCharge(Compute&& compute);
    void ResetDayCounters();
};

// RefreshViews of every table in the list, then a signal to the screen loop.
void RefreshAllTableViews();
// The MUDOU_MESA handler: applies a received image to the table it names, unless this terminal
// holds that table's lock.
void OnTableChanged();
// The table that an employee may be given from the range set: see the body for the preference.
Mesa* FindFreeTableInRange(const char* range_set, int employee, bool prefer_least_used);
