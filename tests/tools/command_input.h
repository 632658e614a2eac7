#pragma once
// Standard input read as lines of commands, by a scheduler process of a tool.
#include <unistd.h>

#include <string>

class CommandInput {
  public:
    // Hands every complete line that standard input has brought to on_line, without its '\n'.
    // False, with nothing handed on, once standard input has ended.
    template <class OnLine>
    bool Read(OnLine on_line) {
        char buffer[4096];
        const ssize_t got = read(0, buffer, sizeof buffer);
        if (got <= 0) return false;
        pending_.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            on_line(line);
        }
        return true;
    }

  private:
    std::string pending_;
};
