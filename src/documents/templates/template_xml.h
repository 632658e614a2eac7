#pragma once
// The XML form of templates: a root holding one "doc" element per template, with the children
// doc_type, doc_index, header (one "l" per line), footer, ncopies, revision and signature.
#include "documents/templates/doc_template.h"
#include "foundation/trees/xml_node.h"

inline constexpr const char* kTemplateRootName = "doc_templates";

enum class TemplateDocParts {
    Full,    // all seven children
    Signed,  // type, index, lines and ncopies 1: the form that is signed and handed on unsigned
};

// Appends one "doc" element for the template to root.
void AppendTemplateDoc(XmlNode& root, const DocTemplate& doc_template, TemplateDocParts parts);
// The template of a "doc" element; a missing ncopies reads as 1, revision as 0, signature as "".
DocTemplate ReadTemplateDoc(const XmlNode& doc);
