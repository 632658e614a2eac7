#pragma once
// The data dictionary: every catalogue table with its fields, written as Markdown from the
// declarations themselves, so that the copy kept in docs/ cannot drift from the code.
#include "foundation/text/string.h"

[[nodiscard]] String DataDictionaryMarkdown();
