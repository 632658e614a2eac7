#include "foundation/files/file_prompts.h"

#include <cstdlib>

#include "foundation/messages/message_queue.h"

namespace {

FilePrompts* prompts = nullptr;

}  // namespace

void SetFilePrompts(FilePrompts* value) { prompts = value; }

bool ShowFileError(ErrorType type, const String& text) {
    if (prompts) return prompts->ErrorBox(type, text);
    QueueError(type, text.CStr());
    return false;
}

void EndProgramForFiles() {
    // Only reached through an answer of the installed prompts.
    if (prompts) prompts->EndProgram();
    std::abort();
}
