#pragma once
// The parameters of a report definition: each child of "parameters" declares one, with its "type",
// the parameter "var" that receives its value, its caption "name", the query "options" whose result
// lists the choices (field 0 the code, field 1 the caption) or static "values", and its place in the
// dialog ("dimension"). A saved configuration stores one value per declaration under its "var" name.
#include <memory>
#include <optional>
#include <vector>

#include "data/tables/table.h"
#include "documents/reports/report_engine.h"
#include "foundation/trees/xml_node.h"

enum class ParameterType : int { List = 0, Checklist = 1, Checkbox = 2, TimeOfDay = 3 };

// nullopt after queuing "Invalid parameter type '%s'" for an unknown type.
std::optional<ParameterType> ParameterTypeOf(const XmlNode& declaration);

struct ParameterDimension {
    int left = 0, top = 0, width = 0, height = 0;
};
ParameterDimension ParameterDimensionOf(const XmlNode& declaration);

// One option table per declaration, in order; a declaration without "options" has none (nullopt),
// so that positions stay aligned.
std::vector<std::optional<Table>> LoadParameterOptions(const XmlNode& parameters);

// The stored value of a declaration: the data's child named by its "var".
const XmlNode* StoredParameterValue(const XmlNode* data, const XmlNode& declaration);

// Puts the configuration's values into the context: checklists as tables of the marked options,
// times as seconds, lists and check boxes as their code or their static value's text. Fails (shown)
// when the definition has no "parameters".
ReportResult BindReportParameters(const ReportDefinition& definition, const XmlNode* data,
                                  ReportContext& context);
