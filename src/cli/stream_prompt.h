#pragma once
// Message boxes on a terminal: each message is one line "ICON: TEXT" on the error stream, with
// line breaks written as \n and tabs as \t, so that scripts can read one message per line.

#include "platform/prompt.h"

#include <ostream>

namespace vexo::cli {

class StreamPrompt final : public platform::Prompt {
  public:
    explicit StreamPrompt(std::ostream& err) : err_(err) {}

    void show(std::string_view text, platform::Icon icon, std::string_view caption,
              platform::Owner owner) override;
    // Nobody is there to answer: the question is printed and the cautious answer taken.
    platform::Answer ask(std::string_view text, platform::Buttons buttons, platform::Icon icon,
                         std::string_view caption) override;

  private:
    std::ostream& err_;
};

std::string_view iconName(platform::Icon icon);
std::string escapeLine(std::string_view text);

} // namespace vexo::cli
