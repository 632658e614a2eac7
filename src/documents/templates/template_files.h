#pragma once
// Single-template files: the signed text of one template followed by "\r\n##HASH##:" and its stored
// signature, kept in "files\documents\" so that installers can pass signed templates around.
#include <optional>

#include "documents/templates/doc_template.h"
#include "foundation/text/string.h"

inline constexpr const char* kTemplateFolder = "files\\documents";

// "template_%s.000" with the template's name, blanks replaced by "_" ("template_Invoice_2.000").
String DefaultTemplateFileName(int key);
// Writes the export file under files\documents\; false when it cannot be created.
[[nodiscard]] bool WriteTemplateExport(const DocTemplate& doc_template, const String& file_name);
// The template of an export file (revision and copies as written, the signature after the marker,
// empty without one); nullopt when the file cannot be read or holds no template.
std::optional<DocTemplate> ReadTemplateFile(const String& path);
