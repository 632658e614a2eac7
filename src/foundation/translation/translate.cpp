#include "foundation/translation/translate.h"

const char* Translate(const char* text) { return text; }
