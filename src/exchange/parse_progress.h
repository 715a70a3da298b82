#pragma once
// How a parser reports its progress while it reads an import file. The GUI shows it on the
// progress bar of the parsing dialog; the command line and the tests take it as they like.

#include <cstdint>

namespace vexo::exchange {

class ParseProgress {
  public:
    virtual ~ParseProgress() = default;
    // Called once before the first record: the bar runs from 0 to `records`, one step a record.
    virtual void setRange(std::uint64_t records) = 0;
    virtual void step() = 0;
};

// For callers that show no progress.
class NoProgress final : public ParseProgress {
  public:
    void setRange(std::uint64_t) override {}
    void step() override {}
};

} // namespace vexo::exchange
