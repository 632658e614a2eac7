#pragma once
// Printing the header and footer of a document from its template: the template is chosen with its
// fall-backs, each line's tags are expanded and the line is scanned for field, control, logo,
// block, QR, condition and rewrite codes, and the result is added to the print job.
//
// Values that come from outside the template (FIELD and FLAG tags: client names, record fields)
// are printed as they stand: they are never scanned for codes nor expanded again, so a client name
// cannot open a drawer or make a tag expand forever. Texts the site stores for templates (USER and
// SAFT tags) are part of the template and may hold codes and, to kMaxTextTagDepth, tags.
#include <optional>
#include <string_view>
#include <vector>

#include "documents/jobs/print_job.h"
#include "documents/templates/doc_template.h"
#include "documents/templates/document_context.h"

inline constexpr int kMaxTextTagDepth = 3;
// Room that expanded tags may add to a line; what passes it is cut.
inline constexpr int kTagExpansionRoom = 1024;

// A template line after tag expansion: its bytes, each marked as template text (scanned) or as a
// value printed as it stands.
struct ExpandedLine {
    String text;
    std::vector<bool> literal;  // one flag per byte of text

    void Append(std::string_view bytes, bool is_literal);
};

// Prints the header (or footer) of the template for key (type << 8 | index), with the fall-backs
// of report types and the invalid-layout warning of certified sites.
void AddTemplateSection(PrintJob& job, int key, bool footer, const DocumentContext& context);
// Expands and prints one template line; a line whose tags cannot be expanded prints unexpanded.
void AddTemplateLine(PrintJob& job, const String& line, const DocumentContext& context);
// The line with every tag replaced by its value; nullopt when a tag lacks TYPE or ID or has an
// unknown TYPE.
std::optional<ExpandedLine> ExpandTemplateTags(const String& line, const DocumentContext& context);
// The line scanner over an expanded line.
void PrintTemplateText(PrintJob& job, const ExpandedLine& line, const DocumentContext& context);
// Whether "\{condition,field,operator,value}" holds; construct is the text between "\{" and "}".
bool EvaluateTemplateCondition(std::string_view construct, const DocumentContext& context);
// "Invalid layout" and "This document is not a valid invoice", each centred and emphasised.
void PrintInvalidLayoutWarning(PrintJob& job);

// How many regular expressions the printing has compiled (each distinct pattern once).
int TemplateRegexCompileCount();
