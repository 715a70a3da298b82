/*
 * Writes each message as a single line to the stream held by StreamPrompt, and answers questions
 * at once from the kind of buttons offered. show and ask build the line in the same way, from
 * iconName and escapeLine.
 */
#include "cli/stream_prompt.h"

#include <string>

namespace vexo::cli {

std::string_view iconName(platform::Icon icon) {
    switch (icon) {
    case platform::Icon::Error:
        return "error";
    case platform::Icon::Warning:
        return "warning";
    case platform::Icon::Information:
        return "information";
    case platform::Icon::Question:
        return "question";
    case platform::Icon::None:
        // There is no default label, so a compiler can warn when an icon is added and not handled
        // here. Values outside the enumeration also end at "none".
        break;
    }
    return "none";
}

std::string escapeLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\t')
            line += "\\t";
        else
            line += c;
    }
    return line;
}

// The caption and the owner have no place in the line format and are ignored.
void StreamPrompt::show(std::string_view text, platform::Icon icon, std::string_view,
                        platform::Owner) {
    err_ << iconName(icon) << ": " << escapeLine(text) << '\n';
}

platform::Answer StreamPrompt::ask(std::string_view text, platform::Buttons buttons,
                                   platform::Icon icon, std::string_view) {
    err_ << iconName(icon) << ": " << escapeLine(text) << '\n';
    // YesNo has no Cancel, so it gets No; every set of buttons not named here gets Cancel.
    switch (buttons) {
    case platform::Buttons::Ok:
        return platform::Answer::Ok;
    case platform::Buttons::YesNo:
        return platform::Answer::No;
    default:
        return platform::Answer::Cancel;
    }
}

} // namespace vexo::cli
