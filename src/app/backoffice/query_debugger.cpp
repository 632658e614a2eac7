/*
 * A window for writing a query, running it against the documents of a chosen day and looking at
 * the result, plus a second window that shows an intermediate result during a query. RunQuery
 * leaves its table in result_table_ and its figures in the status field, and the two save actions
 * for results write from there without running anything again. The query text itself is saved to
 * and loaded from one fixed file. ConnectQueryDebugger must be called first, to hook the step view
 * into the query language and the debugger into the dialog loops.
 */
#include "app/backoffice/query_debugger.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "data/exchange/packet_table.h"
#include "data/memory/remembered_values.h"
#include "data/query/query_language.h"
#include "data/site/business_day.h"
#include "documents/day/day_documents.h"
#include "documents/day/day_query_tables.h"
#include "foundation/containers/ptr_array.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/settings/ini_file.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "foundation/trees/xml_node.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/list_box.h"
#include "ui/components/memo.h"
#include "ui/lists/table_display.h"
#include "ui/lists/table_lists.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// kOk belongs to the step window; the other codes are those of QueryDebuggerWindow.
enum Code : int {
    kOk = 1,
    kRun = 2,
    kSave = 3,
    kLoad = 6,
    kSaveText = 7,
    kSaveXml = 8,
    kQueryText = 9,
};

constexpr const char* kQueryFile = "query.txt";
constexpr const char* kResultTextFile = "result.txt";
constexpr const char* kResultXmlFile = "result.xml";
constexpr const char* kDateKey = "QueryTestDate";
constexpr int kShare = kShareRetry | kShareAsk;
constexpr int kStatusCaptionWidth = 7;

class QueryDebuggerWindow {
  public:
    // scratch_ lies at 100, 100, outside the window of 71 by 56, because it is never meant to be
    // seen: SaveText uses it to turn the result table into text.
    QueryDebuggerWindow()
        : window_(0, 0, 71, 56, Translate("Query")),
          tables_(&window_, 55, 0, 16, 15, Translate("Tables"), -1),
          query_(&window_, 0, 0, 43, 22, Translate("Query"), kQueryText),
          run_(&window_, 44, 16, 10, 6, Translate("Run"), kRun, 2047, 28),
          result_(&window_, 0, 23, 71, 29, " ", -1),
          save_(&window_, 44, 7, 10, 6, Translate("Save"), kSave, 24831, 60),
          load_(&window_, 44, 0, 10, 6, Translate("Load"), kLoad, 25087, 61),
          // The caption beside the box, so that the field fits the four rows left at the bottom.
          status_(&window_, 0, 52, 49, "", int(EditType::Text), false, -1, Translate("Status"), 0, 0, false,
                  kStatusCaptionWidth),
          save_text_(&window_, 61, 52, 10, 4, Translate("Save Text"), kSaveText, 255, 0),
          save_xml_(&window_, 50, 52, 10, 4, Translate("Save XML"), kSaveXml, 255, 0),
          date_(&window_, 55, 16, 16, "", int(EditType::Date), true, -1, Translate("Current Date"), 0, 0,
                false, 0),
          scratch_(&window_, 100, 100, 1, 1, "", -1) {
        // A remembered value of 0 or less counts as no date, and the current business day is used
        // instead.
        const int remembered = RecallInt("%s", kDateKey);
        date_.SetInt(remembered > 0 ? remembered : CurrentBusinessDay());
    }

    void Run() {
        while (true) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            // Escape is checked before the code, so a button code that arrives with it is dropped.
            // Other toolbar commands do not end this loop.
            if (PendingToolbarCommand == kToolbarEscape) break;
            switch (code) {
                case kRun:
                    RunQuery();
                    break;
                case kSave:
                    if (Save()) LogWritten(kQueryFile);
                    break;
                case kLoad:
                    Load();
                    // The best time belongs to one query text, so a loaded or edited text starts a
                    // new measurement.
                    best_micros_.reset();
                    break;
                case kQueryText:
                    best_micros_.reset();
                    break;
                case kSaveText:
                    if (SaveText()) LogWritten(kResultTextFile);
                    break;
                case kSaveXml:
                    if (SaveXml()) LogWritten(kResultXmlFile);
                    break;
                default:
                    break;
            }
        }
        // Clears the escape that ended the loop, so that the dialog underneath does not close as
        // well.
        PendingToolbarCommand = kToolbarNone;
        RememberInt(false, date_.GetDate(), "%s", kDateKey);
        window_.hide();
    }

  private:
    // After the file is closed: whoever reads it then finds all of it.
    static void LogWritten(const char* name) { Log(LogCategory::Flow, 2, "query debugger wrote %s", name); }

    void RunQuery() {
        day_.OpenDay(date_.GetDate());
        // Remembers how many tables were there before the day's tables are added, so that they can
        // be removed after the run. Without that, each run would add another set.
        const int first = queries_.Count();
        ShareDayTablesWithQuery(day_, parameters_, queries_);

        // Emptied before the clock starts, so that discarding the previous result is not counted.
        // Sharing the day's tables and filling the list are outside the measured time too.
        result_table_.Clear();
        const int64_t start = MonotonicMicros();
        QueryInputs inputs;
        inputs.parameters = &parameters_;
        inputs.queries = &queries_;
        result_table_ = ExecuteQuery(query_.GetText(), inputs).table;
        const int64_t took = MonotonicMicros() - start;
        // Keeps the shortest run of the same text, which is the least disturbed by other work.
        // Runs of 5200, 4100 and 4700 microseconds show 5.200, 4.100 and again 4.100 ms.
        best_micros_ = best_micros_ ? std::min(*best_micros_, took) : took;
        queries_.SetCount(first);

        DisplayTableInList(result_, result_table_);
        status_.SetText(String::Format("record count %d, execution time %.3f ms", result_table_.Count(),
                                       static_cast<double>(*best_micros_) * 0.001)
                            .CStr());
        window_.Invalidate();
    }

    bool Save() {
        FileStream file(kQueryFile, FileMode::Write, kShare);
        if (!file.IsOpen()) return false;
        (void)file.Write(query_.GetText());
        return true;
    }

    // If the file can't be opened, the query on screen stays as it is. A failed size or read is
    // brought up to 0, which gives an empty text instead of a huge length.
    void Load() {
        FileStream file(kQueryFile, FileMode::Read, kShare);
        if (!file.IsOpen()) return;
        std::string text(static_cast<size_t>(std::max<int64_t>(file.Size(), 0)), '\0');
        const int read = file.Read(text.data(), static_cast<int>(text.size()));
        text.resize(static_cast<size_t>(std::max(read, 0)));
        query_.SetText(text.c_str());
    }

    // Writes the status line, the field list, the rows and the query text, in that order. It
    // returns false only if the file can't be opened; failed writes are not reported.
    bool SaveText() {
        FileStream file(kResultTextFile, FileMode::Write, kShare);
        if (!file.IsOpen()) return false;
        (void)file.WriteLine(status_.GetText().View());
        (void)file.WriteLine("");
        (void)file.WriteLine("result fields:");
        // Fields are numbered from 1. The name is padded or cut to 32 characters, followed by the
        // type letter, 1 for a primary key field or 0, and size and decimals as in "10.2".
        for (int f = 0; f < result_table_.FieldCount(); ++f) {
            const FieldDef& field = *result_table_.FieldAt(f);
            (void)file.WriteLine(String::Format("  %d: %-32.32s %c %d %d.%d", f + 1, field.name.CStr(),
                                                static_cast<char>(field.type), field.primary_key ? 1 : 0,
                                                field.size, field.decimal)
                                     .View());
        }
        (void)file.WriteLine("");
        // Must come before the text of scratch_ is written, as it fills the memo with the rows.
        ShowInMemo(result_table_, scratch_);
        (void)file.Write(scratch_.GetText());
        (void)file.WriteLine("\nQuery string:\n");
        (void)file.Write(query_.GetText());
        return true;
    }

    bool SaveXml() {
        XmlNode packet(String("DATAPACKET"));
        TableToPacketNode(result_table_, packet);
        return packet.SaveFile(kResultXmlFile, XmlForm::Xml);
    }

    Window window_;
    ListBox tables_;
    Memo query_;
    Button run_;
    ListBox result_;
    Button save_;
    Button load_;
    Edit status_;
    Button save_text_;
    Button save_xml_;
    Edit date_;
    Memo scratch_;

    // Kept after the run for SaveText and SaveXml, which before the first run find an empty table.
    Table result_table_;
    IniFile parameters_;
    PtrArray<Table> queries_;
    DayDocuments day_;
    // Empty until the present query text has been run; the first run then sets it without a
    // comparison.
    std::optional<int64_t> best_micros_;
};

// The window that DEBUG(...) opens in the middle of a query.
void ShowDebugStep(std::string_view text, const Table& result) {
    Window window(0, 0, 63, 56, Translate("Query Debugger"));
    Memo memo(&window, 0, 0, 52, 10, "", -1);
    ListBox list(&window, 0, 11, 63, 45, " ", -1);
    Button ok(&window, 53, 0, 10, 6, Translate("OK"), kOk, 511, 28);
    // The view need not end in a zero byte, so it is copied into a string before it is passed as a
    // C string.
    memo.SetText(std::string(text).c_str());
    DisplayTableInList(list, result);
    // The query waits inside this call until OK is pressed; other codes are ignored, and a pending
    // toolbar command is left alone.
    while (Window::DoEvents(&window, 1, 0, 0) != kOk) {
    }
    window.hide();
}

bool debugging = false;

}  // namespace

void QueryDebugger() {
    // The dialog loops can call this function, and the debugger's own window runs such a loop. The
    // flag makes a call from inside it return at once instead of opening a second window.
    if (debugging) return;
    debugging = true;
    QueryDebuggerWindow().Run();
    debugging = false;
}

void ConnectQueryDebugger() {
    SetQueryDebugView(ShowDebugStep);
    // The present links are read, one is changed and the set is put back, so that links connected
    // elsewhere are kept.
    DialogLoopLinks links = CurrentDialogLoopLinks();
    links.query_debugger = QueryDebugger;
    SetDialogLoopLinks(std::move(links));
}
