/*
 * Converts templates to "doc" elements and back. Writing and reading use the same child names, and
 * a section keeps its lines in order as "l" children, so both directions must change together.
 */
#include "documents/templates/template_xml.h"

namespace {
void AppendLines(XmlNode& doc, const char* name, const std::vector<String>& lines) {
    XmlNode* section = doc.AddElement(name);
    for (const String& line : lines) section->AddText("l", line.CStr());
}

std::vector<String> ReadLines(const XmlNode& doc, const char* name) {
    std::vector<String> lines;
    const XmlNode* section = doc.Find(name);
    // A missing section reads as one without lines.
    if (!section || !section->IsElement()) return lines;
    for (const auto& child : section->Children())
        if (child->Name().EqualsNoCase("l")) lines.push_back(child->Text());
    return lines;
}
}  // namespace

void AppendTemplateDoc(XmlNode& root, const DocTemplate& doc_template, TemplateDocParts parts) {
    XmlNode* doc = root.AddElement("doc");
    doc->AddInt("doc_type", doc_template.Type());
    doc->AddInt("doc_index", doc_template.Index());
    AppendLines(*doc, "header", doc_template.header);
    AppendLines(*doc, "footer", doc_template.footer);
    // The signed form has a fixed copy count and no revision or signature, so changing those
    // leaves the signed content the same.
    if (parts == TemplateDocParts::Signed) {
        doc->AddInt("ncopies", 1);
        return;
    }
    doc->AddInt("ncopies", doc_template.copies);
    doc->AddInt("revision", doc_template.revision);
    doc->AddText("signature", doc_template.signature.CStr());
}

DocTemplate ReadTemplateDoc(const XmlNode& doc) {
    DocTemplate doc_template;
    // Only the low byte of the type enters the key: 257 reads as type 1.
    doc_template.key = TemplateKey(doc.GetInt("doc_type", 0) & 0xFF, doc.GetInt("doc_index", 0));
    doc_template.header = ReadLines(doc, "header");
    doc_template.footer = ReadLines(doc, "footer");
    doc_template.copies = doc.GetInt("ncopies", 1);
    doc_template.revision = doc.GetInt("revision", 0);
    String signature = doc.GetText("signature", "");
    // A longer signature is cut to its first 28 characters.
    doc_template.signature = signature.Length() > 28 ? signature.Mid(0, 28) : signature;
    return doc_template;
}
