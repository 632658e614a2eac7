#pragma once
// The pictures of one folder, ready at the screen depth and found by name: the name of a file is
// its name without the folder and without anything from its first "." on, so "Cola.Zero.bmp" is
// found as "Cola". The program fills one at start-up and after the graphics restart.
#include <string_view>
#include <vector>

#include "foundation/text/string.h"
#include "ui/graphics/bitmap.h"

class TPicContainer {
  public:
    TPicContainer() = default;
    virtual ~TPicContainer() = default;
    TPicContainer(const TPicContainer&) = delete;
    TPicContainer& operator=(const TPicContainer&) = delete;

    // Empties the container, then (unless "LOWMEMORY" is set) loads every "*.bmp" and "*.tga" of
    // the folder, bitmaps first, converted to the screen depth; files that do not load are skipped.
    // The scheduler runs once between two files, so the screen stays responsive.
    void AddImages(const char* folder);
    // The picture of that name (cut to 63 characters, compared in the code page's list order), or null.
    const Bitmap* Find(std::string_view name) const;
    int Count() const { return static_cast<int>(entries_.size()); }
    // The name of the i-th picture, in name order.
    const String& NameAt(int i) const { return entries_[static_cast<size_t>(i)].name; }
    void Clear() { entries_.clear(); }

  private:
    struct Entry {
        String name;
        Bitmap bitmap;
    };
    std::vector<Entry> entries_;
};

// The pictures of the products, loaded from "files\images" at start-up; product buttons find theirs
// here by the product's name.
TPicContainer& ProductPictures();
// The program's picture of that name (the product pictures), or null.
const Bitmap* FindNamedPicture(std::string_view name);
