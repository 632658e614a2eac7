#pragma once
// The scrambling of help files: a byte of the plain alphabet is replaced by the byte at the same
// place of the scrambled alphabet, then every byte is combined with a fixed mask. Reading undoes
// both in the opposite order. The help generator under assets/help uses the same alphabets.
#include <string_view>

#include "foundation/text/string.h"

String ScrambleHelpBytes(std::string_view plain);
String UnscrambleHelpBytes(std::string_view scrambled);
