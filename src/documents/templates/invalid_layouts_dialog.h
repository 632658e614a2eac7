#pragma once
// The "Invalid layouts" warning: the certified templates of a list that fail their signature, with
// the fields each one lacks. Shown on the master at start-up and when edited templates are confirmed.
#include <vector>

#include "documents/templates/template_store.h"
#include "foundation/text/string.h"

// The warning's lines: each failing template's name, then its field messages indented by two blanks.
std::vector<String> InvalidLayoutLines(const TemplateList& list);

// Shows the warning when there is anything to show. True when the user confirms or nothing was
// shown; false after Cancel (offered only when cancellable). In start-up mode nothing is shown while
// the general parameter "INVSHW" is set, and the user may set it from the dialog.
bool InvalidLayoutsWarning(const TemplateList& list, bool cancellable, bool startup);
