#pragma once
// The boxes that lower layers ask for through their own seams: the file layer's error prompt and
// the store-zone number of the parameters. The start-up installs them.
#include <functional>

#include "foundation/files/file_prompts.h"

// Shows file errors in the error box; a box closed with a code other than Continue ends the
// program through the shutdown given.
class ToolkitFilePrompts : public FilePrompts {
  public:
    explicit ToolkitFilePrompts(std::function<void()> shutdown) : shutdown_(std::move(shutdown)) {}
    bool ErrorBox(ErrorType type, const String& text) override;
    // Runs the shutdown; ends the process itself should the shutdown return.
    [[noreturn]] void EndProgram() override;

  private:
    std::function<void()> shutdown_;
};

// The store-zone dialog: a number box that accepts only a number other than 0 and has no Cancel.
int AskStoreZoneNumber(const char* title);
