/*
 * The constructor makes the directory and the destructor deletes it depth first, because rmdir
 * takes only an empty one. In between, a test joins names to the path with / and hands the result
 * to the static helpers, which keep no state.
 */
#pragma once
// A fresh folder under /tmp for one test, removed with everything in it afterwards.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class TempFolder {
  public:
    TempFolder() {
        // mkdtemp overwrites the six X characters in place, so this must be a writable array.
        char pattern[] = "/tmp/orvanto-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() { Remove(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

    static void Write(const std::string& path, const std::string& bytes) {
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    static std::string Read(const std::string& path) {
        std::string bytes;
        FILE* file = std::fopen(path.c_str(), "rb");
        // Tells an absent file from an empty one, which reads as "".
        if (!file) return "<missing>";
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
        std::fclose(file);
        return bytes;
    }
    static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  private:
    static void Remove(const std::string& path) {
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name == "." || name == "..") continue;
                std::string child = path + "/" + name;
                struct stat info;
                // lstat does not follow links, so a link to a directory is unlinked and its target
                // stays.
                if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                    Remove(child);
                else
                    unlink(child.c_str());
            }
            closedir(dir);
        }
        rmdir(path.c_str());
    }
    std::string path_;
};
