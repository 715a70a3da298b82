#pragma once
// A Prompt that shows nothing and answers every question with Cancel, for runs where no one
// reads the messages (benchmarks, fuzzing).

#include "platform/prompt.h"

namespace vexo::testsupport {

class SilentPrompt final : public platform::Prompt {
  public:
    void show(std::string_view, platform::Icon, std::string_view, platform::Owner) override {}
    platform::Answer ask(std::string_view, platform::Buttons, platform::Icon,
                         std::string_view) override {
        return platform::Answer::Cancel;
    }
};

} // namespace vexo::testsupport
