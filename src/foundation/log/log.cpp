#include "foundation/log/log.h"

#include <cstdarg>
#include <cstdio>

namespace log_detail {

uint8_t max_level[kLogCategoryCount] = {};

void Write(LogCategory category, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

}  // namespace log_detail
