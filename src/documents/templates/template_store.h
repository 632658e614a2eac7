#pragma once
// The template lists of the program: the loaded templates of the current template language and the
// defaults shipped with the program, both sorted by key. Loading reads the language's file,
// migrates what older files lack and saves a migrated file back; the defaults are never written.
#include <optional>
#include <span>
#include <vector>

#include "documents/templates/doc_template.h"
#include "foundation/trees/xml_node.h"

class TemplateList {
  public:
    // The template with exactly this key, or null (binary search).
    const DocTemplate* Find(int key) const;
    DocTemplate* Find(int key);
    // The template of key, else of index 0 of its type, or null.
    const DocTemplate* FindOrFirstOfType(int key) const;
    // Appends; call Sort before the next Find.
    void Add(DocTemplate doc_template) { items_.push_back(std::move(doc_template)); }
    bool Remove(int key);
    void Sort();
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    std::vector<DocTemplate>& Items() { return items_; }
    const std::vector<DocTemplate>& Items() const { return items_; }
    // A tree with one full "doc" per template, in key order.
    XmlNode ToTree() const;

  private:
    std::vector<DocTemplate> items_;
};

enum class TemplateListRole { Loaded, Defaults };

// The program-wide lists and the current template language.
TemplateList& LoadedTemplates();
TemplateList& DefaultTemplates();
const String& CurrentTemplateLanguage();

// The files of a language ("en-GB"): "config\orvtsc00_%s.799" and "config\deforvtsc00_%s.799",
// else the files without language.
String TemplateFilePath(const String& language);
String DefaultTemplateFilePath(const String& language);

// Reads the file into list. A file that is not a template tree is, for the loaded list, read as a
// legacy file: when that finds a template the list takes them and the file is rewritten as XML;
// otherwise the list and the file are left as they are. A file that parses becomes the list after
// migration, and a migrated loaded list is saved back.
void LoadTemplateFile(TemplateList& list, const String& path, TemplateListRole role, const String& language);
// The same for a tree already read (a template set received from another terminal); save_path is
// where a migrated loaded list is written.
void LoadTemplateTree(TemplateList& list, const XmlNode& tree, TemplateListRole role, const String& language,
                      const String& save_path);
// The templates of a legacy file, in their fixed key order; nullopt when it cannot be opened.
std::optional<std::vector<DocTemplate>> ReadLegacyTemplates(const String& path);
// Writes the list as a template tree; false when the file cannot be written.
[[nodiscard]] bool SaveTemplateFile(const TemplateList& list, const String& path);

// Loads the templates of the language of the general parameter "MAINLG" (default "en-GB").
void LoadTemplates();
// Loads the defaults of the current template language.
void LoadDefaultTemplates();

// Copies of the template for key (else of index 0 of its type); 1 when none or not positive.
int TemplateCopies(int key);
// Whether the loaded template for key (else index 0 of its type) holds "\" + code in its header or
// footer; false when there is none.
bool TemplateSectionHasCode(const char* code, int key, bool footer_section);

// Saves the loaded list when language is the current one, else switches to it and loads both lists
// again; then hands the templates to every terminal.
void ApplyTemplates(const String& language);
// The handler of NEW_DOC_TEMPLATES: payload is the whole message, code byte first.
void HandleNewDocTemplates(std::span<const uint8_t> payload);

// Start-up: the fields certified sites print on requests, both lists, the handler of
// NEW_DOC_TEMPLATES, on the master terminal the invalid-layouts warning, then the printer logos,
// the print clock and the spool counter.
void StartPrintDocuments();
