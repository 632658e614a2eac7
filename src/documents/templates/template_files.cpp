#include "documents/templates/template_files.h"

#include "documents/templates/template_store.h"
#include "documents/templates/template_xml.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/translation/translate.h"
#include "foundation/trees/xml_node.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/dialogs/message_boxes.h"

namespace {
constexpr std::string_view kHashMarker = "\r\n##HASH##:";
}

String DefaultTemplateFileName(int key) {
    return String::Format("template_%s.000", TemplateName(key).Replace(" ", "_").CStr());
}

bool IsPlainTemplateFileName(const String& name) {
    return !name.IsEmpty() && name.Find("/") < 0 && name.Find("\\") < 0 && name.Find("..") < 0;
}

bool WriteTemplateExport(const DocTemplate& doc_template, const String& file_name) {
    // The name is typed by the user: it names a file of the folder, never a path out of it.
    if (!IsPlainTemplateFileName(file_name)) return false;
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

bool ExportTemplate(const DocTemplate& doc_template, bool use_default_name) {
    String name = DefaultTemplateFileName(doc_template.key);
    if (!use_default_name) name = InputTextDialog(Translate("Export file"), kMaxInputText, name.CStr());
    if (name.IsEmpty()) return false;
    return WriteTemplateExport(doc_template, name);
}

bool ImportTemplate(TemplateList& list, const String& path, ListBox* list_box) {
    std::optional<DocTemplate> read = ReadTemplateFile(path);
    if (!read) {
        WarningBox(TranslateFormat("Error importing template %s.", path.CStr()).CStr());
        return false;
    }
    DocTemplate* target = list.Find(read->key);
    if (!target) {
        DocTemplate fresh;
        fresh.key = read->key;
        list.Add(std::move(fresh));
        list.Sort();
        target = list.Find(read->key);
        if (list_box) list_box->AddItem(TemplateName(read->key).CStr(), read->key, 0);
    }
    read->MoveInto(*target);
    return true;
}
