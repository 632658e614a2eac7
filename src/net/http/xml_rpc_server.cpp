#include "net/http/xml_rpc_server.h"

#include <map>

#include "data/catalogue/payment_records.h"
#include "data/query/query_language.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/crypto/hash.h"
#include "foundation/files/directory.h"
#include "foundation/json/xml_rpc.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/program_settings.h"
#include "net/http/obrowser_open.h"
#include "net/http/service_key.h"

namespace {

struct MethodRow {
    XmlRpcMethod method;
    bool variant3_only;
    bool ordinary_pass = false;
};

std::map<String, MethodRow>& Methods() {
    static std::map<String, MethodRow> methods;
    return methods;
}

std::map<String, JsonMethod>& JsonMethods() {
    static std::map<String, JsonMethod> methods;
    return methods;
}

// Query results are cut to what one cell of the answer holds.
constexpr int kCellText = 256;

// "params"/"param"/"value" in variant 3, "params"/"value" in the others.
XmlNode* AddResultValue(XmlNode& response, int variant) {
    XmlNode* params = response.AddElement("params");
    return variant == kRpcVariantWithParam ? XmlRpcAddParamValue(params) : params->AddElement("value");
}

XmlNode* AddRow(XmlNode& data) { return data.AddElement("value")->AddElement("array")->AddElement("data"); }

const char* FieldKindName(const FieldDef& field) {
    if (field.type == FieldType::Text) return "string";
    if (field.type == FieldType::Date) return "date";
    return field.decimal > 0 ? "double" : "integer";
}

const char* CellType(const FieldDef& field) {
    if (field.type == FieldType::Text || field.type == FieldType::Date) return "string";
    return field.decimal > 0 ? "double" : "i4";
}

void QueryMethod(const XmlNode& call, XmlNode& response, int variant, bool hashed) {
    const XmlNode* queries = call.Find("params.param.value.array.data");
    if (!queries) {
        XmlRpcFault(response, XmlRpcFaultCode::NoArrayParameter, "Could not find array parameter.");
        return;
    }
    XmlNode* outer = AddResultValue(response, variant)->AddElement("array")->AddElement("data");
    for (const auto& element : queries->Children()) {
        std::optional<String> text = element->GetText("string");
        if (!text || text->IsEmpty()) {
            response.FreeContent(true);
            XmlRpcFault(response, XmlRpcFaultCode::BadQuery,
                        "Invalid query or invalid query type (must be 'string').");
            return;
        }
        // A query's errors are the caller's answer: a fault, not a box on the till.
        OutsideCallMessages messages("XML-RPC Query");
        QueryResult result = ExecuteQuery(text->View());
        if (result.failed) {
            response.FreeContent(true);
            const String reason = messages.ErrorText();
            XmlRpcFault(response, XmlRpcFaultCode::BadQuery,
                        reason.IsEmpty() ? "Invalid query." : reason.CStr());
            return;
        }
        const Table& table = result.table;
        if (hashed) {
            Md5Context digest;
            for (int r = 0; r < table.Count(); ++r)
                for (int f = 0; f < table.FieldCount(); ++f)
                    digest.Update(table.GetText(table.RecordAt(r), f, kCellText).View());
            auto bytes = digest.Final();
            outer->AddElement("value")->AddText(
                "string", String::FromBytes(bytes.data(), static_cast<int>(bytes.size())).HexLower().Data());
            continue;
        }
        XmlNode* rows = AddRow(*outer);
        XmlNode* names = AddRow(*rows);
        XmlNode* kinds = AddRow(*rows);
        for (int f = 0; f < table.FieldCount(); ++f) {
            names->AddElement("value")->AddText("string", table.FieldAt(f)->name.Data());
            kinds->AddElement("value")->AddText("string", FieldKindName(*table.FieldAt(f)));
        }
        for (int r = 0; r < table.Count(); ++r) {
            XmlNode* cells = AddRow(*rows);
            for (int f = 0; f < table.FieldCount(); ++f) {
                String cell = ConvertCodePage(table.GetText(table.RecordAt(r), f, kCellText).View(),
                                              kProgramCodePage, kUtf8CodePage);
                cells->AddElement("value")->AddText(CellType(*table.FieldAt(f)), cell.Data());
            }
        }
    }
}

void SerialNumberMethod(const XmlNode&, XmlNode& response, int variant) {
    AddResultValue(response, variant)->AddInt("i4", ProgramSettings.GetInt("SerialNumber"));
}

String WithoutBlanks(std::string_view text) {
    String out;
    for (char c : text)
        if (c != ' ' && c != '\t') out.AppendChar(c);
    return out;
}

// The payment methods offered for payment, each marked when the payment service takes it on demand.
JsonValue PayMethodsMethod(const JsonValue&) {
    JsonValue result = JsonValue::Object(std::span<const JsonMember>());
    std::vector<String> on_demand;
    constexpr const char* kServiceFile = "files\\epay\\qps.ini";
    if (!FileExists(kServiceFile)) {
        (void)result.SetMember(String("warning"),
                               JsonValue(String("Config file for 'on demand' paymethods was not found.")));
    } else {
        IniFile service;
        (void)service.Load(kServiceFile);
        String codes = WithoutBlanks(service.GetText("on_demand").View());
        if (codes.IsEmpty())
            (void)result.SetMember(String("warning"),
                                   JsonValue(String("List of 'on demand' paymethods is empty.")));
        std::string_view rest = codes.View();
        while (!rest.empty()) {
            size_t comma = rest.find(',');
            on_demand.emplace_back(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
    JsonValue list = JsonValue::Array(std::span<const JsonValue>());
    const Table* table = Table::Lookup(PaymentMethodRecord::kTableName);
    for (int i = 0; table && i < table->Count(); ++i) {
        std::optional<PaymentMethodRecord> method = table->GetAt<PaymentMethodRecord>(i);
        if (!method || !method->forpay) continue;
        String code = String::FromInt(method->code);
        JsonValue entry = JsonValue::Object(std::span<const JsonMember>());
        (void)entry.SetMember(String("id"), JsonValue(code));
        (void)entry.SetMember(String("name"), JsonValue(ConvertCodePage(String(method->name).Trim().View(),
                                                                        kProgramCodePage, kUtf8CodePage)));
        bool listed = std::find(on_demand.begin(), on_demand.end(), code) != on_demand.end();
        (void)entry.SetMember(String("on_demand"), JsonValue(listed ? 1 : 0, true));
        (void)list.Append(entry);
    }
    (void)result.SetMember(String("paymethods"), list);
    return result;
}

bool MethodAllowed(const HttpMessage& request) {
    return request.method == HttpMethod::Get || request.method == HttpMethod::Post;
}

String JsonText(const JsonValue& value) { return value.ToText(); }

JsonValue JsonFault(const char* text) {
    XmlNode response(String("methodResponse"));
    XmlRpcFault(response, XmlRpcFaultCode::ParseError, text);
    return JsonFromXmlRpcMessage(response);
}

HttpResult RpcCall(HttpConnection&, HttpMessage& request, HttpMessage& reply) {
    if (!MethodAllowed(request)) return HttpResult::Error(405);
    if (request.body.IsEmpty()) return HttpResult::Error(400);
    String target = request.Uri();
    // "/RPC" alone gives its terminating zero minus '0', which is no variant of its own.
    int variant = (target.Length() > 4 ? target.Byte(4) : 0) - '0';
    // A call put off until an ordinary pass comes back here with the tree read the first time.
    if (!request.body_tree) {
        std::optional<XmlNode> call = ParseXmlRpcCall(request.body.View());
        request.body_tree = std::make_unique<XmlNode>(call ? std::move(*call) : XmlNode());
    }
    HttpResult result = XmlRpcDispatch(*request.body_tree, request, reply, variant);
    if (!result.IsLater()) request.body_tree.reset();
    return result;
}

HttpResult JsonRpcCall(HttpConnection&, HttpMessage& request, HttpMessage& reply) {
    if (!MethodAllowed(request)) return HttpResult::Error(405);
    if (request.body.IsEmpty()) return HttpResult::Error(400);
    HttpSetStatus(reply, 200);
    HttpSetNoCache(reply);
    HttpSetContentType(reply, "application/json");
    std::optional<JsonValue> json = JsonValue::Parse(request.body.View());
    if (!json) {
        reply.body = JsonText(JsonFault("Error parsing JSON."));
        return HttpResult::Done();
    }
    XmlNode call(String("methodCall"));
    JsonToXmlRpcMessage(*json, call);
    HttpMessage inner;
    HttpResult result = XmlRpcDispatch(call, request, inner, kRpcVariantWithParam);
    reply.authenticate = inner.authenticate;
    if (!result.IsDone()) return result;
    if (!inner.body.IsEmpty()) {
        std::optional<XmlNode> response = XmlNode::Parse(inner.body.View());
        if (response) reply.body = JsonText(JsonFromXmlRpcMessage(*response));
    }
    return HttpResult::Done();
}

HttpResult JsonCall(HttpConnection&, HttpMessage& request, HttpMessage& reply) {
    if (!MethodAllowed(request)) return HttpResult::Error(405);
    if (request.body.IsEmpty()) return HttpResult::Error(400);
    HttpSetStatus(reply, 200);
    HttpSetNoCache(reply);
    HttpSetContentType(reply, "application/json");
    auto error = [](const char* text) {
        JsonValue object = JsonValue::Object(std::span<const JsonMember>());
        (void)object.SetMember(String("error"), JsonValue(String(text)));
        return object;
    };
    std::optional<JsonValue> call = JsonValue::Parse(request.body.View());
    JsonValue result;
    if (!call) {
        result = error("Error parsing JSON.");
    } else {
        const JsonMember* name = call->FindMember("methodName");
        auto found = name ? JsonMethods().find(name->value.Text()) : JsonMethods().end();
        OutsideCallMessages messages("JSON");
        result = found == JsonMethods().end() ? error("Unknown method.") : found->second(*call);
    }
    if (const JsonMember* status = result.FindMember("statusHTTP"); status && status->value.IsInt32())
        return HttpResult::Error(status->value.AsInt());
    reply.body = JsonText(result);
    return HttpResult::Done();
}

}  // namespace

String DecodeXmlCharacterReferences(std::string_view xml) {
    String out;
    size_t i = 0;
    auto append_code_point = [&out](uint32_t c) {
        switch (c) {
            case '&':
                out.Append("&amp;");
                return;
            case '<':
                out.Append("&lt;");
                return;
            case '>':
                out.Append("&gt;");
                return;
            case '\'':
                out.Append("&apos;");
                return;
            case '"':
                out.Append("&quot;");
                return;
        }
        if (c < 0x80) {
            out.AppendChar(static_cast<char>(c));
        } else if (c < 0x800) {
            out.AppendChar(static_cast<char>(0xC0 | (c >> 6)));
            out.AppendChar(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.AppendChar(static_cast<char>(0xE0 | (c >> 12)));
            out.AppendChar(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.AppendChar(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.AppendChar(static_cast<char>(0xF0 | (c >> 18)));
            out.AppendChar(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.AppendChar(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.AppendChar(static_cast<char>(0x80 | (c & 0x3F)));
        }
    };
    // The code point of a reference "&#...;" at i and the length of the reference, when it is one
    // that names a character XML allows.
    auto reference_at = [&xml](size_t at) -> std::optional<std::pair<uint32_t, size_t>> {
        size_t j = at + 2;
        const bool hex = j < xml.size() && (xml[j] == 'x' || xml[j] == 'X');
        if (hex) ++j;
        const size_t digits = j;
        uint32_t value = 0;
        for (; j < xml.size() && j - digits < 8; ++j) {
            const char c = xml[j];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0) break;
            value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        }
        if (j == digits || j >= xml.size() || xml[j] != ';') return std::nullopt;
        const bool allowed = value == 0x9 || value == 0xA || value == 0xD ||
                             (value >= 0x20 && value <= 0xD7FF) || (value >= 0xE000 && value <= 0xFFFD) ||
                             (value >= 0x10000 && value <= 0x10FFFF);
        if (!allowed) return std::nullopt;
        return std::pair{value, j + 1 - at};
    };
    // The length of a comment or CDATA section at i, which keeps its bytes as they stand; else 0.
    auto kept_section = [&xml](size_t at) -> size_t {
        for (auto [open, close] : {std::pair<std::string_view, std::string_view>{"<!--", "-->"},
                                   std::pair<std::string_view, std::string_view>{"<![CDATA[", "]]>"}}) {
            if (xml.substr(at, open.size()) != open) continue;
            const size_t end = xml.find(close, at + open.size());
            return (end == std::string_view::npos ? xml.size() : end + close.size()) - at;
        }
        return 0;
    };
    // Only a reference changes what is copied: the bytes between references go over in one piece,
    // and a comment or CDATA section is passed over whole, so that what looks like a reference in
    // it stays as it is.
    size_t copied = 0;
    while (i < xml.size()) {
        const size_t at = xml.find_first_of("<&", i);
        if (at == std::string_view::npos) break;
        if (xml[at] == '<') {
            const size_t kept = kept_section(at);
            i = at + (kept ? kept : 1);
            continue;
        }
        if (xml.substr(at, 2) == "&#") {
            if (auto reference = reference_at(at)) {
                out.Append(xml.substr(copied, at - copied));
                append_code_point(reference->first);
                i = copied = at + reference->second;
                continue;
            }
        }
        i = at + 1;
    }
    out.Append(xml.substr(copied));
    return out;
}

std::optional<XmlNode> ParseXmlRpcCall(std::string_view body) {
    // References are a matter of the XML text form: compact text and BML take the bytes as they are.
    std::string_view text = body;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const bool xml_text = text.starts_with("<?");
    // Without a reference the decoded text is the body itself.
    const bool references = xml_text && body.find("&#") != std::string_view::npos;
    const String decoded = references ? DecodeXmlCharacterReferences(body) : String();
    String error;
    XmlReadOptions options;
    options.report_errors = false;
    options.error_text = &error;
    std::optional<XmlNode> call = XmlNode::Parse(references ? decoded.View() : body, options);
    if (!call) Log(LogCategory::Http, 1, "XML-RPC call not read: %s", error.CStr());
    return call;
}

void AddXmlRpcMethod(const String& name, XmlRpcMethod method, bool variant3_only) {
    Methods()[name] = MethodRow{std::move(method), variant3_only};
}

void AddOrdinaryPassXmlRpcMethod(const String& name, XmlRpcMethod method) {
    Methods()[name] = MethodRow{std::move(method), false, true};
}

void RemoveXmlRpcMethod(const String& name) { Methods().erase(name); }

void AddJsonMethod(const String& name, JsonMethod method) { JsonMethods()[name] = std::move(method); }

HttpResult XmlRpcDispatch(const XmlNode& call, const HttpMessage& request, HttpMessage& reply, int variant) {
    XmlNode response(String("methodResponse"));
    if (call.ChildCount() == 0) {
        XmlRpcFault(response, XmlRpcFaultCode::ParseError, "Error parsing XML.");
    } else {
        String name = call.GetText("methodName", "");
        auto found = Methods().find(name);
        // Put off before the service key is checked, which takes the caller's nonce.
        if (found != Methods().end() && found->second.ordinary_pass && !HttpAnsweringLater())
            return HttpResult::Later();
        if (!CheckServiceKey("", name.View(), request, reply)) return HttpResult::Error(401);
        if (found == Methods().end() || (found->second.variant3_only && variant != kRpcVariantWithParam)) {
            XmlRpcFault(response, XmlRpcFaultCode::UnknownMethod, "Unknown method.");
        } else {
            // The method may run nested scheduler loops, which may change the table.
            XmlRpcMethod method = found->second.method;
            OutsideCallMessages messages(variant == kRpcVariantWithParam ? "JSON-RPC" : "XML-RPC");
            method(call, response, variant);
        }
    }
    HttpSetStatus(reply, 200);
    HttpSetNoCache(reply);
    HttpSetContentType(reply, "text/xml");
    reply.body = response.ToString(XmlForm::Xml);
    return HttpResult::Done();
}

void XmlRpcFault(XmlNode& response, int code, const char* text) {
    XmlNode* members = response.AddElement("fault")->AddElement("value")->AddElement("struct");
    XmlNode* code_member = members->AddElement("member");
    code_member->AddText("name", "faultCode");
    code_member->AddElement("value")->AddInt("int", code);
    XmlNode* text_member = members->AddElement("member");
    text_member->AddText("name", "faultString");
    text_member->AddElement("value")->AddText("string", text);
}

XmlNode* XmlRpcParamValue(const XmlNode* params, int index) {
    XmlNode* param = params ? params->Child(index) : nullptr;
    return param ? param->Find("value") : nullptr;
}

XmlNode* XmlRpcAddParamValue(XmlNode* params) {
    return params ? params->AddElement("param")->AddElement("value") : nullptr;
}

std::optional<int> XmlRpcGetInt(const XmlNode* value) {
    if (!value) return std::nullopt;
    if (const XmlNode* integer = value->Find("i4") ? value->Find("i4") : value->Find("int"))
        return integer->Int();
    if (const XmlNode* real = value->Find("double")) {
        // A number that is no int (infinite, not a number, out of range) is no int value.
        const double x = real->Double();
        if (!(x > -2147483649.0 && x < 2147483648.0)) return std::nullopt;
        return static_cast<int>(x);
    }
    return std::nullopt;
}

std::optional<double> XmlRpcGetDouble(const XmlNode* value) {
    if (!value) return std::nullopt;
    if (const XmlNode* real = value->Find("double")) return real->Double();
    if (const XmlNode* integer = value->Find("i4") ? value->Find("i4") : value->Find("int"))
        return integer->Int();
    return std::nullopt;
}

std::optional<String> XmlRpcGetString(const XmlNode* value, bool from_utf8) {
    const XmlNode* text = value ? value->Find("string") : nullptr;
    if (!text) return std::nullopt;
    String result = text->Text("");
    return from_utf8 ? ConvertCodePage(result.View(), kUtf8CodePage, kProgramCodePage) : result;
}

void RegisterXmlRpcEndpoints() {
    AddHttpRoute({HttpRouteOrder::Rpc, HttpRouteTest::RpcVariant, String("/RPC"), RpcCall});
    AddHttpRoute({HttpRouteOrder::JsonRpc, HttpRouteTest::EqualsAnyCase, String("/JSON/RPC"), JsonRpcCall});
    AddHttpRoute({HttpRouteOrder::Json, HttpRouteTest::EqualsAnyCase, String("/JSON"), JsonCall});
    AddXmlRpcMethod("Query", [](const XmlNode& call, XmlNode& response, int variant) {
        QueryMethod(call, response, variant, false);
    });
    AddXmlRpcMethod("QueryHash", [](const XmlNode& call, XmlNode& response, int variant) {
        QueryMethod(call, response, variant, true);
    });
    AddXmlRpcMethod("_Server.GetSerialNumber", SerialNumberMethod);
    AddXmlRpcMethod("Obrowser.Open", ObrowserOpenMethod);
    AddJsonMethod("Celupay.GetPayMethods", PayMethodsMethod);
}
