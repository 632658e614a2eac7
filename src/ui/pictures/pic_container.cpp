#include "ui/pictures/pic_container.h"

#include <algorithm>

#include "foundation/codepage/code_pages.h"
#include "foundation/files/directory.h"
#include "foundation/files/path.h"
#include "foundation/scheduler/scheduler.h"
#include "ui/graphics/graphics_environment.h"
#include "ui/graphics/picture_files.h"

namespace {

constexpr size_t kNameLength = 63;

std::string_view EntryName(std::string_view name) {
    name = name.substr(0, std::min(name.find('.'), kNameLength));
    return name;
}

}  // namespace

void TPicContainer::AddImages(const char* folder) {
    entries_.clear();
    if (Graphics().low_memory != 0) return;
    std::vector<String> files = ListDirectory(String::Format("%s\\*.bmp", folder).CStr(), kListFiles);
    std::vector<String> targas = ListDirectory(String::Format("%s\\*.tga", folder).CStr(), kListFiles);
    files.insert(files.end(), targas.begin(), targas.end());
    bool first = true;
    for (const String& path : files) {
        if (!first) RunScheduler(0, false, Restriction::Restricted, "Loading pictures");
        first = false;
        std::optional<Bitmap> picture = LoadPictureFile(path.CStr());
        if (!picture) continue;
        picture->ConvertDepth(ScreenDepth());
        String file_name = PathFileName(path.View());
        entries_.push_back({String(EntryName(file_name.View())), std::move(*picture)});
    }
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return CollateCompare(a.name.View(), b.name.View()) < 0;
    });
}

const Bitmap* TPicContainer::Find(std::string_view name) const {
    name = name.substr(0, std::min(name.size(), kNameLength));
    auto it = std::lower_bound(
        entries_.begin(), entries_.end(), name,
        [](const Entry& entry, std::string_view key) { return CollateCompare(entry.name.View(), key) < 0; });
    if (it == entries_.end() || CollateCompare(it->name.View(), name) != 0) return nullptr;
    return &it->bitmap;
}

TPicContainer& ProductPictures() {
    static TPicContainer pictures;
    return pictures;
}

const Bitmap* FindNamedPicture(std::string_view name) { return ProductPictures().Find(name); }
