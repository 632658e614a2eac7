#pragma once
// The query language: one text of nested table operators over the record database, such as
// "Group(Select(Filter(orvtses,numero,<>,0),codigo),count)", parsed and evaluated call by call into
// one result table. Words of the text may be replaced by the caller's parameters or by stored
// queries, translate("text") gives a translated text, and "name = expression" keeps a named result
// for later use in the same text.
//
// Errors never stop the evaluation: the failing call yields an empty table, a "Syntax Error" or
// "Database" message is queued, and parsing goes on, so that one mistake may bring more messages.
#include <functional>
#include <optional>
#include <string_view>

#include "data/query/query_reader.h"
#include "data/tables/table.h"
#include "foundation/containers/ptr_array.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

class IniFile;
class XmlNode;

// The caller's part of a query: all optional.
struct QueryInputs {
    // Word -> replacement text; a stored query's parameters missing from it are added to it with
    // their defaults.
    IniFile* parameters = nullptr;
    // The tables that QUERY(n) names, by index (not owned).
    const PtrArray<Table>* queries = nullptr;
    // Translation of translate("...") texts; the dictionary's when empty.
    QueryTranslator translator;
};

struct [[nodiscard]] QueryResult {
    Table table;          // empty or partial when an error was queued
    bool failed = false;  // an error was queued while the query ran
};

// Parses and evaluates one table expression of the text.
QueryResult ExecuteQuery(std::string_view text, const QueryInputs& inputs = {});

// The first field of the first record of the result: an integer field gives the integer and the
// same value as double, a double or calculated field the double and the integer rounded from it
// (halves away from zero). nullopt when the result is empty, has no field, or starts with a field
// of another kind.
struct QueryScalarValue {
    int integer;
    double real;
};
std::optional<QueryScalarValue> QueryScalar(std::string_view text, const QueryInputs& inputs = {});
// QueryScalar with the default for every failure.
int QueryInt(std::string_view text, int fallback, const QueryInputs& inputs = {});
double QueryDouble(std::string_view text, double fallback, const QueryInputs& inputs = {});

// The stored queries of "files\data\storedp": one child of the root per query, named after it,
// holding "query" (the text) and "pars" (children with "name" and "default"). Loaded once at
// start-up, after the tables; a file that cannot be read is reported and leaves none.
inline constexpr const char* kStoredQueriesFile = "files\\data\\storedp";
void LoadStoredQueries();
// Replaces the stored queries (null: none).
void SetStoredQueries(std::optional<XmlNode> tree);
const XmlNode* StoredQueries();

// The document tables of a business day, opened by the documents module (with the archive of a
// past day). Answers the day's table of that full name, or nullopt when the day has none; GETDAY
// then gives an empty table shaped as the live table.
using DayTableSource = std::function<std::optional<Table>(const String& name, DayNumber day)>;
void SetDayTableSource(DayTableSource source);

// Shows the query text from DEBUG to its closing parenthesis and the result, until the user closes
// it (the Query Debugger connects it); without it DEBUG only passes its table on.
using QueryDebugView = std::function<void(std::string_view text, const Table& result)>;
void SetQueryDebugView(QueryDebugView view);

// How ApplyRecords writes the source's records into the target.
enum class UpdateMode : int {
    InsertUpdate = 0,  // insert new keys, update the named fields of existing ones
    Replace = 1,       // the target becomes exactly the source's records (by key)
    Delete = 2,        // erase the target's records with the source's keys
};
// "INSERT_UPDATE", "REPLACE" or "DELETE" in any case; nullopt for another name.
std::optional<UpdateMode> UpdateModeByName(std::string_view name);

enum class [[nodiscard]] ApplyResult : uint8_t{
    Applied,
    MissingKeyFields,  // the source lacks a key field of the target ("Database" message queued)
};
// Writes the source's records into the target, matching fields by name (the part after any '.').
// Changed records are marked and erasures journalled, so that a file table's save writes them.
// With protect_passwords on the employee table, a source password of -1 keeps the stored one.
ApplyResult ApplyRecords(const Table& source, UpdateMode mode, Table& target, bool protect_passwords);
