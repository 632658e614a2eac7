#pragma once
// The catalogue opened as the master terminal in a fresh site folder (files\data, files\export,
// files\import, temp), with an integrity phrase set; every table is gone again after the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "data/catalogue/catalogue.h"
#include "data/catalogue/open_catalogue.h"
#include "data/journal/journal.h"
#include "data/tables/table.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "support/temp_folder.h"

class ExchangeSite : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        for (const char* path :
             {"config", "files", "files/data", "files/export", "files/import", "files/modem", "temp"})
            mkdir(path, 0755);
        ThisTerminal.number = 1;
        Journal::Instance().Reset();
        RecoverLostTransactions();
        ProgramSettings.Set("PacketPhrase", "green door");
        // The start-up opens these two before the catalogue.
        params_.Open(FindCatalogueTable("config.orvtsc01")->Definition());
        terminals_.Open(FindCatalogueTable("orvttpos")->Definition());
        OpenTableCatalogue();
    }
    void TearDown() override {
        for (const CatalogueTable* table : CatalogueOpenOrder())
            if (Table* open = Table::Lookup(table->name)) open->Unregister();
        params_.Unregister();
        terminals_.Unregister();
        ProgramSettings.Set("PacketPhrase", nullptr);
        Journal::Instance().Reset();
        ClearBufferedMessages();
        ASSERT_EQ(chdir(previous_), 0);
    }

    static void WriteFile(const char* path, const std::string& text) {
        std::FILE* file = std::fopen(path, "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    static bool Exists(const char* path) { return access(path, F_OK) == 0; }

    TempFolder folder_;
    char previous_[4096];
    Table params_;
    Table terminals_;
};
