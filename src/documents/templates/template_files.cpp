#include "documents/templates/template_files.h"

#include "documents/templates/template_xml.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/trees/xml_node.h"

namespace {
constexpr std::string_view kHashMarker = "\r\n##HASH##:";
}

String DefaultTemplateFileName(int key) {
    return String::Format("template_%s.000", TemplateName(key).Replace(" ", "_").CStr());
}

bool WriteTemplateExport(const DocTemplate& doc_template, const String& file_name) {
    String text = doc_template.SignedText(true);
    text.Append(kHashMarker);
    text.Append(doc_template.signature);
    return text.SaveToFile((String(kTemplateFolder) + "\\" + file_name).CStr());
}

std::optional<DocTemplate> ReadTemplateFile(const String& path) {
    std::optional<String> bytes = String::LoadFile(path.CStr());
    if (!bytes) return std::nullopt;
    String text = Utf8ToProgram(bytes->View());
    String signature;
    int marker = text.Find(kHashMarker);
    if (marker >= 0) {
        int start = marker + static_cast<int>(kHashMarker.size());
        signature = text.Mid(start, std::min(28, text.Length() - start));
        text = text.Mid(0, marker);
    }
    XmlReadOptions options;
    options.report_errors = false;
    options.force_xml = true;
    std::optional<XmlNode> tree = XmlNode::Parse(text.View(), options);
    if (!tree || !tree->IsElement()) return std::nullopt;
    const XmlNode* doc = tree->Child(0);
    if (!doc || !doc->IsElement()) return std::nullopt;
    DocTemplate doc_template = ReadTemplateDoc(*doc);
    doc_template.signature = signature;
    return doc_template;
}
