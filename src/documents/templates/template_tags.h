#pragma once
// The tags of the template language: "<!" NAME="value" ... "!>". Names are matched in any case;
// values are double-quoted and at most kMaxTagValue characters (longer values are cut).
#include <optional>
#include <string_view>

#include "foundation/text/string.h"

inline constexpr int kMaxTagValue = 127;

// Where the first tag at or after start lies: from "<!" to just past "!>". nullopt when there is no
// "<!", or when it is not closed.
struct TagSpan {
    int begin;
    int end;
};
std::optional<TagSpan> FindTemplateTag(std::string_view text, int start = 0);

// The value of NAME="..." inside one tag (quoted texts are skipped while searching for the name),
// or nullopt.
std::optional<String> TemplateAttribute(std::string_view tag, std::string_view name);
