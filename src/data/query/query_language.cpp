/*
 * Evaluates the text query language, in which every operation takes tables and yields a table. A
 * recursive-descent evaluator reads tokens and computes results as it goes, with no syntax tree:
 * Expression recognises a keyword, a named result or a table, and the method for the keyword reads
 * its own arguments, calling Expression again for nested ones. Errors go to the message queue and
 * yield an empty table, so ExecuteQuery tells failure by comparing error counts. The stored
 * queries and the two hooks are shared by the whole program, while named results last for one
 * evaluation.
 */
#include "data/query/query_language.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "data/rpn/rpn_program.h"
#include "foundation/format/numbers.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/ini_file.h"
#include "foundation/text/name_table.h"
#include "foundation/translation/translate.h"
#include "foundation/trees/xml_node.h"

namespace {

// These numbers are what the keyword table below gives for a word, so the two must change
// together.
enum class Keyword : int {
    InnerJoin = 0,
    LeftJoin = 1,
    Filter = 2,
    Union = 3,
    Select = 4,
    Sort = 5,
    First = 6,
    Group = 7,
    Unite = 8,
    AddRecord = 9,
    Field = 10,
    AddRpnField = 11,
    NameFields = 12,
    Cast = 13,
    Query = 14,
    GetDay = 15,
    Debug = 16,
};

constexpr NameRow kKeywords[] = {
    {0, "INNERJOIN"},   {1, "LEFTJOIN"}, {2, "FILTER"}, {3, "UNION"},     {4, "SELECT"}, {5, "SORT"},
    {6, "FIRST"},       {7, "GROUP"},    {8, "UNITE"},  {9, "ADDRECORD"}, {10, "FIELD"}, {11, "ADDRPNFIELD"},
    {12, "NAMEFIELDS"}, {13, "CAST"},    {14, "QUERY"}, {15, "GETDAY"},   {16, "DEBUG"}, {-1, nullptr},
};

// FILTER's operators: the comparison codes of Table::Filter, and IN and NOT.
constexpr int kFilterIn = -2;
constexpr int kFilterNot = -3;
// The closing row carries this value and Filter tests for it, so it must differ from every
// operator code, including the negative ones for IN and NOT.
constexpr int kNoFilterOperation = -100;
constexpr NameRow kFilterOperations[] = {
    {0, "<"},
    {1, "="},
    {2, "<="},
    {3, ">"},
    {4, "<>"},
    {5, ">="},
    {kFilterIn, "IN"},
    {kFilterNot, "NOT"},
    {kNoFilterOperation, nullptr},
};

constexpr int kMaxJoinPairs = 128;
constexpr int kMaxSortFields = 16;
constexpr int kMaxUniteTables = 256;
constexpr int kMaxFieldToken = 63;
// Checked after each item of a program. A constant takes five words and an operation or a field
// one, so 24 constants and two operations just fit (122), while 25 constants (125) do not.
constexpr int kMaxProgramWords = 122;
// Deeper nesting than this stops the query, so that a hostile text cannot exhaust the stack.
constexpr int kMaxNesting = 200;
const char* const kDataPrefix = "files.data.";

// Held inside a function so that it is built at first use, whatever the order in which the
// program's globals are set up. It is empty while no tree has been set.
std::optional<XmlNode>& StoredQueryTree() {
    static std::optional<XmlNode> tree;
    return tree;
}

DayTableSource day_table_source;
QueryDebugView query_debug_view;

// The query lists of the queries running now, innermost last: LOCATE's table numbers are indexes
// into the innermost one.
std::vector<const PtrArray<Table>*>& RunningQueryLists() {
    static std::vector<const PtrArray<Table>*> lists;
    return lists;
}

// Makes a query list the innermost one for as long as the object lives. A query started while
// another runs therefore uses its own list, and the outer list is back in force when it ends, on
// every way out.
class RunningQuery {
  public:
    explicit RunningQuery(const PtrArray<Table>* queries) {
        // The lookup is installed once, by the first query, and finds the current list at each
        // call, so it need not be changed from query to query.
        static const bool installed = [] {
            SetLocateTableLookup([](int reference) -> const Table* {
                const auto& lists = RunningQueryLists();
                return lists.empty() || !lists.back() ? nullptr : lists.back()->Get(reference);
            });
            return true;
        }();
        (void)installed;
        RunningQueryLists().push_back(queries);
    }
    ~RunningQuery() { RunningQueryLists().pop_back(); }
    // A copy would remove a second entry from the stack when destroyed, and with it the list of an
    // outer query.
    RunningQuery(const RunningQuery&) = delete;
    RunningQuery& operator=(const RunningQuery&) = delete;
};

String Cut(const String& text, int length) { return text.Length() > length ? text.Mid(0, length) : text; }

// One query being evaluated: the reader and the named results.
class QueryEvaluator {
  public:
    QueryEvaluator(std::string_view text, const QueryInputs& inputs)
        : reader_(text, inputs.parameters, StoredQueries(), inputs.translator), queries_(inputs.queries) {
        // Current must hold a token before Expression is called, so the first one is read here.
        reader_.Next();
    }

    Table Expression();

  private:
    const QueryToken& Current() const { return reader_.Current(); }
    void Next() { reader_.Next(); }
    // The current token as a word of at most length bytes, then the next token.
    String TakeWord(int length = QueryToken::kMaxLength) {
        String word = Cut(Current().text, length);
        Next();
        return word;
    }
    bool Expect(char c);
    void Syntax(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Meaning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Report(ErrorType type, const char* format, va_list args);
    double NumericParameter();

    Table Keyword(int keyword, size_t start);
    Table Join(bool keep_unmatched);
    Table Filter();
    Table Union();
    Table Select();
    Table Sort();
    Table First();
    Table FieldList(bool group);
    Table Unite();
    Table AddRecord();
    Table Field();
    Table AddRpnField();
    Table Cast();
    Table Query();
    Table GetDay();
    Table Debug(size_t start);

    QueryReader reader_;
    const PtrArray<Table>* queries_;
    std::map<String, Table> named_;  // by upper-cased name
    int depth_ = 0;
    bool stopped_ = false;
};

void QueryEvaluator::Report(ErrorType type, const char* format, va_list args) {
    // Once the query has been stopped, the enclosing calls still unwind through their own checks;
    // their follow-on errors are dropped and only the nesting message remains.
    if (stopped_) return;
    // The format itself is the key for the translation, so the arguments are filled in only after
    // translating.
    String message = String::FormatV(Translate(format), args);
    QueueError(type, message.CStr());
}

void QueryEvaluator::Syntax(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(ErrorType::Syntax, format, args);
    va_end(args);
}

void QueryEvaluator::Meaning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(ErrorType::Database, format, args);
    va_end(args);
}

// Steps over the token when it is the wanted character. Otherwise it queues an error and leaves
// the token unread, and the callers give up with an empty table.
bool QueryEvaluator::Expect(char c) {
    if (Current().Is(std::string_view(&c, 1))) {
        Next();
        return true;
    }
    Syntax("Expected '%c'", c);
    return false;
}

// Reads one expression and returns its table. An assignment does not end the loop: its value is
// stored and the next expression is read, so a text that sets R to FIRST(X,5) and goes on with
// SORT(R,N,ASC) returns the five records sorted. Names are not scoped, so one set inside a nested
// argument can be used by everything read after it.
Table QueryEvaluator::Expression() {
    if (++depth_ > kMaxNesting && !stopped_) {
        // Reported before stopped_ is set, because Report is silent from then on.
        Syntax("Query nested more than %d deep", kMaxNesting);
        stopped_ = true;
        reader_.Stop();
    }
    // Lowers the depth again on each of the many returns below.
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{depth_};

    for (;;) {
        if (Current().IsEnd()) {
            Syntax("Empty query string");
            return Table();
        }
        // The position and the quoting belong to the current token and must be taken before the
        // reader moves on. Debug needs the position to show the text from its keyword.
        const size_t start = reader_.TokenStart();
        const bool quoted = Current().quoted;
        // Quoting a word keeps it from being read as a keyword or as the target of an assignment,
        // so a table whose name is also a keyword can still be reached.
        if (!quoted) {
            static const StringHashTable keywords(kKeywords);
            int keyword = keywords.Lookup(Current().text.CStr());
            if (keyword >= 0) {
                Next();
                if (!Expect('(')) return Table();
                return Keyword(keyword, start);
            }
        }
        String word = TakeWord();
        if (!quoted && Current().Is("=")) {
            Next();
            // The value is computed before the name is stored, so an assignment may use the former
            // value of its own name.
            Table value = Expression();
            named_[word.ToUpper()] = std::move(value);
            continue;
        }
        // Named results are searched before the registered tables, so a name hides a table that is
        // called the same.
        if (auto named = named_.find(word.ToUpper()); named != named_.end()) return named->second;
        if (const Table* table = Table::Lookup(word.View())) return *table;
        Syntax("\"%s\" is not a valid table!", word.CStr());
        return Table();
    }
}

// Reads a number in one of several forms, tried in order: a date, a hexadecimal or decimal number,
// a bare T or F, and at last a whole expression, of which the first field of the first record
// counts. A date comes first because it begins with digits and would otherwise be read as its
// leading number alone.
double QueryEvaluator::NumericParameter() {
    const String text = Current().text;
    if (std::optional<DayNumber> day = ParseDateSlashed(text.View())) {
        Next();
        return *day;
    }
    // A hexadecimal integer after "0x", else a decimal number read from the start of the token.
    const char* start = text.CStr();
    const bool hexadecimal = text.Length() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char lead = hexadecimal ? text[2] : text[0];
    // Testing the first character keeps words such as inf or nan, which strtod would accept,
    // available as table names. It also keeps strtoull from taking a sign after 0x.
    const bool number = hexadecimal ? std::isxdigit(static_cast<unsigned char>(lead)) != 0
                                    : std::isdigit(static_cast<unsigned char>(lead)) || lead == '-' ||
                                          lead == '+' || lead == '.';
    if (number) {
        char* end = nullptr;
        double value =
            hexadecimal ? static_cast<double>(std::strtoull(start + 2, &end, 16)) : std::strtod(start, &end);
        // A number too large for a double, such as 1e999, comes out infinite and is not taken as a
        // number; it goes on to be tried as an expression.
        if (end != (hexadecimal ? start + 2 : start) && std::isfinite(value)) {
            Next();
            return value;
        }
    }
    // Tried before named results, so a bare T counts as 1 here even when a result has that name.
    // In quotes it goes to Expression and reaches the named result.
    if (text.Length() == 1 && !Current().quoted) {
        char c = text[0];
        if (c == 'T' || c == 't' || c == 'F' || c == 'f') {
            Next();
            return c == 'T' || c == 't' ? 1 : 0;
        }
    }
    Table table = Expression();
    if (table.IsEmpty() || table.FieldCount() == 0) {
        Syntax("Expected numerical parameter");
        return 0;
    }
    return table.GetDouble(table.RecordAt(0), 0);
}

// Called with the keyword and its opening parenthesis already read; the method chosen reads its
// arguments and the closing parenthesis.
Table QueryEvaluator::Keyword(int keyword, size_t start) {
    // The member function of the same name hides the enum in this class, hence the word enum in
    // the cast.
    switch (static_cast<enum Keyword>(keyword)) {
        case Keyword::InnerJoin:
            return Join(false);
        case Keyword::LeftJoin:
            return Join(true);
        case Keyword::Filter:
            return Filter();
        case Keyword::Union:
            return Union();
        case Keyword::Select:
            return Select();
        case Keyword::Sort:
            return Sort();
        case Keyword::First:
            return First();
        case Keyword::Group:
            return FieldList(true);
        case Keyword::NameFields:
            return FieldList(false);
        case Keyword::Unite:
            return Unite();
        case Keyword::AddRecord:
            return AddRecord();
        case Keyword::Field:
            return Field();
        case Keyword::AddRpnField:
            return AddRpnField();
        case Keyword::Cast:
            return Cast();
        case Keyword::Query:
            return Query();
        case Keyword::GetDay:
            return GetDay();
        case Keyword::Debug:
            return Debug(start);
    }
    return Table();
}

// Reads the two tables, then pairs of field names, left before right, up to the closing
// parenthesis.
Table QueryEvaluator::Join(bool keep_unmatched) {
    Table left = Expression();
    // A left side with neither fields nor records ends the join at once, before its other
    // arguments are read.
    if (left.IsEmpty() && left.FieldCount() == 0) return Table();
    if (!Expect(',')) return Table();
    Table right = Expression();
    std::vector<String> left_names, right_names;
    // At the limit the loop ends with the comma unread, so a 129th pair is reported by the check
    // for the closing parenthesis.
    while (Current().Is(",") && static_cast<int>(left_names.size()) < kMaxJoinPairs) {
        Next();
        left_names.push_back(TakeWord(FieldDef::kMaxNameLength));
        if (!Expect(',')) return Table();
        right_names.push_back(TakeWord(FieldDef::kMaxNameLength));
    }
    if (!Expect(')')) return Table();
    // The views point into the strings of the two name lists, so they are made only when those
    // lists have stopped growing.
    std::vector<std::string_view> left_fields(left_names.begin(), left_names.end());
    std::vector<std::string_view> right_fields(right_names.begin(), right_names.end());
    return left.MultiJoin(keep_unmatched, right, left_fields, right_fields);
}

// Reads the table, a field, an operator and a value. IN and NOT IN take another table and one of
// its fields instead of the value.
Table QueryEvaluator::Filter() {
    Table table = Expression();
    if (!Expect(',')) return Table();
    String field = TakeWord(FieldDef::kMaxNameLength);
    if (!Expect(',')) return Table();
    static const StringHashTable operations(kFilterOperations);
    // An operator in quotes is refused, even when its text is a valid one.
    int operation = Current().quoted ? kNoFilterOperation : operations.Lookup(Current().text.CStr());
    if (operation == kNoFilterOperation) {
        Meaning("FILTER: Invalid operation");
        return Table();
    }
    Next();
    if (operation == kFilterNot) {
        if (!Current().Is("IN")) {
            Syntax("Expected '%s'", "IN");
            return Table();
        }
        Next();
    }
    if (!Expect(',')) return Table();
    if (operation == kFilterIn || operation == kFilterNot) {
        Table other = Expression();
        if (!Expect(',')) return Table();
        String other_field = TakeWord(FieldDef::kMaxNameLength);
        if (!Expect(')')) return Table();
        return operation == kFilterIn ? table.FilterIn(field.View(), other, other_field.View())
                                      : table.FilterNotIn(field.View(), other, other_field.View());
    }
    String value;
    FilterOperand kind = FilterOperand::Constant;
    std::optional<int> index = table.FindField(field.View());
    const FieldDef* definition = index ? table.FieldAt(*index) : nullptr;
    // The type of the field decides how the value is read. For a numeric field it may be a date, a
    // hexadecimal number or a nested query, and it is passed on as decimal text: 0x1F becomes 31.
    // Fifteen digits hold every 32-bit integer exactly. An unknown field takes the text branch.
    if (definition &&
        (definition->memory_type == MemoryType::Integer || definition->memory_type == MemoryType::Double)) {
        value = String::Format("%.15g", NumericParameter());
    } else {
        // Only a bare word written in the query itself may name a field to compare with.
        if (!Current().quoted && !Current().from_parameter) kind = FilterOperand::FieldOrConstant;
        value = TakeWord();
    }
    if (!Expect(')')) return Table();
    table.FilterInPlace(field.View(), operation, value.View(), kind);
    return table;
}

Table QueryEvaluator::Union() {
    Table first = Expression();
    if (!Expect(',')) return Table();
    Table second = Expression();
    if (!Expect(')')) return Table();
    return first.Union(second);
}

Table QueryEvaluator::Select() {
    Table table = Expression();
    std::vector<int> fields;
    while (Current().Is(",")) {
        Next();
        String name = TakeWord(FieldDef::kMaxNameLength);
        std::optional<int> index = table.Definition().FieldIndexOrReport("SELECT", name.View());
        // The lookup has reported the missing field itself, so no second message is queued.
        if (!index) return Table();
        fields.push_back(*index);
    }
    if (!Expect(')')) return Table();
    if (fields.empty()) {
        Meaning("SELECT: Empty projection");
        return Table();
    }
    return table.SelectIndexes(fields);
}

Table QueryEvaluator::Sort() {
    Table table = Expression();
    std::vector<std::pair<String, bool>> keys;  // field, ascending
    while (Current().Is(",")) {
        // Tested before the comma is read, so sixteen keys are accepted and a seventeenth is
        // refused.
        if (static_cast<int>(keys.size()) == kMaxSortFields) {
            Meaning("SORT: too many fields");
            return Table();
        }
        Next();
        String field = TakeWord(FieldDef::kMaxNameLength);
        if (!Expect(',')) return Table();
        const String order = Current().text;
        // Only the first letters are compared, in either case, so ascending and Descending are
        // accepted as well.
        bool ascending = order.Mid(0, 3).EqualsNoCase("ASC");
        if (!ascending && !order.Mid(0, 4).EqualsNoCase("DESC")) {
            Meaning("SORT: Expected 'ASC' or 'DESC'");
            return Table();
        }
        Next();
        keys.emplace_back(field, ascending);
    }
    if (!Expect(')')) return Table();
    // Each sort keeps the order of equal records, so sorting on the last key first leaves the
    // first key the main one.
    if (!table.IsEmpty())
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            table = table.Sort(key->first.View(), key->second);
    return table;
}

Table QueryEvaluator::First() {
    Table table = Expression();
    if (!Expect(',')) return Table();
    double count = NumericParameter();
    if (!Expect(')')) return Table();
    // Written as a negation so that a NaN is refused too, and tested before the cast, which is
    // undefined for values that an int cannot hold. The fraction is dropped: 2.9 asks for two
    // records, while 0.7 becomes 0 and is refused. Negative counts go on to FirstN.
    if (!(std::fabs(count) < 2e9) || static_cast<int>(count) == 0) {
        Meaning("FIRST: Invalid record count");
        return Table();
    }
    return table.FirstN(static_cast<int>(count));
}

// Shared by GROUP and NAMEFIELDS, which both want exactly one word for each field of the table, in
// field order. For a table of three fields the words a, b and c are joined to a,b,c; with a word
// too few or too many, an Expect fails.
Table QueryEvaluator::FieldList(bool group) {
    Table table = Expression();
    String list;
    for (int i = 0; i < table.FieldCount(); ++i) {
        if (!Expect(',')) return Table();
        if (i > 0) list += ",";
        list += TakeWord();
    }
    if (!Expect(')')) return Table();
    return group ? table.Group(list.View()) : NameFields(table, list.View());
}

Table QueryEvaluator::Unite() {
    // UNITE without arguments is allowed and gives an empty table.
    if (Current().Is(")")) {
        Next();
        return Table();
    }
    Table first = Expression();
    std::vector<Table> others;
    while (Current().Is(",")) {
        // The first table is counted as well, so at most 255 others may follow it.
        if (static_cast<int>(others.size()) + 1 == kMaxUniteTables) {
            Meaning("UNITE: Too many tables");
            return Table();
        }
        Next();
        others.push_back(Expression());
    }
    if (!Expect(')')) return Table();
    // The pointers are taken after the last table has been added, since a growing vector moves its
    // elements and would leave earlier pointers dangling.
    std::vector<const Table*> pointers;
    for (const Table& other : others) pointers.push_back(&other);
    return first.Unite(pointers);
}

// Copies the table into one with its own definition and then appends the records written in the
// query. Each record needs one value for every field: for a table of two fields,
// ADDRECORD(X,1,a,2,b) adds the records (1,a) and (2,b).
Table QueryEvaluator::AddRecord() {
    Table source = Expression();
    std::vector<FieldDef> fields(source.Definition().Fields().begin(), source.Definition().Fields().end());
    for (FieldDef& field : fields) {
        // A calculated field has no place for a written value, so it becomes a stored number of
        // width 16 with two decimals. The memory type follows from the new type, and the layout
        // from all the fields, so the steps must stay in this order.
        if (field.type != FieldType::Calculated) continue;
        field.type = FieldType::Number;
        field.size = 16;
        field.decimal = 2;
        field.program.reset();
        field.DeriveMemoryType();
    }
    TableDef::LayOutDerived(fields);
    Table result(std::make_shared<const TableDef>(TableDef(source.Name().View(), std::move(fields))));
    static_cast<void>(ApplyRecords(source, UpdateMode::InsertUpdate, result, false));

    // Without fields the loop below would read nothing for a record and stay at the same comma for
    // ever, so this case must leave first.
    if (result.FieldCount() == 0) {
        if (!Expect(')')) return Table();
        return result;
    }
    while (Current().Is(",")) {
        std::vector<uint8_t> record(static_cast<size_t>(result.RecordSize()), 0);
        for (int i = 0; i < result.FieldCount(); ++i) {
            if (!Expect(',')) return Table();
            if (result.FieldAt(i)->memory_type == MemoryType::Text)
                result.SetText(record.data(), i, TakeWord().View());
            else
                result.SetFieldAs(record.data(), i, FieldValue(NumericParameter()));
        }
        if (!Current().Is(")") && !Current().Is(",")) {
            Syntax("Expected ')' or ','");
            return Table();
        }
        static_cast<void>(result.Insert(record.data()));
    }
    if (!Expect(')')) return Table();
    return result;
}

// Makes an empty, unnamed table with a single field out of five words: name, type letter, key
// flag, width and decimals. FIELD(CODE,C,T,6,0) gives a key field of type C that is 6 wide.
Table QueryEvaluator::Field() {
    String parts[5];
    for (int i = 0; i < 5; ++i) {
        if (i > 0 && !Expect(',')) return Table();
        parts[i] = TakeWord(kMaxFieldToken);
    }
    if (!Expect(')')) return Table();
    char type = parts[1].IsEmpty() ? '\0' : static_cast<char>(std::toupper(parts[1].Byte(0)));
    // The zero character needs its own test, because strchr finds it at the end of the list of
    // letters.
    if (!std::strchr("CDNMEL", type) || type == '\0') {
        Meaning("FIELD: Invalid field type");
        return Table();
    }
    long width = parts[3].ToInt();
    long decimals = parts[4].ToInt();
    // A width that the record layout cannot hold is refused like a zero one.
    if (width <= 0 || width > 4096 || decimals < 0 || decimals > 15) {
        Meaning("FIELD: Invalid field size");
        return Table();
    }
    FieldDef field;
    field.SetName(parts[0].View());
    field.type = static_cast<FieldType>(type);
    field.primary_key = parts[2].ToInt() != 0 || parts[2].EqualsNoCase("T");
    field.size = static_cast<int16_t>(width);
    field.decimal = static_cast<int16_t>(decimals);
    field.DeriveMemoryType();
    std::vector<FieldDef> fields{field};
    TableDef::LayOutDerived(fields);
    return Table(std::make_shared<const TableDef>(TableDef("", std::move(fields))));
}

// Translates the items after the field name into a program of 16-bit words, which the table then
// computes as a new field. A bare word is tried as an operation, then as a field of the table, and
// last as a number, so an operation hides a field of the same name.
Table QueryEvaluator::AddRpnField() {
    Table table = Expression();
    if (!Expect(',')) return Table();
    String name = TakeWord(FieldDef::kMaxNameLength);
    std::vector<uint16_t> words;
    // A constant is a marker word followed by the eight bytes of the double, copied unchanged into
    // four words.
    auto constant = [&](double value) {
        uint16_t parts[4];
        std::memcpy(parts, &value, sizeof value);
        words.push_back(RpnProgram::kConstant);
        words.insert(words.end(), parts, parts + 4);
    };
    while (Current().Is(",")) {
        Next();
        // A copy, because Next replaces the current token while the name and the position in it
        // are still needed.
        const QueryToken item = Current();
        if (!item.quoted) {
            if (std::optional<RpnOperation> operation = FindOperation(item.text.View())) {
                words.push_back(static_cast<uint16_t>(*operation));
                Next();
            } else {
                // A colon gives the place in a text field where the number starts: NAME:4 reads
                // from offset 4 within NAME. Without a colon the position is 0, and for fields
                // that are not text it has no effect.
                int colon = item.text.Find(":");
                String field_name = colon >= 0 ? item.text.Mid(0, colon) : item.text;
                std::optional<int> index = table.FindField(field_name.View());
                if (index) {
                    Next();
                    const FieldDef& field = *table.FieldAt(*index);
                    long position = colon >= 0 ? item.text.Mid(colon + 1, item.text.Length()).ToInt() : 0;
                    // A field is encoded as a base code plus its offset in the record, all in one
                    // word. A calculated field has no stored bytes to point at, and too large an
                    // offset would run past the range kept for its base code.
                    if (field.memory_type == MemoryType::Calculated ||
                        field.offset > RpnProgram::kMaxOffset) {
                        Meaning("RPNFIELD: Invalid field type");
                        return Table();
                    }
                    if (field.memory_type == MemoryType::Double) {
                        words.push_back(static_cast<uint16_t>(RpnProgram::kDoubleAt + field.offset));
                    } else if (field.memory_type == MemoryType::Text) {
                        // A position outside the text reads as 0, never as the next field.
                        if (position < 0 || position > field.size ||
                            field.offset + position > RpnProgram::kMaxOffset)
                            constant(0);
                        else
                            words.push_back(
                                static_cast<uint16_t>(RpnProgram::kTextNumberAt + field.offset + position));
                    } else {
                        words.push_back(static_cast<uint16_t>(RpnProgram::kIntegerAt + field.offset));
                    }
                } else {
                    constant(NumericParameter());
                }
            }
        } else {
            constant(NumericParameter());
        }
        if (static_cast<int>(words.size()) > kMaxProgramWords) {
            Meaning("RPNFIELD: Expression too big");
            return Table();
        }
    }
    if (!Expect(')')) return Table();
    return table.AddProgramField(name.View(), words);
}

Table QueryEvaluator::Cast() {
    Table table = Expression();
    if (!Expect(',')) return Table();
    Table model = Expression();
    if (!Expect(')')) return Table();
    return table.Cast(model);
}

// Gives a table of the caller's list by its number, counted from 0. The number is read straight
// from the token, so a nested expression is not accepted here.
Table QueryEvaluator::Query() {
    long index = Current().text.ToInt();
    Next();
    if (!Expect(')')) return Table();
    if (!queries_ || index < 0 || index >= queries_->Count() || !queries_->Get(static_cast<int>(index))) {
        Meaning("QUERY: Invalid query number");
        return Table();
    }
    return *queries_->Get(static_cast<int>(index));
}

Table QueryEvaluator::GetDay() {
    String name = TakeWord();
    // The prefix may be left out in the query.
    if (!name.StartsWith(kDataPrefix)) name = kDataPrefix + name;
    if (!Expect(',')) return Table();
    double day = NumericParameter();
    if (!Expect(')')) return Table();
    // A NaN or a huge day skips the source, since casting it would be undefined.
    if (day_table_source && std::fabs(day) < 2e9)
        if (std::optional<Table> table = day_table_source(name, static_cast<DayNumber>(day))) return *table;
    // When the source has no table for that day, an empty one with the live table's fields is
    // returned, so that the operations around it still find their field names.
    if (const Table* live = Table::Lookup(name.View())) return Table(live->SharedDefinition());
    return Table();
}

// Hands the source text and the result to the view, if one is set, and returns the table
// unchanged, so DEBUG can be put around any part of a query.
Table QueryEvaluator::Debug(size_t start) {
    Table table = Expression();
    if (!Expect(')')) return Table();
    if (query_debug_view) query_debug_view(reader_.OuterText(start), table);
    return table;
}

}  // namespace

QueryResult ExecuteQuery(std::string_view text, const QueryInputs& inputs) {
    // Taken before the evaluator is built, because that already reads the first token. An error
    // queued by a table operation during the run counts as a failure too, and the table is
    // returned in either case.
    const uint64_t errors_before = QueuedErrorCount();
    RunningQuery running(inputs.queries);
    QueryEvaluator evaluator(text, inputs);
    QueryResult result{evaluator.Expression()};
    result.failed = QueuedErrorCount() != errors_before;
    return result;
}

// Takes the first field of the first record, in both integer and real form; a real value is
// rounded for the integer. No records, no fields or a text field give nothing, and the callers
// below then use their fallback.
std::optional<QueryScalarValue> QueryScalar(std::string_view text, const QueryInputs& inputs) {
    QueryResult result = ExecuteQuery(text, inputs);
    const Table& table = result.table;
    if (table.IsEmpty() || table.FieldCount() == 0) return std::nullopt;
    const uint8_t* record = table.RecordAt(0);
    switch (table.FieldAt(0)->memory_type) {
        case MemoryType::Integer: {
            int value = table.GetInt(record, 0);
            return QueryScalarValue{value, static_cast<double>(value)};
        }
        case MemoryType::Double:
        case MemoryType::Calculated: {
            double value = table.GetDouble(record, 0);
            return QueryScalarValue{RoundToInt(value), value};
        }
        case MemoryType::Text:
            break;
    }
    return std::nullopt;
}

int QueryInt(std::string_view text, int fallback, const QueryInputs& inputs) {
    std::optional<QueryScalarValue> value = QueryScalar(text, inputs);
    return value ? value->integer : fallback;
}

double QueryDouble(std::string_view text, double fallback, const QueryInputs& inputs) {
    std::optional<QueryScalarValue> value = QueryScalar(text, inputs);
    return value ? value->real : fallback;
}

void LoadStoredQueries() {
    XmlReadOptions options;
    options.report_errors = true;
    // The outcome of the load replaces the tree held before, even when it is empty.
    SetStoredQueries(XmlNode::LoadFile(kStoredQueriesFile, options));
}

// Nodes reached through an earlier StoredQueries pointer must not be used after this call, because
// the tree is replaced in place.
void SetStoredQueries(std::optional<XmlNode> tree) { StoredQueryTree() = std::move(tree); }

const XmlNode* StoredQueries() { return StoredQueryTree() ? &*StoredQueryTree() : nullptr; }

// An empty function switches the hook off again, since both are tested before they are called.
void SetDayTableSource(DayTableSource source) { day_table_source = std::move(source); }
void SetQueryDebugView(QueryDebugView view) { query_debug_view = std::move(view); }
