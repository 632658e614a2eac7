#pragma once
// The names of the error types, shown (translated) as the error box's heading and written into its
// audit line.
#include "foundation/core/error_types.h"

// The untranslated name of a type; "" for a code the table does not know.
const char* ErrorTypeName(ErrorType type);
