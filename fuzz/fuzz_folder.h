#pragma once
// Readers that touch files run inside a fresh folder of their own, shaped like a site (files\data,
// temp), so that whatever a hostile input makes them write stays there. The folder is removed when
// the run ends normally; after a crash it stays for a look.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

inline const std::string& EnterFuzzFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/orvanto-fuzz-XXXXXX";
        std::string path = mkdtemp(pattern);
        if (chdir(path.c_str()) != 0) std::abort();
        // Kept in a plain array: the string is destroyed before the exit handler runs.
        static char removed_at_exit[sizeof pattern];
        std::memcpy(removed_at_exit, pattern, sizeof pattern);
        std::atexit([] {
            if (chdir("/") != 0) return;
            nftw(
                removed_at_exit,
                [](const char* name, const struct stat*, int, FTW*) { return std::remove(name); }, 16,
                FTW_DEPTH | FTW_PHYS);
        });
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
