/*
 * Stands in for the user in tests: messages and questions go into one list in the order they
 * arrive, and questions take their replies from a queue the test fills beforehand. A test then
 * checks the list, or just its texts.
 */
#pragma once
// A Prompt that remembers every message and answers questions from a script.

#include "platform/prompt.h"

#include <deque>
#include <string>
#include <vector>

namespace vexo::testsupport {

struct Shown {
    std::string text;
    platform::Icon icon;
    std::string caption;
    platform::Owner owner;
    bool question = false;
};

class RecordingPrompt final : public platform::Prompt {
  public:
    void show(std::string_view text, platform::Icon icon, std::string_view caption = {},
              platform::Owner owner = platform::Owner::Window) override {
        messages.push_back({std::string(text), icon, std::string(caption), owner});
    }
    // The question is recorded before the queue is looked at, so it shows up even when no reply is
    // left and Cancel is returned. The buttons are ignored, so a scripted reply need not be one of
    // them.
    platform::Answer ask(std::string_view text, platform::Buttons, platform::Icon icon,
                         std::string_view caption = {}) override {
        messages.push_back(
            {std::string(text), icon, std::string(caption), platform::Owner::Window, true});
        if (answers.empty())
            return platform::Answer::Cancel;
        const platform::Answer a = answers.front();
        answers.pop_front();
        return a;
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& m : messages)
            out.push_back(m.text);
        return out;
    }

    std::vector<Shown> messages;
    std::deque<platform::Answer> answers;
};

} // namespace vexo::testsupport
