#include "documents/reports/report_parameters.h"

#include <set>

#include "data/query/query_language.h"
#include "foundation/core/error_types.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"
#include "ui/dialogs/message_boxes.h"

namespace {

constexpr std::pair<const char*, ParameterType> kTypeNames[] = {
    {"list", ParameterType::List},
    {"checklist", ParameterType::Checklist},
    {"checkbox", ParameterType::Checkbox},
    {"textbox_time", ParameterType::TimeOfDay},
};

// The option codes a stored checklist marks: its children are named "i<code>". The name, not the
// position, says which option is meant, so that options added later do not shift the marks.
std::set<int> MarkedCodes(const XmlNode* stored) {
    std::set<int> codes;
    if (!stored) return codes;
    for (const auto& child : stored->Children()) {
        const std::string_view name = child->Name().View();
        if (name.size() < 2 || (name[0] != 'i' && name[0] != 'I')) continue;
        char* end = nullptr;
        const String digits(name.substr(1));
        const long code = std::strtol(digits.CStr(), &end, 10);
        if (end && *end == '\0') codes.insert(static_cast<int>(code));
    }
    return codes;
}

}  // namespace

std::optional<ParameterType> ParameterTypeOf(const XmlNode& declaration) {
    const String type = declaration.GetText("type", "");
    for (const auto& [name, value] : kTypeNames)
        if (type.Equals(name)) return value;
    QueueError(ErrorType::Database, TranslateFormat("Invalid parameter type '%s'", type.CStr()).CStr());
    return std::nullopt;
}

ParameterDimension ParameterDimensionOf(const XmlNode& declaration) {
    ParameterDimension dimension;
    if (const XmlNode* node = declaration.Find("dimension")) {
        dimension.left = node->GetInt("left", 0);
        dimension.top = node->GetInt("top", 0);
        dimension.width = node->GetInt("width", 0);
        dimension.height = node->GetInt("height", 0);
    }
    return dimension;
}

std::vector<std::optional<Table>> LoadParameterOptions(const XmlNode& parameters) {
    std::vector<std::optional<Table>> options;
    for (const auto& declaration : parameters.Children()) {
        const XmlNode* query = declaration->Find("options");
        if (!query) {
            options.emplace_back();
            continue;
        }
        QueryInputs inputs;
        inputs.translator = [](const String& text) { return ReportText(text.CStr()); };
        options.emplace_back(ExecuteQuery(query->Text().View(), inputs).table);
    }
    return options;
}

const XmlNode* StoredParameterValue(const XmlNode* data, const XmlNode& declaration) {
    if (!data) return nullptr;
    const String var = declaration.GetText("var", "");
    if (var.IsEmpty()) return nullptr;
    for (const auto& child : data->Children())
        if (child->Name().CompareNoCase(var) == 0) return child.get();
    return nullptr;
}

ReportResult BindReportParameters(const ReportDefinition& definition, const XmlNode* data,
                                  ReportContext& context) {
    const XmlNode* parameters = definition.Find("parameters");
    if (!parameters) {
        ErrorBox(ErrorType::Syntax, Translate("The report file doesn't have a parameter section"));
        return ReportResult::Failed;
    }
    std::vector<std::optional<Table>> options = LoadParameterOptions(*parameters);
    for (int i = 0; i < parameters->ChildCount(); ++i) {
        const XmlNode& declaration = *parameters->Child(i);
        const std::optional<ParameterType> type = ParameterTypeOf(declaration);
        if (!type) break;
        const String var = declaration.GetText("var", "");
        const XmlNode* stored = StoredParameterValue(data, declaration);
        std::optional<Table>& option_table = options[static_cast<size_t>(i)];
        switch (*type) {
            case ParameterType::Checklist: {
                if (!option_table) break;
                if (!stored) {
                    context.BindOwned(var.View(), Table());
                    break;
                }
                const std::set<int> codes = MarkedCodes(stored);
                Table marked(option_table->SharedDefinition());
                std::vector<RecordRef> records;
                for (int r = 0; r < option_table->Count(); ++r)
                    if (codes.contains(option_table->GetInt(option_table->RecordAt(r), 0)))
                        records.push_back(option_table->Records()[static_cast<size_t>(r)]);
                marked.SetRecords(std::move(records), option_table->IsSorted());
                context.BindOwned(var.View(), std::move(marked));
                break;
            }
            case ParameterType::TimeOfDay:
                // Seconds as a number: a stored text never reaches a query as it stands.
                context.parameters.Set(var.View(), stored ? String::Format("%d", stored->Int()).CStr() : "");
                break;
            case ParameterType::List:
            case ParameterType::Checkbox: {
                const int value = stored ? stored->Int() : 0;
                if (option_table) {
                    context.parameters.Set(var.View(), String::Format("%d", value).CStr());
                    break;
                }
                const XmlNode* values = declaration.Find("values");
                const XmlNode* chosen = values ? values->Child(value) : nullptr;
                context.parameters.Set(var.View(), chosen ? chosen->GetText("value", "").CStr() : "");
                break;
            }
        }
    }
    return ReportResult::Done;
}
