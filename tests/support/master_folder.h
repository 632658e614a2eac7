#pragma once
// A test run as the master terminal in a fresh site folder holding files\data and temp, after the
// start-up replay, so that commits reach the files. The folder is the working directory for the
// test and the previous one is restored after it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/journal/journal.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "support/temp_folder.h"

class MasterFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("files", 0755);
        mkdir("files/data", 0755);
        mkdir("temp", 0755);
        ThisTerminal.number = 1;
        Journal::Instance().Reset();
        RecoverLostTransactions();
        ClearBufferedMessages();
    }
    void TearDown() override {
        Journal::Instance().Reset();
        ClearBufferedMessages();
        ASSERT_EQ(chdir(previous_), 0);
    }

    TempFolder folder_;

  private:
    char previous_[4096];
};
