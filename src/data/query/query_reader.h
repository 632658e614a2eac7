#pragma once
// QueryReader: the tokens of a query text. Words that name a parameter of the caller's dictionary
// or a stored query are replaced by their texts while reading (an expansion), words of the form
// translate("text") by the translated text, and quoted strings are taken as they stand. One reader
// serves one query; it holds no state beyond it.
#include <functional>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

class IniFile;
class XmlNode;

struct QueryToken {
    static constexpr int kMaxLength = 255;

    String text;          // at most kMaxLength bytes; empty at the end of the query
    bool quoted = false;  // a quoted string or a translation: never a keyword, name or replacement
    // Read from the text of a caller's parameter: a value, which a filter compares as a constant.
    bool from_parameter = false;

    bool Is(std::string_view what) const { return !quoted && text == what; }
    bool IsEnd() const { return text.IsEmpty() && !quoted; }
};

// Translates a text of the query (the translation dictionary's Translate when none is given).
using QueryTranslator = std::function<String(const String& text)>;

class QueryReader {
  public:
    // Expansions nest at most this deep, and a query expands at most kMaxExpansions words in all,
    // so that a parameter or stored query that leads back to itself ends with a syntax error.
    static constexpr int kMaxExpansionDepth = 32;
    static constexpr int kMaxExpansions = 4096;

    // parameters (may be null) gains the defaults of the stored queries that the text uses;
    // stored_queries (may be null) is the tree of stored queries.
    QueryReader(std::string_view text, IniFile* parameters, const XmlNode* stored_queries,
                QueryTranslator translator);

    // Reads the next token into Current().
    void Next();
    const QueryToken& Current() const { return token_; }
    // Where the current token starts in the outermost text (a token of an expansion: where the
    // expanded word ends).
    size_t TokenStart() const { return token_start_; }
    // The outermost text from position from to the end of the current token.
    std::string_view OuterText(size_t from) const;
    // Stops reading: every further token is the end.
    void Stop();

  private:
    struct Source {
        String text;  // owns the bytes of an expansion; the outermost text is viewed in place
        std::string_view view;
        size_t position = 0;
        bool parameter = false;  // the text of a parameter, or read inside one
    };
    Source& Top() { return sources_.back(); }
    void ReadToken();
    void SkipBlanks();
    bool AtEndOfSource() { return Top().position >= Top().view.size(); }
    void ReadOperator();
    void ReadString();
    void ReadWord();
    bool ReadTranslation();
    // Continues reading in text when the word names a parameter or a stored query.
    bool Expand(const String& word);
    void Push(const String& text, bool parameter);

    std::vector<Source> sources_;
    QueryToken token_;
    size_t token_start_ = 0;
    size_t token_end_ = 0;
    IniFile* parameters_;
    const XmlNode* stored_queries_;
    QueryTranslator translator_;
    int expansions_ = 0;
    bool reported_expansion_ = false;
};

// True for the characters that end a word: the operator characters ( ) , < = >.
bool IsQueryOperatorChar(char c);
