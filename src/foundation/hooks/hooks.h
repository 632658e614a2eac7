#pragma once
// Extension points: operations that the program calls at fixed moments (start-up steps, cashier and
// day closing, document issue, integration set-up, table operations). In this system each does
// nothing; callers rely on nothing but their return. The types of the later modules are only named.

class Mesa;
class OrderLineList;
class Document;
struct PaymentRecord;
struct IntegrationSettings;
struct NetMessage;

// Start-up, after every table is open and the stored queries are loaded.
void StartupTablesLoadedHook();
// Start-up step "init external modules".
void ExternalModulesHook();
// Start-up step "initializing production planning".
void ProductionPlanningHook();
// Change listener of the table "prodproduct": called at registration and after every change.
void ProductionTableListener();
// First step of shutting down, and in the end-of-day closing after the day's cashier closing.
void ShutdownHook();
// Once in the end-of-day closing, with the closing's mode.
void DayCloseHook(int mode);
// When the last open cashier of a shift has been closed, before the shift reports.
void ShiftClosedHook(int shift);
// At the end of opening a cashier, with the opening's last argument.
void CashierOpenedHook(int argument);
// Choice 21 of the cashier operations screen.
void CashierScreenHook();
// Before the configuration file of an enabled integration ("SAVIA", "ANA", "RECIBOS_ONLINE",
// "ECI") is read.
void IntegrationConfigHook(const IntegrationSettings& settings);
// Choice 5 of the maintenance configuration screen.
void MaintenanceChoiceHook();
// While a table's document is issued, after its lines are stored.
void DocumentLinesHook(const Mesa& table);
// After each document of a table is issued.
void DocumentIssuedHook(const Mesa& table, const Document& document);
// For each table of a payment or closing that covers several tables.
void TablePaymentHook(const Mesa& table, const PaymentRecord& payment);
// Lines added to a table (code 1) or registered (codes 2 and 3).
void OrderLinesHook(const OrderLineList& lines, int table_number, int code);
// When the "Consult Registers" screen cancels a document, or registers one again.
void DocumentCancelHook(const Document& document);
void DocumentReRegisterHook(const Document& document);

// The number of the site's special table: none, so no table number equals it and the special-table
// paths of sales and devices never run.
inline constexpr int kNoSpecialTable = -1;
int ReturnMinusOne();

// The terminal-network handler of message code 71: the message is accepted and ignored.
void IgnoredNetMessage(const NetMessage& message);
