#pragma once
// A site folder to load templates in: the test runs inside it, with config/ and files/documents/,
// the template lists empty and the site's country bits saved and restored.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "documents/templates/template_store.h"
#include "foundation/settings/program_settings.h"
#include "support/temp_folder.h"

class TemplateSite : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("config", 0755);
        mkdir("files", 0755);
        mkdir("files/documents", 0755);
        saved_flags_ = CountryFlags;
        LoadedTemplates().Clear();
        DefaultTemplates().Clear();
    }
    void TearDown() override {
        CountryFlags = saved_flags_;
        LoadedTemplates().Clear();
        DefaultTemplates().Clear();
        ASSERT_EQ(chdir(previous_), 0);
    }
    // The shipped file of that name from the build's config folder.
    static std::string Shipped(const std::string& name) {
        const char* dir = std::getenv("ORVANTO_CONFIG_DIR");
        return TempFolder::Read(std::string(dir ? dir : "config") + "/" + name);
    }

    TempFolder folder_;
    char previous_[4096] = {};
    uint32_t saved_flags_ = 0;
};
