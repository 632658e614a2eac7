#include "foundation/files/resource_archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/temp_folder.h"

namespace {

// One member in the new ASCII cpio format, padded to 4 bytes after the name and after the data.
std::string CpioMember(const std::string& name, const std::string& data) {
    char header[111];
    std::snprintf(header, sizeof header, "070701%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X", 1,
                  0100644, 0, 0, 1, 0, static_cast<unsigned>(data.size()), 0, 0, 0, 0,
                  static_cast<unsigned>(name.size() + 1), 0);
    std::string member = std::string(header, 110) + name + '\0';
    member.resize((member.size() + 3) & ~size_t{3}, '\0');
    member += data;
    member.resize((member.size() + 3) & ~size_t{3}, '\0');
    return member;
}

std::string Archive() {
    return CpioMember("screens/main.xml", "<screen/>") +
           CpioMember("logo.png", std::string("\x89PNG\0\1", 6)) + CpioMember("TRAILER!!!", "");
}

}  // namespace

TEST(ResourceArchive, ListsFindsAndCopiesMembersOfPlainAndGzipArchives) {
    std::string plain = Archive();
    for (const std::string& bytes : {plain, std::string(String(plain).Gzip().View())}) {
        ResourceArchive archive = ResourceArchive::FromMemory(bytes);
        ASSERT_EQ(archive.Count(), 2);
        EXPECT_EQ(archive.EntryAt(0)->name, "screens/main.xml");
        EXPECT_EQ(archive.EntryAt(2), nullptr);
        EXPECT_EQ(archive.EntryAt(-1), nullptr);
        EXPECT_EQ(*archive.ReadMember("screens/main.xml"), "<screen/>");
        EXPECT_EQ(archive.ReadMember("logo.png")->Length(), 6);
        EXPECT_EQ(archive.Find("LOGO.PNG"), nullptr);
        EXPECT_FALSE(archive.ReadMember("missing"));
    }
    TempFolder folder;
    TempFolder::Write(folder / "skin.cpio.gz", std::string(String(plain).Gzip().View()));
    ResourceArchive from_file = ResourceArchive::Open((folder / "skin.cpio.gz").c_str());
    EXPECT_EQ(from_file.Count(), 2);
    ResourceArchive moved = std::move(from_file);
    EXPECT_EQ(*moved.ReadMember("screens/main.xml"), "<screen/>");
    EXPECT_EQ(ResourceArchive::Open((folder / "missing").c_str()).Count(), 0);
}

TEST(ResourceArchive, DamagedArchivesListTheMembersBeforeTheDamage) {
    std::string first = CpioMember("first", "1111"), second = CpioMember("second", "22222222");
    std::string bad_hex = second;
    bad_hex[20] = 'g';
    std::string huge_name = second;
    huge_name.replace(94, 8, "7FFFFFFF");
    std::string huge_size = second;
    huge_size.replace(54, 8, "FFFFFFFF");
    std::string bad_magic = second;
    bad_magic[5] = '2';
    struct Case {
        std::string bytes;
        int count;
    } cases[] = {
        {first + second.substr(0, second.size() - 6), 1},  // cut in the middle of the data
        {first + second.substr(0, 5), 1},                  // only five bytes of the next header
        {first + second.substr(0, 112), 1},                // the name runs past the end
        {first + bad_hex, 1},
        {first + huge_name, 1},
        {first + huge_size, 1},
        {first + bad_magic, 1},
        {first + second, 2},
        {"", 0},
        {"\x1F\x8B garbage that only looks compressed", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResourceArchive::FromMemory(c.bytes).Count(), c.count) << c.bytes.size();
}
