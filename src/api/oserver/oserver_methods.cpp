#include "api/oserver/oserver_methods.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "api/oserver/oserver_objects.h"
#include "api/oserver/oserver_server.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/core/memory.h"
#include "foundation/log/log.h"

namespace {

constexpr OServerClass kClasses[] = {
    {"OBitmap", "Bitmap", kOServerBitmap, -1},
    {"OGrob", "Grob", kOServerGrob, -1},
    {"OButton", "Button", kOServerButton, kOServerGrob},
    {"OLabel", "Label", kOServerLabel, kOServerGrob},
    {"OListBox", "ListBox", kOServerListBox, kOServerGrob},
    {"OEdit", "Edit", kOServerEdit, kOServerGrob},
    {"OBar", "Progress", kOServerBar, kOServerGrob},
    {"OCheckBox", "CheckBox", kOServerCheckBox, kOServerGrob},
    {"OColorBox", "ColorBox", kOServerColorBox, kOServerGrob},
    {"OBevel", "Bevel", kOServerBevel, kOServerGrob},
    {"OMemo", "Memo", kOServerMemo, kOServerGrob},
    {"OPaintBox", "PaintBox", kOServerPaintBox, kOServerGrob},
    {"OGrid", "None", kOServerGrid, kOServerGrob},
    {"OWindow", "Window", kOServerWindow, -1},
    {"OPrintJob", "PrintJob", kOServerPrintJob, -1},
    {"OTable", "None", kOServerTable, -1},
    {"OServer", "None", kOServerServer, -1},
};

struct TypeLetter {
    char letter;
    const char* name;
};
constexpr TypeLetter kTypeLetters[] = {
    {'I', "int"},      {'D', "double"}, {'S', "string"}, {'B', "binblob"},
    {'R', "resource"}, {'V', "void"},   {'X', "xml"},
};

// The limit of each parameter letter.
int LetterLimit(char letter) {
    switch (letter) {
        case 'I':
            return OServerParams::kMaxInts;
        case 'D':
            return OServerParams::kMaxDoubles;
        case 'S':
            return OServerParams::kMaxTexts;
        case 'B':
            return OServerParams::kMaxBlobs;
        case 'R':
            return OServerParams::kMaxResources;
        case 'X':
            return OServerParams::kMaxNodes;
        default:
            return -1;
    }
}

const char* LetterName(char letter) {
    for (const TypeLetter& row : kTypeLetters)
        if (row.letter == letter) return row.name;
    return "";
}

// A class named in resource_classes that is not a class.
constexpr int kNoSuchClass = -2;
// "*": any object.
constexpr int kAnyClass = -1;

struct RegisteredRow {
    int resource_types[OServerParams::kMaxResources] = {kNoSuchClass, kNoSuchClass, kNoSuchClass,
                                                        kNoSuchClass};
    int resource_count = 0;  // how many classes the row names
};

std::vector<OServerMethod> rows;
std::vector<RegisteredRow> row_details;

String Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return String(text);
}

// The comma-separated items of a list, blanks around them removed.
std::vector<String> SplitList(const char* list) {
    std::vector<String> items;
    if (!list || !*list) return items;
    std::string_view rest(list);
    while (true) {
        size_t comma = rest.find(',');
        items.push_back(Trimmed(rest.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return items;
}

RegisteredRow ResolveResources(const OServerMethod& method) {
    RegisteredRow details;
    for (const String& item : SplitList(method.resource_classes)) {
        if (details.resource_count == OServerParams::kMaxResources) {
            ++details.resource_count;
            break;
        }
        int type = kNoSuchClass;
        if (item.Equals("*")) {
            type = kAnyClass;
        } else if (const OServerClass* row = OServerFindClassByName(item.View())) {
            type = row->type;
        }
        details.resource_types[details.resource_count++] = type;
    }
    return details;
}

int RowIndex(const OServerMethod& method) { return static_cast<int>(&method - rows.data()); }

[[noreturn]] void BrokenTable(const char* format, char letter, const char* name) {
    CriticalError(String::Format(format, letter, name).CStr());
}

[[noreturn]] void BrokenRow(const char* fault, const char* name) {
    CriticalError(String::Format("oserver: %s in method '%s'\n", fault, name).CStr());
}

// Methods that start programs on this machine: only a program on this machine may call them.
bool StartsPrograms(std::string_view method) { return method == "RunExternal" || method == "RunPlugIns"; }

const char* ReadResource(const XmlNode& child, int expected, OServerClient& client, OServerObject*& out) {
    int id = child.HasValue() ? child.Int() : -1;
    OServerObject* record = OServerFindObject(id, client.handle);
    if (!record) return "Invalid resource ID";
    if (expected == kNoSuchClass) return "Invalid resource ID";
    if (expected != kAnyClass && !OServerTypeIsA(record->type, expected)) return "Invalid resource ID";
    out = record;
    return nullptr;
}

// Takes the parameters of the row from the request; the error text, or null when all are good.
const char* ReadParameters(const OServerMethod& method, const XmlNode& request, OServerClient& client,
                           OServerParams& params) {
    const char* letters = method.parameters ? method.parameters : "";
    if (!*letters) return nullptr;
    const XmlNode* pars = request.Find("data.pars");
    if (!pars) return "Void arguments to non-void method call";
    const RegisteredRow& details = row_details[RowIndex(method)];
    int count = pars->IsElement() ? pars->ChildCount() : 0;
    int next = 0;
    int taken[128] = {};  // parameters taken so far, by letter
    for (const char* letter = letters; *letter; ++letter) {
        if (next >= count) return "Insuficient arguments";
        Log(LogCategory::OServer, 4, "parsing par %d", next + 1);
        XmlNode& child = *pars->Child(next++);
        // The start-up check keeps every kind within its limit; an unchecked row stops here.
        int limit = LetterLimit(*letter);
        if (limit < 0) return "Unknown parameter type";
        int& slot = taken[static_cast<unsigned char>(*letter)];
        if (slot >= limit) return "Unknown parameter type";
        switch (*letter) {
            case 'I': {
                constexpr int kNoInteger = static_cast<int>(0x90000000u);
                int value = child.HasValue() ? child.Int() : kNoInteger;
                if (value == kNoInteger) return "Not a valid integer";
                params.ints[slot] = value;
                break;
            }
            case 'D': {
                double value = child.HasValue() ? child.Double() : 2e299;
                if (!(value <= 1e299)) return "Not a valid floating point value";
                params.doubles[slot] = value;
                break;
            }
            case 'S':
                params.texts[slot] = Utf8ToProgram(child.Text("").View());
                break;
            case 'B':
                params.blobs[slot] = child.StringValue();
                break;
            case 'R': {
                int expected = slot < details.resource_count ? details.resource_types[slot] : kNoSuchClass;
                if (const char* fault = ReadResource(child, expected, client, params.resources[slot]))
                    return fault;
                break;
            }
            default:  // 'X'
                params.nodes[slot] = &child;
                break;
        }
        ++slot;
    }
    if (next < count) return "Too many arguments";
    return nullptr;
}

void WriteAnswer(const OServerMethod& method, const OServerReply& answer, XmlNode& data) {
    switch (method.result) {
        case 'I':
            (void)data.PutInt("result", answer.number());
            break;
        case 'S':
            (void)data.PutText("result", ToUtf8(answer.text().View()).CStr());
            break;
        case 'R':
            if (const OServerObject* record = OServerFindObjectByPointer(answer.object()))
                (void)data.PutInt("result", record->id);
            break;
        default:
            break;
    }
}

}  // namespace

OServerReply OServerReply::Int(int value) {
    OServerReply reply(Kind::Answer);
    reply.number_ = value;
    return reply;
}

OServerReply OServerReply::Text(const String& text) {
    OServerReply reply(Kind::Answer);
    reply.text_ = text;
    return reply;
}

OServerReply OServerReply::Object(const void* target) {
    OServerReply reply(Kind::Answer);
    reply.object_ = target;
    return reply;
}

OServerReply OServerReply::Error(const char* text) {
    OServerReply reply(Kind::Error);
    reply.text_ = text;
    return reply;
}

std::span<const OServerClass> OServerClasses() { return kClasses; }

const OServerClass* OServerFindClassByType(int type) {
    for (const OServerClass& row : kClasses)
        if (row.type == type) return &row;
    return nullptr;
}

const OServerClass* OServerFindClassByName(std::string_view name) {
    for (const OServerClass& row : kClasses)
        if (name == row.name || name == row.alternative) return &row;
    return nullptr;
}

bool OServerTypeIsA(int type, int base) {
    for (int depth = 0; depth < 8 && type >= 0; ++depth) {
        if (type == base) return true;
        const OServerClass* row = OServerFindClassByType(type);
        if (!row) return false;
        type = row->parent;
    }
    return false;
}

void RegisterOServerMethods(std::span<const OServerMethod> more) {
    for (const OServerMethod& method : more) {
        rows.push_back(method);
        row_details.push_back(ResolveResources(method));
    }
}

std::span<const OServerMethod> OServerMethods() { return rows; }

void ClearOServerMethods() {
    rows.clear();
    row_details.clear();
}

void CheckOServerMethodTable() {
    for (size_t i = 0; i < rows.size(); ++i) {
        const OServerMethod& method = rows[i];
        const char* letters = method.parameters ? method.parameters : "";
        if (letters[0] == 'V') continue;
        int counts[128] = {};
        int resources = 0;
        for (const char* letter = letters; *letter; ++letter) {
            char c = *letter;
            int limit = LetterLimit(c);
            if (limit < 0)
                BrokenTable("oserver: unknown parameter type '%c' in method '%s'\n", c, method.name);
            if (++counts[static_cast<unsigned char>(c)] > limit)
                BrokenTable("oserver: too many parameters of type '%c' in method '%s'\n", c, method.name);
            if (c == 'R') ++resources;
        }
        if (method.result == 0 || !std::strchr("ISRXV", method.result))
            BrokenTable("oserver: unknown return type '%c' in method '%s'\n", method.result, method.name);
        if (!method.handler) BrokenRow("no handler", method.name);
        const RegisteredRow& details = row_details[i];
        bool classes_match = details.resource_count == resources;
        for (int r = 0; r < details.resource_count && r < OServerParams::kMaxResources; ++r)
            if (details.resource_types[r] == kNoSuchClass) classes_match = false;
        if (!classes_match) BrokenRow("resource classes do not match the resource parameters", method.name);
    }
}

const OServerMethod* OServerFindMethod(int type, std::string_view name, int parameter_count) {
    for (int depth = 0; depth < 8 && type >= 0; ++depth) {
        const OServerClass* row = OServerFindClassByType(type);
        if (!row) return nullptr;
        const OServerMethod* first = nullptr;
        for (const OServerMethod& method : rows) {
            if (method.type != type || !method.name || name != method.name) continue;
            if (!first) first = &method;
            // Two rows of one name (the server's two forms of Query) are told apart by their count.
            if (parameter_count < 0 ||
                static_cast<int>(std::strlen(method.parameters ? method.parameters : "")) == parameter_count)
                return &method;
        }
        if (first) return first;
        type = row->parent;
    }
    return nullptr;
}

void OServerDispatch(const XmlNode& request, OServerClient& client) {
    int id = request.GetInt("data.object", -1);
    OServerObject* object = nullptr;
    int type = kOServerServer;
    if (id != 0) {
        object = OServerFindObject(id, client.handle);
        if (!object) return OServerReplyError(request, "Resource not found (invalid ID)", client);
        type = object->type;
    }
    String name = request.GetText("data.method", "");
    if (!object && StartsPrograms(name.View()) && !client.IsLoopback()) {
        Log(LogCategory::OServer, 1, "Refused %s from a remote peer (handle %d)", name.CStr(), client.handle);
        return OServerReplyError(request, "Not allowed from a remote address", client);
    }
    const OServerClass* object_class = OServerFindClassByType(type);
    if (!object_class) return OServerReplyError(request, "Invalid object type", client);
    const XmlNode* pars = request.Find("data.pars");
    int given = pars && pars->IsElement() ? pars->ChildCount() : 0;
    const OServerMethod* method = OServerFindMethod(type, name.View(), given);
    if (!method) {
        Log(LogCategory::OServer, 3, "Object %d doesn't support method %s", id, name.CStr());
        return OServerReplyError(request, "Object doesn't support method", client);
    }
    Log(LogCategory::OServer, 2, "Call %s.%s (%d)", object ? object_class->name : "Server", name.CStr(), id);

    OServerParams params;
    if (const char* fault = ReadParameters(*method, request, client, params))
        return OServerReplyError(request, fault, client);

    XmlNode reply("msg");
    XmlNode* data = OServerReplyEnvelope(reply, request);
    XmlNode scratch("result");
    XmlNode* result = &scratch;
    if (method->result == 'X' && data) result = data->AddElement("result");

    OServerCall call{*method, object, id, params, request, *result, client};
    OServerReply answer = method->handler(call);
    if (answer.kind() == OServerReply::Kind::Later) return;
    if (answer.kind() == OServerReply::Kind::Error)
        return OServerReplyError(request, answer.text().CStr(), client);
    if (!data) return;
    Log(LogCategory::OServer, 3, "reply %d", answer.number());
    (void)data->PutInt("status", 0);
    WriteAnswer(*method, answer, *data);
    OServerSend(reply, client);
}

void WriteOServerInterface(XmlNode& result) {
    XmlNode* properties = result.AddElement("properties");
    properties->AddInt("version", kOServerVersion);
    XmlNode* objects = result.AddElement("objects");
    for (const OServerClass& row : kClasses) {
        XmlNode* entry = objects->AddElement(row.name);
        if (const OServerClass* parent = row.parent >= 0 ? OServerFindClassByType(row.parent) : nullptr)
            entry->AddText("parent", parent->name);
        XmlNode* methods = entry->AddElement("methods");
        for (const OServerMethod& method : rows) {
            if (method.type != row.type) continue;
            XmlNode* described = methods->AddElement(method.name);
            described->AddText("return", LetterName(method.result));
            const char* letters = method.parameters ? method.parameters : "";
            if (!*letters) continue;
            XmlNode* list = described->AddElement("params");
            std::vector<String> names = SplitList(method.parameter_names);
            for (size_t i = 0; letters[i]; ++i) {
                String parameter = i < names.size() ? names[i] : String::Format("p%zu", i + 1);
                list->AddText(parameter, LetterName(letters[i]));
            }
        }
    }
}
