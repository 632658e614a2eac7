// Converts standard input from one encoding to another: codepage_convert <config dir> <source> <target>.
// Exit status 2 when the code-page file cannot be loaded.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "foundation/codepage/code_pages.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: codepage_convert <config dir> <source> <target>\n");
        return 1;
    }
    String path = String::Format("%s/orvtsc00.uni", argv[1]);
    if (!InitCodePages(path.CStr())) return 2;
    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    String output = ConvertCodePage(input, argv[2], argv[3]);
    std::fwrite(output.Data(), 1, output.Length(), stdout);
    return 0;
}
