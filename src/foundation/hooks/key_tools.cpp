#include "foundation/hooks/key_tools.h"

void KeyToolEncrypt(const String&, const String&) {}
void KeyToolDecrypt(const String&) {}
void KeyToolGenerate() {}
