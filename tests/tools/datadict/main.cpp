// Writes the data dictionary generated from the table declarations: to the file named by the one
// argument, or to standard output without one.
#include <cstdio>

#include "data/catalogue/data_dictionary.h"

int main(int argc, char** argv) {
    const String text = DataDictionaryMarkdown();
    if (argc < 2) {
        std::fwrite(text.Data(), 1, static_cast<size_t>(text.Length()), stdout);
        return 0;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    const bool written = std::fwrite(text.Data(), 1, static_cast<size_t>(text.Length()), file) ==
                         static_cast<size_t>(text.Length());
    return std::fclose(file) == 0 && written ? 0 : 1;
}
