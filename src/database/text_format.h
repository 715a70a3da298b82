#pragma once
// printf-style filling of the program's message and label templates ("[ %d ] LNB", ...).

#include <cstdio>
#include <string>

namespace vexo::database {

template <typename... Args> std::string formatText(const char* format, Args... args) {
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

} // namespace vexo::database
