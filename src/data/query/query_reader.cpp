/*
 * Turns a query text into tokens by reading from a stack of sources, with the query itself at the
 * bottom and one source above it for each expansion in progress. Next calls ReadToken, which skips
 * blanks, pops finished expansions and lets the first character choose between an operator, a
 * quoted string and a word. A word is tried as a translation, then as a parameter or stored query.
 * If it is replaced, its text is pushed and ReadToken runs again on that text, so a caller
 * receives the replacement's tokens and not the word.
 */
#include "data/query/query_reader.h"

#include "foundation/core/error_types.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/ini_file.h"
#include "foundation/translation/translate.h"
#include "foundation/trees/xml_node.h"

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) < '!'; }

// Operator tokens; for a shared first character the longer one comes first.
constexpr std::string_view kOperators[] = {",", "(", ")", "<=", ">=", "==", "=", "<>", "<", ">"};

// Looks only at the root's direct children. Case is ignored, and when two names match, the first
// in the tree wins.
const XmlNode* StoredQuery(const XmlNode* tree, const String& name) {
    if (!tree) return nullptr;
    for (const auto& child : tree->Children())
        if (child->IsElement() && child->Name().EqualsNoCase(name)) return child.get();
    return nullptr;
}

}  // namespace

bool IsQueryOperatorChar(char c) {
    return c == '(' || c == ')' || c == ',' || c == '<' || c == '=' || c == '>';
}

QueryReader::QueryReader(std::string_view text, IniFile* parameters, const XmlNode* stored_queries,
                         QueryTranslator translator)
    : parameters_(parameters), stored_queries_(stored_queries), translator_(std::move(translator)) {
    // The outermost text is viewed in place, so the caller's bytes must outlive the reader.
    sources_.push_back(Source{String(), text, 0});
}

void QueryReader::SkipBlanks() {
    Source& source = Top();
    while (source.position < source.view.size() && IsBlank(source.view[source.position])) ++source.position;
}

std::string_view QueryReader::OuterText(size_t from) const {
    std::string_view outer = sources_.front().view;
    size_t to = token_end_;
    return from <= to ? outer.substr(from, to - from) : std::string_view();
}

// Drops all open expansions and moves the outermost text to its end, so a later ReadToken finds
// nothing to pop or read and leaves an empty token.
void QueryReader::Stop() {
    sources_.resize(1);
    sources_.front().position = sources_.front().view.size();
    token_ = QueryToken();
}

void QueryReader::Push(const String& text, bool parameter) {
    // Read before push_back, which changes what Top() answers. The flag is inherited, so a stored
    // query named inside a parameter's text still yields tokens marked from_parameter.
    bool inside_parameter = Top().parameter;
    sources_.push_back(Source{text, std::string_view(), 0, parameter || inside_parameter});
    // The view must point at the String kept in the stack, not at the argument, so it is set only
    // after the push.
    sources_.back().view = sources_.back().text.View();
}

void QueryReader::Next() {
    token_end_ = sources_.front().position;
    ReadToken();
}

void QueryReader::ReadToken() {
    token_ = QueryToken();
    for (;;) {
        SkipBlanks();
        if (!AtEndOfSource()) break;
        if (sources_.size() == 1) return;  // the end of the query: an empty token
        // An expansion has ended, so reading goes on behind the expanded word in the source below.
        // An empty replacement is popped here at once, which makes its word vanish from the query.
        sources_.pop_back();
    }
    // Set only while reading the outermost text. Tokens from an expansion leave it unchanged.
    if (sources_.size() == 1) token_start_ = Top().position;
    token_.from_parameter = Top().parameter;
    char c = Top().view[Top().position];
    if (IsQueryOperatorChar(c)) return ReadOperator();
    if (c == '"') return ReadString();
    ReadWord();
}

void QueryReader::ReadOperator() {
    Source& source = Top();
    std::string_view rest = source.view.substr(source.position);
    // The table covers each character that IsQueryOperatorChar accepts, so an entry matches and
    // the position moves forward.
    for (std::string_view op : kOperators) {
        if (!rest.starts_with(op)) continue;
        source.position += op.size();
        token_.text = String(op);
        if (op == ",") {
            // A trailing comma before a closing parenthesis is dropped.
            size_t look = source.position;
            while (look < source.view.size() && IsBlank(source.view[look])) ++look;
            // In "f(a, )" the comma and the parenthesis are consumed together and come out as one
            // ")". The look-ahead stays within this source, so a comma that ends an expansion is
            // still returned as a comma.
            if (look < source.view.size() && source.view[look] == ')') {
                source.position = look + 1;
                token_.text = ")";
            }
        }
        return;
    }
}

void QueryReader::ReadString() {
    Source& source = Top();
    size_t start = ++source.position;
    size_t end = source.view.find('"', start);
    // Without a closing quote the string runs to the end of this source, never into the one below.
    if (end == std::string_view::npos) end = source.view.size();
    // Only the token is cut to kMaxLength; the position still moves past the whole string, so the
    // cut-off rest is not read as further tokens.
    token_.text = String(source.view.substr(start, std::min<size_t>(end - start, QueryToken::kMaxLength)));
    token_.quoted = true;
    source.position = end < source.view.size() ? end + 1 : end;
}

void QueryReader::ReadWord() {
    Source& source = Top();
    size_t start = source.position;
    while (source.position < source.view.size() && !IsBlank(source.view[source.position]) &&
           !IsQueryOperatorChar(source.view[source.position]))
        ++source.position;
    String word(source.view.substr(start, std::min<size_t>(source.position - start, QueryToken::kMaxLength)));
    // When ReadTranslation answers false it has not moved the position, so the word goes on as an
    // ordinary one and its "(" becomes the next token.
    if (word.Length() >= 9 && word.Mid(0, 9).EqualsNoCase("translate") && ReadTranslation()) return;
    // Expand may grow sources_, which can invalidate the source reference, so it must not be used
    // from here on.
    if (Expand(word)) return ReadToken();
    token_.text = word;
}

bool QueryReader::ReadTranslation() {
    // translate ( "text" ): '(' after blanks, the quote directly after it, ')' after blanks.
    Source& source = Top();
    std::string_view view = source.view;
    size_t at = source.position;
    while (at < view.size() && IsBlank(view[at])) ++at;
    if (at >= view.size() || view[at] != '(') return false;
    if (++at >= view.size() || view[at] != '"') return false;
    size_t start = at + 1;
    size_t end = view.find('"', start);
    // A source text longer than kMaxLength is refused, while a translation that comes out longer
    // is cut below.
    if (end == std::string_view::npos || end - start > QueryToken::kMaxLength) return false;
    size_t close = end + 1;
    while (close < view.size() && IsBlank(view[close])) ++close;
    if (close >= view.size() || view[close] != ')') return false;
    source.position = close + 1;

    // "\a" is the context separator of the dictionary.
    String text = String(view.substr(start, end - start)).Replace("\\a", "\a");
    token_.text = translator_ ? translator_(text) : String(Translate(text.CStr()));
    if (token_.text.Length() > QueryToken::kMaxLength)
        token_.text = token_.text.Mid(0, QueryToken::kMaxLength);
    // Marks the result as quoted, so that a translated text equal to a keyword is not taken for
    // one.
    token_.quoted = true;
    return true;
}

// The caller's parameters are looked up first, so a parameter hides a stored query of the same
// name.
bool QueryReader::Expand(const String& word) {
    std::optional<String> parameter;
    if (parameters_) parameter = parameters_->Get("%s", word.CStr());
    const XmlNode* stored = parameter ? nullptr : StoredQuery(stored_queries_, word);
    if (!parameter && !stored) return false;

    // sources_ also counts the outermost text, so 32 open expansions make a size of 33 and the
    // next one is refused. expansions_ never goes down, which also bounds the recursion between
    // ReadToken and ReadWord when many replacements are empty.
    if (static_cast<int>(sources_.size()) > kMaxExpansionDepth || expansions_ >= kMaxExpansions) {
        if (!reported_expansion_) {
            String message = String::Format("\"%s\" expands too deeply", word.CStr());
            QueueError(ErrorType::Syntax, message.CStr());
            reported_expansion_ = true;
        }
        // The word is then returned as a plain token. A parameter a with the text "a" expands 32
        // times, queues one error and ends as the word "a".
        return false;
    }
    ++expansions_;
    if (parameter) {
        Push(*parameter, true);
        return true;
    }
    // Defaults fill only the gaps and stay in the caller's dictionary, so a value given by the
    // caller, or by a stored query expanded earlier, is kept. Without a dictionary the parameter
    // names in the stored text get no defaults.
    if (parameters_) {
        if (const XmlNode* pars = stored->Find("pars"))
            for (const auto& par : pars->Children()) {
                String name = par->GetText("name", "");
                if (!name.IsEmpty() && !parameters_->Get("%s", name.CStr()))
                    parameters_->Set(name.View(), par->GetText("default", "0").CStr());
            }
    }
    Push(stored->GetText("query", ""), false);
    return true;
}
