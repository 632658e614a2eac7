#include "api/reports/report_service.h"

#include <algorithm>
#include <set>
#include <string>

#include "data/access/access_checks.h"
#include "data/access/password_scramble.h"
#include "data/catalogue/employee_records.h"
#include "data/memory/remembered_values.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "documents/renderings/print_job_html.h"
#include "documents/reports/report_configurations.h"
#include "documents/reports/report_parameters.h"
#include "documents/reports/report_run.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/settings/program_settings.h"
#include "foundation/translation/translate.h"
#include "net/http/xml_rpc_server.h"
#include "sales/printing/radio_table_state.h"
#include "sales/tables/table_list.h"

namespace {

constexpr const char* kDefaultSalt = "RtyubWqpeLozaGmeTicaDurpoQwelA";
constexpr std::string_view kServicePrefix = "_XMLRPC_";
constexpr int kDefaultWidth = 40;
// Remembered days below this are no day.
constexpr int kFirstRememberedDay = 1000;

std::set<String>& UsedTokens() {
    static std::set<String> tokens;
    return tokens;
}

String Salt() {
    std::optional<String> salt = ProgramSettings.Get("ReportServiceSalt");
    return salt ? *salt : String(kDefaultSalt);
}

// The untyped text of a parameter's value.
String ParamText(const XmlNode* params, int index) {
    const XmlNode* value = XmlRpcParamValue(params, index);
    if (!value) return String();
    if (value->Kind() != XmlKind::Element) return value->Text();
    if (const XmlNode* string = value->Find("string")) return string->Text();
    return value->Text();
}

bool IsBlank(const String& text) {
    for (int i = 0; i < text.Length(); ++i)
        if (static_cast<unsigned char>(text[i]) > ' ') return false;
    return true;
}

// The employees whose internal name, then whose name, is the user.
std::vector<EmployeeRecord> Candidates(const String& user) {
    std::vector<EmployeeRecord> first, second;
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    if (!employees) return first;
    for (int i = 0; i < employees->Count(); ++i) {
        const std::optional<EmployeeRecord> employee = employees->GetAt<EmployeeRecord>(i);
        if (!employee) continue;
        if (String(employee->internal_name).TrimRight().Equals(user.View()))
            first.push_back(*employee);
        else if (String(employee->name).TrimRight().Equals(user.View()))
            second.push_back(*employee);
    }
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

bool NoLevelRestricts(const String& path) {
    const Table* table = Table::Lookup(ReportAccessRecord::kTableName);
    if (!table) return true;
    for (int i = 0; i < table->Count(); ++i) {
        const std::optional<ReportAccessRecord> record = table->GetAt<ReportAccessRecord>(i);
        if (record && record->allow == 0 && String(record->report_file).TrimRight().CompareNoCase(path) == 0)
            return false;
    }
    return true;
}

// The reports the caller may see.
std::vector<ReportListEntry> ReportsOf(const ReportLogin& login) {
    std::vector<ReportListEntry> entries = ListReportDefinitions(false);
    std::erase_if(entries, [&](const ReportListEntry& entry) {
        return login.kind == ReportLogin::Kind::Service
                   ? !NoLevelRestricts(entry.path)
                   : !AccessLevelAllowsItem(GetEmployeeAccessLevel(login.employee), entry.path.View());
    });
    return entries;
}

String UserName(const XmlNode* params) { return ParamText(params, 0); }

// The entry of the report id (parameter 3) among those the caller may see.
std::optional<ReportListEntry> RequestedReport(const XmlNode* params, const ReportLogin& login) {
    const XmlNode* value = XmlRpcParamValue(params, 3);
    const String id = value ? value->GetText("int", "") : String();
    if (id.IsEmpty()) return std::nullopt;
    for (const ReportListEntry& entry : ReportsOf(login))
        if (entry.path.Equals((String(kReportFolder) + id).View())) return entry;
    return std::nullopt;
}

XmlNode* ReplyValue(XmlNode& response) {
    XmlNode* params = response.AddElement("params");
    return params->AddElement("param")->AddElement("value");
}

void AddMember(XmlNode& structure, const char* name, const String& text) {
    XmlNode* member = structure.AddElement("member");
    (void)member->AddText("name", name);
    (void)member->AddElement("value")->AddText("string", text.CStr());
}

String Utf8(const String& text) { return ToUtf8(text.View()); }

XmlNode* AddFormParam(XmlNode& tab, const String& name, const String& label, const char* type, int x, int y,
                      int w, int h) {
    XmlNode* param = tab.AddElement("param");
    (void)param->AddText("name", name.CStr());
    (void)param->AddText("label", Utf8(label).CStr());
    (void)param->AddText("type", type);
    (void)param->AddInt("x", x);
    (void)param->AddInt("y", y);
    (void)param->AddInt("w", w);
    (void)param->AddInt("h", h);
    return param;
}

void AddItem(XmlNode& values, const String& id, const String& text) {
    XmlNode* item = values.AddElement("item");
    (void)item->AddText("id", id.CStr());
    (void)item->AddText("text", Utf8(text).CStr());
}

// The caller's own configuration of the report, made when missing.
XmlNode& UserConfiguration(XmlNode& configurations, const String& user) {
    const String name = String(kServicePrefix) + user;
    for (const auto& child : configurations.Children())
        if (child->GetText("name", "").Equals(name.View())) {
            if (!child->Find("data")) (void)child->AddElement("data");
            return *child;
        }
    XmlNode* configuration = configurations.AddElement("cfg");
    (void)configuration->AddText("name", name.CStr());
    (void)configuration->AddElement("data");
    return *configuration;
}

struct RememberedRange {
    DayNumber start;
    DayNumber end;
};
RememberedRange RememberedDays(const String& user) {
    DayNumber start = RecallInt("xmlrpc_SD_%s", user.CStr());
    if (start < kFirstRememberedDay) start = CurrentBusinessDay();
    DayNumber end = RecallInt("xmlrpc_ED_%s", user.CStr());
    return {start, std::max(end, start)};
}

std::optional<XmlNode> LoadDefinition(const String& path) {
    XmlReadOptions options;
    options.report_errors = false;
    return XmlNode::LoadFile(path.CStr(), options);
}

// "code.index" items of a checklist, stored as "i<code>" children holding the index.
void StoreChecklist(XmlNode& data, const String& var, const String& items) {
    XmlNode* old = data.Find(var.View());
    if (old) (void)data.RemoveChild(old);
    XmlNode* marks = data.AddElement(var);
    std::string_view rest = items.View();
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const size_t dot = item.find('.');
        if (dot != std::string_view::npos) {
            const int code = static_cast<int>(String(item.substr(0, dot)).ToInt());
            const int index = static_cast<int>(String(item.substr(dot + 1)).ToInt());
            (void)marks->AddInt(String::Format("i%d", code), index);
        }
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
}

void PutText(XmlNode& data, const String& var, const String& text) {
    if (XmlNode* old = data.Find(var.View())) (void)data.RemoveChild(old);
    (void)data.AddText(var, text.CStr());
}

// "value.datetime" read as yymmdd from its third character.
std::optional<DayNumber> DayOfDatetime(const XmlNode& member) {
    const String text = member.GetText("value.datetime", "");
    if (text.Length() < 8) return std::nullopt;
    const DayNumber day = ParseDateYYMMDD(text.View().substr(2, 6));
    return day > 0 ? std::optional<DayNumber>(day) : std::nullopt;
}

}  // namespace

std::optional<ReportLogin> CheckReportLogin(const XmlNode& call) {
    const XmlNode* params = call.Find("params");
    if (!params) return std::nullopt;
    const String user = ParamText(params, 0);
    const String token = ParamText(params, 1);
    const String hash = ParamText(params, 2);
    // Kept before the hash is checked: a token is good for one try.
    if (!UsedTokens().insert(token).second) return std::nullopt;
    const String salt = Salt();
    if (IsBlank(user)) {
        if ((token + salt).Md5Hex().Equals(hash.View())) return ReportLogin{ReportLogin::Kind::Service, 0};
        return std::nullopt;
    }
    for (const EmployeeRecord& employee : Candidates(user)) {
        const String expected =
            (user + String::Format("%d", UnscramblePassword(employee.passwfo)) + token + salt).Md5Hex();
        if (expected.Equals(hash.View())) return ReportLogin{ReportLogin::Kind::Employee, employee.code};
    }
    return std::nullopt;
}

void GetReportList(const XmlNode& call, XmlNode& response) {
    const std::optional<ReportLogin> login = CheckReportLogin(call);
    if (!login) return;
    XmlNode* data = ReplyValue(response)->AddElement("array")->AddElement("data");
    for (const ReportListEntry& entry : ReportsOf(*login)) {
        XmlNode* structure = data->AddElement("value")->AddElement("struct");
        AddMember(*structure, "ID", String(entry.path.View().substr(std::string_view(kReportFolder).size())));
        AddMember(*structure, "NAME", Utf8(entry.title));
        AddMember(*structure, "TEXT", Utf8(entry.title));
        AddMember(*structure, "REPORT_GROUP", "TillStation\\" + entry.group);
        AddMember(*structure, "DESCRIPTION", Utf8(entry.title));
        XmlNode* member = structure->AddElement("member");
        (void)member->AddText("name", "MIMETYPES");
        XmlNode* mimes = member->AddElement("value")->AddElement("array")->AddElement("data");
        for (const auto& [mime, mode] : {std::pair{"text/html", "SHOW"}, {"text/text", "OPEN,SAVE,SHOW"}}) {
            XmlNode* each = mimes->AddElement("value")->AddElement("struct");
            AddMember(*each, "MIME", mime);
            AddMember(*each, "MODE", mode);
        }
    }
}

void GetReportParams(const XmlNode& call, XmlNode& response) {
    const std::optional<ReportLogin> login = CheckReportLogin(call);
    if (!login) return;
    const XmlNode* params = call.Find("params");
    const std::optional<ReportListEntry> entry = RequestedReport(params, *login);
    if (!entry) return;
    std::optional<XmlNode> definition = LoadDefinition(entry->path);
    if (!definition) return;
    ScopedReportDictionary dictionary(*definition);
    const String user = UserName(params);

    XmlNode form(String("params"));
    XmlNode* tab = form.AddElement("tab");
    (void)tab->AddText("title", "Options");
    XmlNode* width = AddFormParam(*tab, "_document_width", Translate("Width"), "single", 10, 15, 80, 20);
    (void)width->AddInt("default", RecallInt("xmlrpc_W_%s", user.CStr()));
    XmlNode* widths = width->AddElement("values");
    for (const int columns : {30, 40, 80})
        AddItem(*widths, String::Format("%d", columns), String::Format("%d colunas", columns));
    if (!AllSubReportsAreListings(*definition)) {
        const RememberedRange days = RememberedDays(user);
        (void)AddFormParam(*tab, "_start_date", Translate("Initial Date"), "date", 130, 15, 150, 20)
            ->AddText("default", FormatDate(days.start).CStr());
        (void)AddFormParam(*tab, "_end_date", Translate("Final Date"), "date", 320, 15, 150, 20)
            ->AddText("default", FormatDate(days.end).CStr());
    }
    XmlNode configurations = LoadConfigurations(entry->path.View());
    const XmlNode* data = UserConfiguration(configurations, user).Find("data");
    if (const XmlNode* declarations = definition->Find("parameters")) {
        std::vector<std::optional<Table>> options = LoadParameterOptions(*declarations);
        for (int i = 0; i < declarations->ChildCount(); ++i) {
            const XmlNode& declaration = *declarations->Child(i);
            const std::optional<ParameterType> type = ParameterTypeOf(declaration);
            if (!type) break;
            const ParameterDimension d = ParameterDimensionOf(declaration);
            const char* kind = *type == ParameterType::Checklist ? "multiple" : "single";
            XmlNode* param = AddFormParam(
                *tab, declaration.GetText("var", ""), ReportText(declaration.GetText("name", "").CStr()),
                kind, d.left * 10 + 10, d.top * 10 + 100, d.width * 10, d.height * 10 - 5);
            const XmlNode* stored = StoredParameterValue(data, declaration);
            const std::optional<Table>& table = options[static_cast<size_t>(i)];
            if (*type == ParameterType::Checkbox || *type == ParameterType::TimeOfDay) {
                if (stored) (void)param->AddInt("default", stored->Int());
                XmlNode* values = param->AddElement("values");
                AddItem(*values, "1", Translate("Yes"));
                AddItem(*values, "0", Translate("No"));
                continue;
            }
            if (*type == ParameterType::Checklist && table && stored) {
                String marks;
                for (const auto& child : stored->Children()) {
                    if (!marks.IsEmpty()) marks = marks + ",";
                    marks =
                        marks + String::Format("%s.%d", child->Name().View().substr(1).data(), child->Int());
                }
                (void)param->AddText("default", marks.CStr());
            } else if (*type == ParameterType::List && stored) {
                (void)param->AddInt("default", stored->Int());
            }
            XmlNode* values = param->AddElement("values");
            if (table) {
                for (int r = 0; r < table->Count() && table->FieldCount() >= 2; ++r)
                    AddItem(*values, String::Format("%d.%d", table->GetInt(table->RecordAt(r), 0), r),
                            table->GetText(table->RecordAt(r), 1));
            } else if (*type == ParameterType::List) {
                if (const XmlNode* choices = declaration.Find("values"))
                    for (int v = 0; v < choices->ChildCount(); ++v)
                        AddItem(*values, String::Format("%d", v),
                                ReportText(choices->Child(v)->GetText("name", "").CStr()));
            }
        }
    }
    (void)ReplyValue(response)->AddText("string", form.ToString(XmlForm::Xml).CStr());
}

void GetReport(const XmlNode& call, XmlNode& response) {
    const std::optional<ReportLogin> login = CheckReportLogin(call);
    if (!login) return;
    const XmlNode* params = call.Find("params");
    const std::optional<ReportListEntry> entry = RequestedReport(params, *login);
    if (!entry) return;
    std::optional<XmlNode> definition = LoadDefinition(entry->path);
    if (!definition) return;
    ScopedReportDictionary dictionary(*definition);
    const String user = UserName(params);
    const XmlNode* members = XmlRpcParamValue(params, 5);
    members = members ? members->Find("struct") : nullptr;
    if (!members) return;

    XmlNode configurations = LoadConfigurations(entry->path.View());
    XmlNode& configuration = UserConfiguration(configurations, user);
    XmlNode& data = *configuration.Find("data");
    RememberedRange days = RememberedDays(user);
    int width = kDefaultWidth;
    const XmlNode* declarations = definition->Find("parameters");
    for (const auto& member : members->Children()) {
        const String name = member->GetText("name", "");
        if (name.Equals("_start_date") || name.Equals("_end_date")) {
            if (const std::optional<DayNumber> day = DayOfDatetime(*member))
                (name.Equals("_start_date") ? days.start : days.end) = *day;
            continue;
        }
        const String text = member->GetText("value.string", "");
        if (name.Equals("_document_width")) {
            width = text.IsEmpty() ? kDefaultWidth : static_cast<int>(text.ToInt());
            continue;
        }
        if (!declarations) continue;
        for (const auto& declaration : declarations->Children()) {
            if (!declaration->GetText("var", "").Equals(name.View())) continue;
            const std::optional<ParameterType> type = ParameterTypeOf(*declaration);
            if (!type) return;
            if (*type == ParameterType::Checklist) StoreChecklist(data, name, text);
            if (*type == ParameterType::List || *type == ParameterType::Checkbox) PutText(data, name, text);
        }
    }
    // The client picks the width; a report line is never wider than kReportLineWidth.
    if (width < 1) width = kDefaultWidth;
    width = std::min(width, kReportLineWidth);
    RememberInt(false, width, "xmlrpc_W_%s", user.CStr());
    RememberInt(false, days.start, "xmlrpc_SD_%s", user.CStr());
    RememberInt(false, days.end, "xmlrpc_ED_%s", user.CStr());

    PreparedReport report;
    if (BindReportParameters(*definition, &data, report.context) != ReportResult::Done) return;
    (void)SaveConfigurations(entry->path.View(), configurations);
    if (login->kind == ReportLogin::Kind::Employee
            ? !EmployeeMayDo(login->employee, static_cast<int>(Operation::ConsultOtherDays))
            : false)
        days.start = days.end = CurrentBusinessDay();
    const bool all_listings = AllSubReportsAreListings(*definition);
    if (!all_listings) {
        std::optional<std::vector<DayNumber>> list = BuildDayList(days.start, days.end);
        if (!list) return;
        report.day_list = std::move(*list);
    }
    report.context.parameters.SetInt(days.start, "date_start");
    report.context.parameters.SetInt(days.end, "date_end");
    if (FormatPreparedReport(*definition, report, days.end, width) != ReportResult::Done) return;

    PrintJob job;
    const DocumentContext context = ReportDocumentContext(report.day_list);
    PrintReport(ReportPage{report.context.parameters, report.outputs, report.day_list, width, false, 0, 0},
                job, context);
    String document;
    if (ParamText(params, 4).Equals("text/html")) {
        document = RenderPrintJobHtml(job);
    } else {
        XmlNode lines(String("lines"));
        job.ToTextLines(lines);
        std::string text;
        for (const auto& line : lines.Children()) {
            text.append(Utf8(line->Text()).View());
            text.push_back('\n');
        }
        document = String(std::string_view(text));
    }
    (void)ReplyValue(response)->AddText("base64", document.Base64Encode().CStr());
}

namespace {

// The only child of node with that name (or, with other, with either name); null when there is none
// or more than one.
const XmlNode* OnlyChild(const XmlNode* node, std::string_view name, std::string_view other = {}) {
    if (!node) return nullptr;
    const XmlNode* found = nullptr;
    for (const auto& child : node->Children()) {
        if (!child->Name().Equals(name) && (other.empty() || !child->Name().Equals(other))) continue;
        if (found) return nullptr;
        found = child.get();
    }
    return found;
}

}  // namespace

void GetTableStateRpc(const XmlNode& call, XmlNode& response) {
    const XmlNode* number =
        OnlyChild(OnlyChild(OnlyChild(OnlyChild(&call, "params"), "param"), "value"), "i4", "int");
    if (!number || number->Int() < 0) return;
    if (const Mesa* table = FindMesa(number->Int())) RadioTableStateResponse(*table, response);
}

void RegisterReportServiceMethods() {
    AddXmlRpcMethod("ReportServer.GetReportList",
                    [](const XmlNode& call, XmlNode& response, int) { GetReportList(call, response); });
    AddXmlRpcMethod("ReportServer.GetReportParams",
                    [](const XmlNode& call, XmlNode& response, int) { GetReportParams(call, response); });
    AddXmlRpcMethod("ReportServer.GetReport",
                    [](const XmlNode& call, XmlNode& response, int) { GetReport(call, response); });
    AddXmlRpcMethod(
        "Radio.Table.GetState",
        [](const XmlNode& call, XmlNode& response, int) { GetTableStateRpc(call, response); }, true);
}
