#pragma once
// Readers that touch files run inside a fresh folder of their own, shaped like a site (files\data,
// temp), so that whatever a hostile input makes them write stays there.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

inline const std::string& EnterFuzzFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/orvanto-fuzz-XXXXXX";
        std::string path = mkdtemp(pattern);
        if (chdir(path.c_str()) != 0) std::abort();
        mkdir("files", 0755);
        mkdir("files/data", 0755);
        mkdir("temp", 0755);
        return path;
    }();
    return folder;
}

inline void WriteFuzzFile(const char* path, std::string_view bytes) {
    FILE* file = std::fopen(path, "wb");
    if (!file) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}
