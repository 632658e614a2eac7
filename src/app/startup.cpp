#include "app/startup.h"

#include "app/card_terminal_connections.h"
#include "drivers/sensors/sensor_monitor.h"
#include "payments/terminal/terminal_list.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/payments/payment_routes.h"
#include "api/production/production_requests.h"
#include "api/reports/report_service.h"
#include "api/requests/request_server.h"
#include "app/backoffice/hardware_list.h"
#include "app/backoffice/query_debugger.h"
#include "app/backoffice/terminal_wizard.h"
#include "app/backoffice/touch_calibration.h"
#include "app/backoffice_services.h"
#include "app/closing_connections.h"
#include "app/command_line.h"
#include "app/credit_startup.h"
#include "app/data_benchmark.h"
#include "app/data_startup.h"
#include "app/documents_startup.h"
#include "app/exchange_connections.h"
#include "app/first_run.h"
#include "app/http_client_connections.h"
#include "app/line_views_startup.h"
#include "app/main_loop/main_loop_links.h"
#include "app/main_loop/main_screen_loop.h"
#include "app/network_startup.h"
#include "app/oserver_connections.h"
#include "app/plugin_connections.h"
#include "app/pricing_connections.h"
#include "app/radio_connections.h"
#include "app/registration_startup.h"
#include "app/screen_startup.h"
#include "app/service_connections.h"
#include "app/shutdown.h"
#include "app/table_benchmark.h"
#include "app/tunnel_startup.h"
#include "cashday/employees/password_dialogs.h"
#include "cashmachines/cash_machine_types.h"
#include "cashmachines/payment/cash_payment.h"
#include "closing/archives/day_archive_rebuild.h"
#include "closing/automatic/automatic_checkers.h"
#include "closing/automatic/automatic_openings.h"
#include "closing/currency/euro_changeover.h"
#include "closing/periods/period_closes.h"
#include "closing/saft/saft_download.h"
#include "data/catalogue/kept_records.h"
#include "data/exchange/backup.h"
#include "data/exchange/doc_archives.h"
#include "data/journal/journal.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/products.h"
#include "data/tables/table.h"
#include "devices/displays/display_device.h"
#include "devices/drawers/drawer_status.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/network/device_messages.h"
#include "devices/printing/printer_lookup.h"
#include "devices/radio/radio_requests.h"
#include "documents/archive/document_archive.h"
#include "documents/day/open_table_documents.h"
#include "documents/delivery/print_delivery.h"
#include "documents/templates/field_codes.h"
#include "documents/templates/template_store.h"
#include "drivers/callerid/caller_id.h"
#include "drivers/driver_list.h"
#include "drivers/radio/or_transceiver.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/core/memory.h"
#include "foundation/core/version.h"
#include "foundation/files/file_settings.h"
#include "foundation/files/path.h"
#include "foundation/hooks/hooks.h"
#include "foundation/hooks/key_tools.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/log/gdpr_log.h"
#include "foundation/log/log.h"
#include "foundation/platform/port_io.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"
#include "net/files/file_sharing.h"
#include "net/http/http_server.h"
#include "net/http/xml_rpc_server.h"
#include "net/link/network.h"
#include "net/locks/network_locks.h"
#include "net/messages/net_message.h"
#include "net/vnc/vnc_server.h"
#include "payments/epay/epay_bill.h"
#include "payments/epay/qps.h"
#include "sales/documents/provisional_documents.h"
#include "sales/ordering/open_day_products.h"
#include "sales/payment/device_money_recovery.h"
#include "sales/payment/device_money_table.h"
#include "sales/printing/document_printing.h"
#include "sales/simulation/radio_simulation.h"
#include "sales/tablemap/table_map_areas.h"
#include "sales/tables/table_list.h"
#include "ui/about/about_screen.h"
#include "ui/about/window_benchmark.h"
#include "ui/pictures/pic_container.h"

namespace {

constexpr int kAutomaticCheckerPeriodMs = 1000;
constexpr int kMealStartCheckerPeriodMs = 300000;

// A critical error notes its text in the log and closes the logs, so that their last lines reach
// the files before the process ends.
void CloseOnCriticalError(const char* text) {
    CloseScreenForCriticalError();
    Log(LogCategory::Flow, 1, "Critical error: %s", text);
    LogClose();
    GdprLog& audit = GdprLog::Instance();
    if (audit.IsStarted()) audit.Close();
}

// The program works in its own directory, or in "/sbin" when it was started as "init".
void EnterProgramDirectory(const char* program_name) {
    if (std::strcmp(program_name, "init") == 0) {
        if (chdir("/sbin") != 0) {
            // The program then works where it was started.
        }
        return;
    }
    String directory = PathDirectory(program_name);
    if (!directory.IsEmpty() && chdir(directory.CStr()) != 0) {
        // The program then works where it was started.
    }
}

// The words that do one thing and end the program.
void RunCommandLineAction(const CommandLine& command_line) {
    switch (command_line.action) {
        case CommandLineAction::Run:
            return;
        case CommandLineAction::PrintVersion:
            std::printf("Orvanto Calder: %s\n", VersionString());
            std::exit(0);
        case CommandLineAction::Regression:
            CriticalError("Debug is required in order to run regression tests\n");
        case CommandLineAction::EncryptKey:
            // The services keep their stored keys themselves; the tool is handed none here.
            KeyToolEncrypt(command_line.key_text, String());
            std::exit(0);
        case CommandLineAction::DecryptKey:
            KeyToolDecrypt(command_line.key_text);
            std::exit(0);
        case CommandLineAction::GenerateKey:
            KeyToolGenerate();
            std::exit(0);
    }
}

// The command line's switches and the settings that the whole run keeps; the file layer's too.
void ReadRunOptions(const CommandLine& command_line) {
    Options.calibrate = command_line.calibrate;
    Options.console_keyboard = command_line.console_keyboard;
    Options.translate_help = command_line.translate_help;
    Options.slow_cpu = ProgramSettings.GetInt("SLOWCPU") != 0;
    Options.low_memory = ProgramSettings.GetInt("LOWMEMORY") != 0;
    Options.vnc_server = ProgramSettings.GetInt("VNCServer");
    Options.vnc_depth = ProgramSettings.GetInt("VNCDepth");
    if (Options.vnc_depth == 0) Options.vnc_depth = 2;
    Options.vnc_exclusive = ProgramSettings.GetInt("VNCExclusive") != 0;
    Options.no_toolbar = ProgramSettings.GetInt("NoToolbar") != 0;
    Options.loyalty_short_name = ProgramSettings.GetInt("LoyaltyShortName") != 0;
    SetFilesReadOnly(ProgramSettings.GetInt("ReadOnly") != 0);
    SetLowMemoryBuffers(Options.low_memory);
}

// The data layer's messages to and from the other terminals, connected before any table is saved.
void ConnectDataMessages() { RegisterFileSharingHandlers(); }

// The printer errors that drivers report and the documents that clients hand to the archive.
void ConnectDocumentMessages() {
    RegisterPrinterErrorHandler();
    RegisterDocArchiveHandler();
    ConnectDocumentArchiveImport();
}

// Device messages, configurations and restarts from the other terminals, print delivery's way to
// the printer devices, and the displays' day.
void ConnectDeviceMessages() {
    RegisterDeviceMessageHandlers();
    ConnectPrinterDevices();
    // The customer displays' idle clock shows the business day.
    SetCashierDaySource(&CurrentBusinessDay);
}

// The drivers the registry offers, and the drawer state reports of the other terminals.
void ConnectDrivers() {
    std::vector<const DeviceType*> device_rows(PaymentTerminalTypes().begin(), PaymentTerminalTypes().end());
    device_rows.insert(device_rows.end(), CashMachineTypes().begin(), CashMachineTypes().end());
    InstallDrivers(device_rows);
    ConnectCashPayments();
    RegisterDrawerStatusHandler();
    RegisterCallerIdHandler();
    ConnectCardTerminals();
    SetTransceiverVersionSource(TransceiverFirmwareVersion);
}

// Settings, terminal identity, log and code pages: everything the later steps rely on.
void EarlySetUp(const CommandLine& command_line) {
    StartupPhase = 2;
    std::atexit(PortIoDisable);
    LoadProgramSettings();
    if (DetermineTerminalIdentity(command_line.identity, HostName().View()) == IdentityResult::PostoNotSet) {
        std::fputs("POSTO environment variable not set\n", stdout);
        Shutdown(nullptr, false);
    }
    if (!command_line.server_address.IsEmpty()) ThisTerminal.server_address = command_line.server_address;
    // Other terminals take their time from the master when the network starts.
    if (ThisTerminal.IsMaster()) SetProgramClock(RealtimeNanos(), LocalTimeNanos());
    ApplyTerminalSettings(ThisTerminal.number);
    String server = ProgramSettings.GetText("SERVER");
    if (!server.IsEmpty()) ThisTerminal.server_address = server;
    ReadRunOptions(command_line);
    StartInput();
    LogInit();
    InitCodePages();
    Log(LogCategory::Flow, 1, "Program start");
    ConnectDataMessages();
    ConnectDocumentMessages();
    ConnectDeviceMessages();
    ConnectDrivers();
    ConnectPlugIns();
    ConnectServiceLinks();
    OpenTerminalTables();
    JoinTerminalNetwork();
}

void LoadResources() {
    Log(LogCategory::Flow, 2, "loading resource files");
    LoadDictionary();
    SelectInterfaceLanguage();
}

// The master keeps the named counters.
void StartCounters() {
    if (!ThisTerminal.IsMaster()) return;
    Log(LogCategory::Flow, 2, "starting counters");
    LoadCounters();
    StartRemoteServiceTunnel();
}

// The VNC server when "VNCServer" asks for it, and the API server for programs beside the till.
void StartRemoteServers() {
    Log(LogCategory::Flow, 2, "starting integrated vnc server");
    if (Options.vnc_server != 0) StartVncServer(VncServerPort(Options.vnc_server, ThisTerminal.number));
    Log(LogCategory::Flow, 2, "starting OServer");
    StartOServerApi();
}

void StartPrinters() {
    Log(LogCategory::Flow, 2, "init printers");
    StartPrintDocuments();
}

// The keyboard's functions, the device drivers, the master's automatic openings and the buffered
// messages, and the sensors' monitoring.
void StartSalesAndDevices() {
    Log(LogCategory::Flow, 2, "creating tables");
    CreateSalesTables();
    CheckKeyboardConfig();
    Log(LogCategory::Flow, 2, "init devices");
    StartDeviceDrivers();
    // What the devices were left holding by a kill or a cut is settled before anything can pay:
    // the radio terminals, the HTTP server and the main screen all start after it.
    StartDeviceMoneyRecovery();
    StartRadioRequestProcess();
    Log(LogCategory::Flow, 2, "checking automatic startup");
    AutomaticOpenings();
    StartBufferedMessages();
    Log(LogCategory::Flow, 2, "creating sensors infrastructure");
    StartSensorTimer();
    if (ProgramSettings.GetInt("SIMULATE") != 0) {
        Log(LogCategory::Flow, 2, "init simulation");
        StartSimulation();
    }
}

// From the simulation step on the phase is 1, and 0 once the product pictures are loaded.
void StartExternalModules() {
    StartupPhase = 1;
    if (ThisTerminal.IsMaster()) Log(LogCategory::Flow, 3, "client code counter check");
    Log(LogCategory::Flow, 2, "init external modules");
    ExternalModulesHook();
    Log(LogCategory::Flow, 2, "init external networks");
    Log(LogCategory::Flow, 2, "loading product images");
    ProductPictures().AddImages("files\\images");
    Log(LogCategory::Flow, 2, "loading table map images");
    TableMapPictures().AddImages(kTableMapPictureFolder);
    StartupPhase = 0;
}

// The terminals that must be there, the terminal wizard, the master's reminders, then the
// periodic checkers. Loyalty and the card payments come with later parts of the program; their
// steps keep their place in the log.
void FinishStartup() {
    RegisterXmlRpcEndpoints();
    RegisterProductionRequests();
    RegisterRequestServerMethods();
    RegisterSaftDownloadRoutes();
    RegisterPaymentRoutes();
    SetBillPaymentBlocks(PrintEpayPaymentBlocks);
    RegisterQpsPaymentStep();
    SetDayArchiveWriter(RebuildDayArchive);
    RegisterReportServiceMethods();
    if (HttpServerSettings::FromProgramSettings().enabled)
        Log(LogCategory::Flow, 2, "starting integrated http server");
    StartHttpServer();
    StartHttpClient();
    NetworkTerminalsCheck();
    RunFirstRunWizard();
    if (ThisTerminal.IsMaster()) {
        BackupReminder();
        // The period closes print their reports, so they come after the printers' drivers.
        OfferPeriodCloses();
    }
    Log(LogCategory::Flow, 3, "request automatic daily products");
    StartOpenDayProductsPass();
    Log(LogCategory::Flow, 2, "generating explodedproductpart");
    BuildExplodedProductParts();
    Log(LogCategory::Flow, 2, "initializing production planning");
    ProductionPlanningHook();
    Log(LogCategory::Flow, 2, "updating production planning table");
    if (Table* production = Table::Lookup(ProdProductRecord::kTableName))
        production->AddListener(&ProductionTableListener);
    Log(LogCategory::Flow, 2, "initializing loyalty");
    Log(LogCategory::Flow, 2, "initializing checker for automatic closing day");
    StartAutoCloseDayChecker(kAutomaticCheckerPeriodMs);
    Log(LogCategory::Flow, 2, "initializing checker for automatic clock out");
    StartAutoClockOutChecker(kAutomaticCheckerPeriodMs);
    Log(LogCategory::Flow, 2, "initializing checker for automatic meal start");
    StartMealStartChecker(kMealStartCheckerPeriodMs);
    Log(LogCategory::Flow, 2, "initializing QPS payments");
    InitQps();
    Log(LogCategory::Flow, 1, "Startup complete");
}

// A timed batch run in place of the main screen loop: the value of "Benchmark" names it, and an
// editor word asks for run 1. A value without a run of its own times nothing and reports the time.
void RunBenchmark(int benchmark) {
    int64_t start = MonotonicMicros();
    if (benchmark == 3) RunTableBenchmark();
    if (benchmark == 6) RunQueryBenchmark();
    if (benchmark == 2) RunWindowBenchmark();
    double seconds = static_cast<double>(MonotonicMicros() - start) / 1e6;
    Log(LogCategory::Debug, 1, "Benchmark time %.3lfs", seconds);
    std::printf("Benchmark time %.3lfs\n", seconds);
    std::fflush(stdout);
}

// The main screen loop until the user leaves the program, or the timed run in its place.
void RunMainPhase(const CommandLine& command_line) {
    int benchmark = ProgramSettings.GetInt("Benchmark");
    if (command_line.editor_word) benchmark = 1;
    if (GetParamInt("GDPRLG", 0) != 0) GdprLog::Instance().Start();
    if (benchmark != 0)
        RunBenchmark(benchmark);
    else
        MainScreenLoop();
}

}  // namespace

// A client with "ORVNET" keeps no shared files: once its network runs, it works on the master's.
// Every other terminal needs its own record before it joins.
void JoinTerminalNetwork() {
    if (ProgramSettings.GetInt("ORVNET") != 0 && !ThisTerminal.IsMaster()) {
        StartTerminalNetwork();
        StartFileSharingClient();
        ReopenTerminalTables();
        return;
    }
    CheckOwnTerminalRecord();
    StartTerminalNetwork();
}

// The tables and what the master does to them before anyone works. The master holds "IMPORT"
// from the start of its network until its files are ready; the others load theirs only then.
void LoadData() {
    Log(LogCategory::Flow, 1, "Loading files");
    if (!ThisTerminal.IsMaster() && NetworkIsUp()) {
        WaitLock("IMPORT", 0);
        ReleaseLock("IMPORT");
    }
    LoadTables();
    // Before the replay, which writes only to tables that are open.
    OpenDeviceMoneyTable();
    // The program replays its log even when a tool started on the site holds it for a moment.
    Journal::Instance().SetWaitsForLogOwner(true);
    RecoverTransactions();
    // A commit is durable once its log is synced; the files it wrote are synced together on idle
    // and at shutdown.
    Journal::Instance().SetDeferredCheckpoints(true);
    RefreshPrintDateTime();
    LoadKnowledgeBase();
    MasterDataUpkeep();
    AdjustCountersToDocuments();
    PrepareDocumentSigning();
    if (ThisTerminal.IsMaster()) {
        // The other terminals wait for it: hand it over now, not at the main loop's first pass.
        ReleaseLock("IMPORT");
        ProcessDeferredMessages(static_cast<int>(NetCode::ReleaseLock));
    }
}

// The open tables of the site, each loaded from its file, and their images from other terminals.
void CreateSalesTables() {
    ConnectPricing();
    ConnectOpenTables();
    SetOpenTableDocumentSource(&ProvisionalTableDocuments);
    ConnectLineViews();
    ConnectSaleRegistration();
    ConnectCreditNotes();
    ConnectClosingReports();
    ConnectRadioHandhelds();
    // Prices change currency before any table computes a total.
    EuroChangeover();
    CreateTables();
}

void RunProgram(int argc, char** argv) {
    SetShutdownHandler(&Shutdown);
    SetCriticalErrorHandler(&CloseOnCriticalError);
    SetRestoreShutdown([] { Shutdown(nullptr, false); });
    EnterProgramDirectory(argc > 0 ? argv[0] : "");
    CommandLine command_line = ParseCommandLine(argc, argv);
    RunCommandLineAction(command_line);

    EarlySetUp(command_line);
    LoadResources();
    StartCounters();
    StartGraphics(!command_line.console_keyboard);
    ConnectExchangeWindows();
    ConnectPasswordDialogs();
    ConnectMainLoopScreens();
    ConnectHardwareDescription();
    ConnectTouchCalibration();
    ConnectQueryDebugger();
    ConnectBackOfficeServices();
    StartRemoteServers();
    LoadData();
    if (Options.calibrate) CalibrateTouchScreen();
    StartPrinters();
    StartCardReaders();
    StartSalesAndDevices();
    StartExternalModules();
    RunFirstRunDialogs();
    FinishStartup();
    WaitNetworkQueueClear();
    RunMainPhase(command_line);
    Shutdown(nullptr, false);
}
