#pragma once
// Single-template files: the signed text of one template followed by "\r\n##HASH##:" and its stored
// signature, kept in "files\documents\" so that installers can pass signed templates around.
#include <optional>

#include "documents/templates/doc_template.h"
#include "foundation/text/string.h"

inline constexpr const char* kTemplateFolder = "files\\documents";

// "template_%s.000" with the template's name, blanks replaced by "_" ("template_Invoice_2.000").
String DefaultTemplateFileName(int key);
// Whether name is a file name without folder parts (no "/", "\" or "..").
bool IsPlainTemplateFileName(const String& name);
// Writes the export file under files\documents\; false when it cannot be created or the name is
// not a plain file name.
[[nodiscard]] bool WriteTemplateExport(const DocTemplate& doc_template, const String& file_name);
// The template of an export file (revision and copies as written, the signature after the marker,
// empty without one); nullopt when the file cannot be read or holds no template.
std::optional<DocTemplate> ReadTemplateFile(const String& path);

class ListBox;
class TemplateList;

// Exports under the default name, or under a name asked for in "Export file" (an empty name
// cancels). False when cancelled or the file cannot be created.
bool ExportTemplate(const DocTemplate& doc_template, bool use_default_name);
// Reads the export file into the template of its key in list (added, and listed in list_box when
// given, when the key is new). On failure shows "Error importing template %s." and returns false.
bool ImportTemplate(TemplateList& list, const String& path, ListBox* list_box);
