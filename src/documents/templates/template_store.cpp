/*
 * Holds the loaded and the default template sets and moves them between files, memory and the
 * other terminals. Loading reads an XML tree or, for the loaded set, a legacy text file; a tree is
 * migrated, sorted by key and, if migration changed the loaded set, written back. Lookups rely on
 * that sorting. ApplyTemplates sends a set or just a language over the network, and
 * HandleNewDocTemplates takes it in on the receiving side. The current language is shared by both
 * sets and decides which default file is read.
 */
#include "documents/templates/template_store.h"

#include <algorithm>

#include "data/params/parameters.h"
#include "documents/delivery/print_delivery.h"
#include "documents/layouts/doc_layout.h"
#include "documents/logos/printer_logos.h"
#include "documents/templates/field_codes.h"
#include "documents/templates/invalid_layouts_dialog.h"
#include "documents/templates/template_xml.h"
#include "foundation/files/file_stream.h"
#include "foundation/hooks/language_file.h"
#include "foundation/log/log.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "net/messages/net_message.h"

namespace {
TemplateList loaded_templates;
TemplateList default_templates;
// Set by LoadTemplateTree for either role; LoadDefaultTemplates and ApplyTemplates read it to
// learn which language is in use.
String template_language;

// The refund template that every set must have; its lines name the fields a certified refund needs.
DocTemplate BuiltInRefund() {
    // Sets the key and lines alone; the other members keep the defaults of DocTemplate. The
    // backslashes are doubled for C++, so the first line is really "\s0\no".
    DocTemplate refund;
    refund.key = TemplateKey(kTemplateRefund, 0);
    refund.header = {"\\s0\\no",
                     "\\s1\\ds",
                     "\\mo",
                     "\\cp Tel.\\tf",
                     "N. Contrib. \\nc",
                     "Registo na Cons. \\cv n.\\nr",
                     "Capital Social \\cs",
                     "",
                     "Nome \\ol",
                     "N.C. \\cl",
                     "",
                     "Talao de Devolucao \\nd  \\dt"};
    refund.footer = {"\\s2Total   \\vt\\s3",
                     "",
                     "                Emp \\ne",
                     "              IVA incluido",
                     "",
                     "consultas:",
                     "\\or",
                     "",
                     "      \\dh-Processado por programa",
                     "         certificado n.\\sc",
                     "",
                     "      Orvanto restaurant till - orvanto.example"};
    return refund;
}

DocTemplate BuiltInPaymentReceipt() {
    // Used by MigrateTemplates after old confirmation templates were removed. Its header must not
    // contain "Recibo", or it would be taken for an old one at the next load.
    DocTemplate receipt;
    receipt.key = TemplateKey(kTemplateConfirmation, 0);
    receipt.header = {"\\b0",
                      "\\s0\\no",
                      "\\s1\\ds",
                      "\\mo",
                      "\\cp Tel.\\tf",
                      "N. Contrib. \\nc",
                      "Registo na Cons. \\cv n.\\nr",
                      "Capital Social \\cs",
                      "",
                      "Nome \\ol",
                      "N.C. \\cl",
                      "",
                      "Comp. Recebimento n. \\nd \\dt",
                      "",
                      "Valor: \\vt",
                      "",
                      " Ass._________________________________",
                      ""};
    receipt.footer = {"", "       processado por computador", ""};
    return receipt;
}

bool HasLineWith(const std::vector<String>& lines, std::string_view text) {
    return std::any_of(lines.begin(), lines.end(), [&](const String& line) { return line.Find(text) >= 0; });
}

std::vector<String> WithoutLinesHolding(const std::vector<String>& lines, std::string_view a,
                                        std::string_view b) {
    std::vector<String> kept;
    for (const String& line : lines)
        if (line.Find(a) < 0 && line.Find(b) < 0) kept.push_back(line);
    return kept;
}

// "\dc " before every document-number line: older files wrote the title themselves. True when a
// line changed.
bool PrefixDocumentNumberLines(std::vector<String>& lines) {
    bool changed = false;
    for (String& line : lines) {
        int at = line.Find("\\nd");
        if (at < 0) continue;
        // Everything before the code goes, other codes included: "Talao \nd \dt" becomes "\dc \nd
        // \dt". A line that already has this form comes out the same, so repeating the step
        // reports no change.
        String prefixed = String("\\dc ") + line.Mid(at, line.Length() - at);
        changed = changed || prefixed != line;
        line = prefixed;
    }
    return changed;
}

bool HasType(const std::vector<DocTemplate>& docs, int type) {
    return std::any_of(docs.begin(), docs.end(), [&](const DocTemplate& doc) { return doc.Type() == type; });
}

bool HasKey(const std::vector<DocTemplate>& docs, int key) {
    return std::any_of(docs.begin(), docs.end(), [&](const DocTemplate& doc) { return doc.key == key; });
}

// Brings a set read from a file up to what the program prints; true when anything changed.
bool MigrateTemplates(std::vector<DocTemplate>& docs, TemplateListRole role) {
    bool changed = false;
    // Comes first so that the refund is among the templates copied to cancellations further down.
    if (!HasKey(docs, TemplateKey(kTemplateRefund, 0))) {
        docs.push_back(BuiltInRefund());
        changed = true;
    }

    // Copies are gathered beforehand because push_back on docs may move its elements, which would
    // break a loop running over them.
    std::vector<DocTemplate> receipts, refunds;
    for (const DocTemplate& doc : docs) {
        if (doc.Type() == kTemplateReceipt) receipts.push_back(doc);
        if (doc.Type() == kTemplateRefund) refunds.push_back(doc);
    }
    // A missing simple invoice marks a set from before that type existed; its copies keep the
    // index of the receipt they come from, so receipt 3 becomes simple invoice 3.
    if (!HasType(docs, kTemplateSimpleInvoice)) {
        for (DocTemplate copy : receipts) {
            copy.key = TemplateKey(kTemplateSimpleInvoice, copy.Index());
            copy.header = WithoutLinesHolding(copy.header, "\\ol", "\\mc");
            copy.footer = WithoutLinesHolding(copy.footer, "\\ol", "\\mc");
            docs.push_back(std::move(copy));
            changed = true;
        }
        // A set without receipts never gains a simple invoice, so this step runs at every load:
        // a cancellation that is already there is not copied again.
        for (DocTemplate copy : refunds) {
            copy.key = TemplateKey(kTemplateCancellation, copy.Index());
            if (HasKey(docs, copy.key)) continue;
            docs.push_back(std::move(copy));
            changed = true;
        }
        // Runs after the copying, so the new simple invoices get the prefix too, while
        // cancellations keep the lines as they were copied.
        for (DocTemplate& doc : docs) {
            if (doc.Type() != kTemplateInvoice && doc.Type() != kTemplateRefund &&
                doc.Type() != kTemplateSimpleInvoice)
                continue;
            // The | evaluates both sides, so the lines are rewritten even when changed is already
            // true.
            changed = PrefixDocumentNumberLines(doc.header) | changed;
            changed = PrefixDocumentNumberLines(doc.footer) | changed;
        }
    }

    if (CountryFlags & kCountryCertifiedDocuments) {
        auto is_old_receipt = [](const DocTemplate& doc) {
            return doc.Type() == kTemplateConfirmation && HasLineWith(doc.header, "Recibo");
        };
        size_t before = docs.size();
        docs.erase(std::remove_if(docs.begin(), docs.end(), is_old_receipt), docs.end());
        if (docs.size() != before) {
            // Another confirmation template may have survived under index 0; the built-in one is
            // added only where that key is now free.
            if (!HasKey(docs, TemplateKey(kTemplateConfirmation, 0))) docs.push_back(BuiltInPaymentReceipt());
            changed = true;
        }
    }

    if (role == TemplateListRole::Loaded && !HasType(docs, kTemplateAuthorization)) {
        for (int index = 0; index < 3; ++index) {
            // Needs the default set in memory already; an index that is missing there is passed
            // over.
            const DocTemplate* source = default_templates.Find(TemplateKey(kTemplateAuthorization, index));
            if (!source) continue;
            DocTemplate copy;
            // Only key and lines are taken over, so the signature, revision and copies of the
            // default template do not come along.
            copy.key = source->key;
            copy.header = source->header;
            copy.footer = source->footer;
            docs.push_back(std::move(copy));
            changed = true;
        }
    }
    return changed;
}

// The keys of a legacy file's sections, by position.
std::vector<int> LegacySectionKeys() {
    // The order is the file format: positions 0 to 6 are index 0 of types 0 to 6, positions 7 to
    // 30 are indexes 1 to 8 of types 4, 1 and 0, and 31 to 33 are the last three. Position 7 is
    // 0x401 and position 23 is 0x001.
    std::vector<int> keys = {0x000, 0x100, 0x200, 0x300, 0x400, 0x500, 0x600};
    for (int type : {4, 1, 0})
        for (int index = 1; index <= 8; ++index) keys.push_back(TemplateKey(type, index));
    for (int key : {0x700, 0x800, 0x900}) keys.push_back(key);
    return keys;
}

bool IsEndOfLegacyFile(const String& line) { return line.Equals(FileStream::kEndOfFile); }

void SaveOrLog(const TemplateList& list, const String& path) {
    // A failed save is logged and nothing more; the set in memory stays in use.
    if (!SaveTemplateFile(list, path)) Log(LogCategory::File, 1, "Templates not saved to %s", path.CStr());
}
}  // namespace

// A binary search, so the list must be sorted by key. The pointer leads into the list and does not
// survive a change that moves or removes its items.
const DocTemplate* TemplateList::Find(int key) const {
    auto at = std::lower_bound(items_.begin(), items_.end(), key,
                               [](const DocTemplate& doc, int wanted) { return doc.key < wanted; });
    return at != items_.end() && at->key == key ? &*at : nullptr;
}

DocTemplate* TemplateList::Find(int key) {
    return const_cast<DocTemplate*>(static_cast<const TemplateList*>(this)->Find(key));
}

const DocTemplate* TemplateList::FindOrFirstOfType(int key) const {
    if (const DocTemplate* found = Find(key)) return found;
    // "First" means index 0: key 0x0403 falls back to 0x0400, and to nothing if that one is
    // missing, even when other indexes exist.
    return Find(key & 0xFF00);
}

// Searches from the front, so it works on an unsorted list too, and erasing leaves the order of
// the rest intact.
bool TemplateList::Remove(int key) {
    auto at =
        std::find_if(items_.begin(), items_.end(), [&](const DocTemplate& doc) { return doc.key == key; });
    if (at == items_.end()) return false;
    items_.erase(at);
    return true;
}

void TemplateList::Sort() {
    // Stable, so templates with the same key keep their order from the file and Find returns the
    // first of them.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const DocTemplate& a, const DocTemplate& b) { return a.key < b.key; });
}

XmlNode TemplateList::ToTree() const {
    XmlNode root(kTemplateRootName);
    // Pointers are sorted instead of the templates, since the list is const here; the tree comes
    // out in key order whatever the order of the list.
    std::vector<const DocTemplate*> sorted;
    for (const DocTemplate& doc : items_) sorted.push_back(&doc);
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->key < b->key; });
    for (const DocTemplate* doc : sorted) AppendTemplateDoc(root, *doc, TemplateDocParts::Full);
    return root;
}

TemplateList& LoadedTemplates() { return loaded_templates; }
TemplateList& DefaultTemplates() { return default_templates; }
const String& CurrentTemplateLanguage() { return template_language; }

String TemplateFilePath(const String& language) {
    String code = language;
    return FindLanguageFile(code, "config\\orvtsc00_%s.799", "config\\orvtsc00.799");
}

String DefaultTemplateFilePath(const String& language) {
    String code = language;
    return FindLanguageFile(code, "config\\deforvtsc00_%s.799", "config\\deforvtsc00.799");
}

std::optional<std::vector<DocTemplate>> ReadLegacyTemplates(const String& path) {
    FileStream file;
    // nullopt means the file could not be opened; a file without one whole section gives an empty
    // set instead.
    if (!file.Open(path.CStr(), FileMode::Read)) return std::nullopt;
    std::vector<DocTemplate> docs;
    std::vector<int> keys = LegacySectionKeys();
    bool at_end = false;
    // Empty sections are not added but still use up a position, so the sections after them keep
    // their keys.
    for (size_t position = 0; !at_end; ++position) {
        DocTemplate doc;
        for (bool footer : {false, true}) {
            while (true) {
                const String& line = file.NextConfigLine(true);
                if (IsEndOfLegacyFile(line)) {
                    at_end = true;
                    break;
                }
                // Each section has two such ends: the first closes the header, the second the
                // footer.
                if (line.Equals("[FIM]")) break;
                (footer ? doc.footer : doc.header).push_back(line.Mid(1, line.Length() - 1));
            }
            if (at_end) break;
        }
        // Only whole sections count: a file cut short, or one that is no legacy file at all, ends
        // inside one. Sections beyond the fixed positions have no key and are dropped.
        if (!at_end && position < keys.size() && (!doc.header.empty() || !doc.footer.empty())) {
            doc.key = keys[position];
            docs.push_back(std::move(doc));
        }
    }
    return docs;
}

bool SaveTemplateFile(const TemplateList& list, const String& path) {
    return list.ToTree().SaveFile(path.CStr(), XmlForm::Xml);
}

void LoadTemplateTree(TemplateList& list, const XmlNode& tree, TemplateListRole role, const String& language,
                      const String& save_path) {
    template_language = language;
    std::vector<DocTemplate> docs;
    for (const auto& child : tree.Children())
        if (child->IsElement() && child->Name().EqualsNoCase("doc")) docs.push_back(ReadTemplateDoc(*child));
    bool changed = MigrateTemplates(docs, role);
    list.Clear();
    // Migration works on the separate vector and appends in no particular order, so the list has
    // to be sorted after it is filled, before the first Find.
    for (DocTemplate& doc : docs) list.Add(std::move(doc));
    list.Sort();
    // The file of the defaults is never written back; their migrated form lives in memory.
    if (changed && role == TemplateListRole::Loaded) SaveOrLog(list, save_path);
}

void LoadTemplateFile(TemplateList& list, const String& path, TemplateListRole role, const String& language) {
    XmlReadOptions options;
    // A legacy file is no XML, so failing to parse here is an expected case and not worth a
    // message.
    options.report_errors = false;
    std::optional<XmlNode> tree = XmlNode::LoadFile(path.CStr(), options);
    if (tree && tree->IsElement()) {
        LoadTemplateTree(list, *tree, role, language, path);
        return;
    }
    // Defaults have no legacy form; an unreadable file leaves the list as it was.
    if (role == TemplateListRole::Defaults) return;
    std::optional<std::vector<DocTemplate>> legacy = ReadLegacyTemplates(path);
    // A file that is neither a template tree nor a legacy set stays untouched: it may be a damaged
    // copy that the installer still wants back.
    if (!legacy || legacy->empty()) {
        Log(LogCategory::File, 1, "Template file %s could not be read; it is left as it is", path.CStr());
        return;
    }
    list.Clear();
    for (DocTemplate& doc : *legacy) list.Add(std::move(doc));
    list.Sort();
    // Replaces the legacy file with XML under the same path, so the next load takes the tree
    // branch above.
    SaveOrLog(list, path);
}

namespace {
void LoadTemplatesFor(const String& language) {
    LoadTemplateFile(loaded_templates, TemplateFilePath(language), TemplateListRole::Loaded, language);
}
String MainLanguage() { return GetParamText("MAINLG", "en-GB"); }
}  // namespace

void LoadTemplates() { LoadTemplatesFor(MainLanguage()); }

void LoadDefaultTemplates() {
    String language = template_language.IsEmpty() ? MainLanguage() : template_language;
    LoadTemplateFile(default_templates, DefaultTemplateFilePath(language), TemplateListRole::Defaults,
                     language);
}

int TemplateCopies(int key) {
    const DocTemplate* found = loaded_templates.FindOrFirstOfType(key);
    // A missing template or a count below one still gives one copy.
    return found && found->copies > 0 ? found->copies : 1;
}

bool TemplateSectionHasCode(const char* code, int key, bool footer_section) {
    const DocTemplate* found = loaded_templates.FindOrFirstOfType(key);
    if (!found) return false;
    // The code is passed without its backslash, and upper and lower case must match the template.
    String written = String("\\") + code;
    for (const String& line : found->Section(footer_section))
        if (line.Find(written.View()) >= 0) return true;
    return false;
}

void ApplyTemplates(const String& language) {
    XmlNode tree(kTemplateRootName);
    // With the language unchanged, the set in memory is saved and sent whole. After a change the
    // tree stays without templates and carries just the language, which tells the receivers to
    // load their own file for it.
    if (language.Equals(template_language.View())) {
        tree = loaded_templates.ToTree();
        SaveOrLog(loaded_templates, TemplateFilePath(language));
    } else {
        // LoadDefaultTemplates reads this variable, and the defaults are loaded before the main
        // set so that migration can copy authorization templates in the new language.
        template_language = language;
        LoadDefaultTemplates();
        LoadTemplatesFor(language);
    }
    tree.AddText("language", language.CStr());
    String bml = tree.ToString(XmlForm::Bml);
    std::vector<uint8_t> message;
    message.reserve(bml.Length() + 1);
    // The code takes the first byte; HandleNewDocTemplates skips it before parsing.
    message.push_back(static_cast<uint8_t>(NetCode::NewDocTemplates));
    message.insert(message.end(), bml.Data(), bml.Data() + bml.Length());
    NetworkSendMessage(kToOthers, message);
}

void HandleNewDocTemplates(std::span<const uint8_t> payload) {
    // Also keeps size() - 1 below from wrapping around on an empty message.
    if (payload.empty()) return;
    std::string_view bytes(reinterpret_cast<const char*>(payload.data()) + 1, payload.size() - 1);
    XmlReadOptions options;
    options.report_errors = false;
    std::optional<XmlNode> tree = XmlNode::Parse(bytes, options);
    if (!tree) {
        Log(LogCategory::Net, 1, "NEW_DOC_TEMPLATES: the template set could not be read");
        return;
    }
    String language;
    for (int i = 0; i < tree->ChildCount(); ++i) {
        if (tree->Child(i)->Name().EqualsNoCase("language")) {
            // Taken out of the tree so that only the set remains; the loop must stop here, as
            // removing a child shifts the ones after it.
            language = tree->RemoveChildAt(i)->Text();
            break;
        }
    }
    // Compared before loading, because LoadTemplateTree overwrites template_language.
    bool language_changed = !language.Equals(template_language.View());
    bool has_docs = tree->Find("doc") != nullptr;
    if (has_docs)
        LoadTemplateTree(loaded_templates, *tree, TemplateListRole::Loaded, language,
                         TemplateFilePath(language));
    else if (language.IsEmpty())
        LoadTemplates();
    else
        LoadTemplatesFor(language);
    if (language_changed) LoadDefaultTemplates();
}

void StartPrintDocuments() {
    DisableFiscalRequestPrices();
    // Loaded before the defaults, which follow the language set by this call. The network handler
    // is registered after both, so a set received later is not overwritten by these first loads.
    LoadTemplates();
    LoadDefaultTemplates();
    RegisterNetHandler(NetCode::NewDocTemplates, false, [] { HandleNewDocTemplates(CurrentNetPayload()); });
    if (ThisTerminal.IsMaster()) (void)InvalidLayoutsWarning(loaded_templates, false, true);
    LoadLogos();
    RefreshPrintDateTime();
    RecoverSpoolCounter();
}
