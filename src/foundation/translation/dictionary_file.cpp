#include "foundation/translation/dictionary.h"
#include "foundation/trees/xml_node.h"

void Dictionary::LoadXml(const XmlNode& tree) {
    std::vector<SourceEntry> entries;
    entries.reserve(tree.Children().size());
    for (const auto& node : tree.Children()) {
        SourceEntry entry;
        entry.native = node->GetText("native", "");
        entry.context = node->GetText("context", "");
        const XmlNode* trans = node->Find("trans");
        entry.has_translations = trans != nullptr;
        if (trans) {
            for (const auto& language : trans->Children())
                entry.translations.emplace_back(language->Name(), language->Text(""));
        }
        entries.push_back(std::move(entry));
    }
    Load(entries);
}

bool Dictionary::LoadFile(const char* name) {
    Clear();
    // Read as bytes, so that the language codes keep the case they are written in.
    std::optional<String> bytes = String::LoadFile(name);
    if (!bytes) return false;
    std::optional<XmlNode> tree = XmlNode::Parse(bytes->View());
    if (!tree) return false;
    LoadXml(*tree);
    return true;
}
