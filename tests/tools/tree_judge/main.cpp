// Reads stdin and writes stdout through the program's own JSON and tree code, so that outside
// readers and writers can judge it:
//   tree_judge json               JSON text -> parse -> JSON text
//   tree_judge xmlrpc-to-json     XML-RPC message text -> JSON object {"methodName","params"} or {"fault"}
//   tree_judge json-to-xmlrpc     JSON object {"methodName","params"} -> XML-RPC methodCall text
//   tree_judge tree FORM          any tree form -> the tree in FORM (xml, compact, bml)
//   tree_judge save FORM PATH     any tree form -> the file PATH in FORM
//   tree_judge load FORM PATH     the file PATH -> the tree in FORM
// Exit status 1 when the input does not parse, 2 for wrong arguments.
#include <cstdio>
#include <cstring>
#include <optional>

#include "foundation/json/json_value.h"
#include "foundation/json/xml_rpc.h"
#include "foundation/trees/xml_node.h"

namespace {

String ReadStdin() {
    String input;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) input.AppendBytes(chunk, static_cast<int>(n));
    return input;
}

int Write(const String& output) {
    std::fwrite(output.Data(), 1, output.Length(), stdout);
    return 0;
}

struct NamedForm {
    const char* name;
    XmlForm form;
};
constexpr NamedForm kForms[] = {{"xml", XmlForm::Xml}, {"compact", XmlForm::Compact}, {"bml", XmlForm::Bml}};

// The form of that name, or null.
const NamedForm* FormNamed(const char* name) {
    for (const NamedForm& entry : kForms)
        if (std::strcmp(entry.name, name) == 0) return &entry;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* mode = argv[1];
    const NamedForm* form = argc > 2 ? FormNamed(argv[2]) : nullptr;
    const XmlReadOptions quiet{.report_errors = false, .force_xml = false};

    if (std::strcmp(mode, "load") == 0) {
        if (!form || argc < 4) return 2;
        std::optional<XmlNode> tree = XmlNode::LoadFile(argv[3], quiet);
        return tree ? Write(tree->ToString(form->form)) : 1;
    }
    String input = ReadStdin();
    if (std::strcmp(mode, "json") == 0) {
        std::optional<JsonValue> value = JsonValue::Parse(input.View());
        return value ? Write(value->ToText()) : 1;
    }
    if (std::strcmp(mode, "xmlrpc-to-json") == 0) {
        std::optional<XmlNode> message =
            XmlNode::Parse(input.View(), {.report_errors = false, .force_xml = true});
        return message ? Write(JsonFromXmlRpcMessage(*message).ToText()) : 1;
    }
    if (std::strcmp(mode, "json-to-xmlrpc") == 0) {
        std::optional<JsonValue> value = JsonValue::Parse(input.View());
        if (!value) return 1;
        XmlNode call("methodCall");
        JsonToXmlRpcMessage(*value, call);
        return Write(call.ToString(XmlForm::Xml));
    }
    if (std::strcmp(mode, "tree") == 0 || std::strcmp(mode, "save") == 0) {
        if (!form) return 2;
        std::optional<XmlNode> tree = XmlNode::Parse(input.View(), quiet);
        if (!tree) return 1;
        if (mode[0] == 't') return Write(tree->ToString(form->form));
        if (argc < 4) return 2;
        return tree->SaveFile(argv[3], form->form) ? 0 : 1;
    }
    return 2;
}
