#pragma once
// Captures what the log writes while a test runs: every category at the given level, written to
// standard output from a log.ini in a temporary working folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "foundation/log/log.h"
#include "support/temp_folder.h"

class LogCapture {
  public:
    explicit LogCapture(int level) {
        if (!getcwd(previous_, sizeof previous_)) previous_[0] = 0;
        if (chdir(folder_.Path().c_str()) != 0) ADD_FAILURE() << "no folder";
        std::string ini;
        for (int c = 1; c < kLogCategoryCount; ++c)
            if (*LogCategoryName(c))
                ini += "Class" + std::string(LogCategoryName(c)) + "=" + std::to_string(level) + "\n";
        TempFolder::Write("log.ini", ini + "[1]\nFileName=-\n");
        LogInit();
        SetLogFlowEcho(false);
        testing::internal::CaptureStdout();
    }
    // A test that stopped early (a failed ASSERT) still ends its capture, for the next one's sake.
    ~LogCapture() {
        if (!finished_) (void)Finish();
    }
    // Everything logged since the capture began; the log is closed.
    std::string Finish() {
        finished_ = true;
        std::string out = testing::internal::GetCapturedStdout();
        LogClose();
        if (previous_[0] && chdir(previous_) != 0) ADD_FAILURE() << "no way back";
        return out;
    }

  private:
    TempFolder folder_;
    char previous_[4096];
    bool finished_ = false;
};
