#pragma once
// A settings store that lives in memory: the tests' store, and a fallback when the user's
// settings cannot be reached. It forgets everything when it goes away; moving it into a new
// store stands for a restart of the program.

#include "platform/settings_store.h"

#include <functional>
#include <map>
#include <string>

namespace vexo::platform {

class MemorySettingsStore final : public SettingsStore {
  public:
    KeyDisposition openKey(std::string_view key) override;
    std::optional<std::string> readValue(std::string_view key,
                                         std::string_view name) const override;
    void writeValue(std::string_view key, std::string_view name, std::string_view value) override;
    std::vector<std::string> valueNames(std::string_view key) const override;

  private:
    using Values = std::map<std::string, std::string, std::less<>>;
    // Every key that exists, by its normalised path, with its values; a created key has an
    // entry even while it holds no value, and so do its parents.
    std::map<std::string, Values, std::less<>> keys_;
};

} // namespace vexo::platform
