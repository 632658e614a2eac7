#pragma once
// What the file layer needs from the user interface: the error box and, when the user chooses it
// there, the end of the program. The toolkit connects them; until then the texts are queued as
// buffered errors and the answer is always to go on.
#include "foundation/core/error_types.h"
#include "foundation/text/string.h"

class FilePrompts {
  public:
    virtual ~FilePrompts() = default;
    // Shows the error box; true when the user chose to end the program.
    virtual bool ErrorBox(ErrorType type, const String& text) = 0;
    // Ends the program without a message.
    [[noreturn]] virtual void EndProgram() = 0;
};

// Installs the prompts (not owned); null goes back to queueing.
void SetFilePrompts(FilePrompts* prompts);
// Shows or queues the box; true when the user chose to end the program.
bool ShowFileError(ErrorType type, const String& text);
[[noreturn]] void EndProgramForFiles();

// Where a stream shows how much of a file it has read; the toolkit's progress bar implements it.
class ProgressDisplay {
  public:
    virtual ~ProgressDisplay() = default;
    virtual void SetPercent(int percent) = 0;
};
