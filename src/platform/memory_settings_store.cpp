#include "platform/memory_settings_store.h"

namespace vexo::platform {

namespace {

// The path every spelling of a key comes down to: its components joined by one separator.
std::string normalisedKey(std::string_view key) {
    std::string path;
    for (const auto part : keyPathComponents(key)) {
        if (!path.empty())
            path += kKeySeparator;
        path += part;
    }
    return path;
}

} // namespace

KeyDisposition MemorySettingsStore::openKey(std::string_view key) {
    const auto path = normalisedKey(key);
    if (path.empty()) {
        // The root always exists; values written straight into it need their entry.
        keys_.try_emplace(path);
        return KeyDisposition::OpenedExisting;
    }
    if (keys_.contains(path))
        return KeyDisposition::OpenedExisting;
    // The registry makes the missing parents on the way down, and so do we.
    std::string prefix;
    for (const auto part : keyPathComponents(path)) {
        if (!prefix.empty())
            prefix += kKeySeparator;
        prefix += part;
        keys_.try_emplace(prefix);
    }
    return KeyDisposition::CreatedNew;
}

std::optional<std::string> MemorySettingsStore::readValue(std::string_view key,
                                                          std::string_view name) const {
    const auto found = keys_.find(normalisedKey(key));
    if (found == keys_.end())
        return std::nullopt;
    const auto value = found->second.find(name);
    if (value == found->second.end())
        return std::nullopt;
    return value->second;
}

void MemorySettingsStore::writeValue(std::string_view key, std::string_view name,
                                     std::string_view value) {
    openKey(key);
    keys_.find(normalisedKey(key))->second.insert_or_assign(std::string(name), std::string(value));
}

std::vector<std::string> MemorySettingsStore::valueNames(std::string_view key) const {
    std::vector<std::string> names;
    const auto found = keys_.find(normalisedKey(key));
    if (found != keys_.end())
        for (const auto& [name, value] : found->second)
            names.push_back(name);
    return names;
}

} // namespace vexo::platform
