#pragma once
// The settings of the current user that outlive a run, where the Windows registry stood: string
// values in keys named by '\\'-separated paths below the program's own root. On Windows the Qt
// store keeps them in the very registry key the program always used; the tests keep them in
// memory.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::platform {

// The root below which every key path lies. On Windows that is
// HKEY_CURRENT_USER\Software\Norvane\VexoEditor, so the key path "VXS1\\Version1.0.0\\Recently"
// is the registry key "Software\\Norvane\\VexoEditor\\VXS1\\Version1.0.0\\Recently" of the user.
inline constexpr std::string_view kSettingsOrganisation = "Norvane";
inline constexpr std::string_view kSettingsApplication = "VexoEditor";
inline constexpr std::string_view kSettingsRoot = "Software\\Norvane\\VexoEditor";

inline constexpr char kKeySeparator = '\\';

// What opening a key found, as RegCreateKeyEx tells it.
enum class KeyDisposition { CreatedNew, OpenedExisting };

// Key paths are components separated by '\\'; empty components (a doubled, leading or trailing
// separator) do not count. Value names are plain names without a separator; the names the
// program uses are never empty and never ".". Names are compared exactly.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;

    // Opens `key` with create semantics: a missing key is created, together with any missing
    // parent, and stays created, empty, for later opens and later runs. The persistence writes
    // some sets only into a key that existed before it was opened, so the answer matters.
    virtual KeyDisposition openKey(std::string_view key) = 0;

    // The value `name` of `key`, or nothing when the key or the value does not exist. A key that
    // was just created has no values. Reading never creates the key.
    virtual std::optional<std::string> readValue(std::string_view key,
                                                 std::string_view name) const = 0;

    // Sets the value `name` of `key`, creating the key when it is missing. A failed write is not
    // reported: the program never reported a registry error either.
    virtual void writeValue(std::string_view key, std::string_view name,
                            std::string_view value) = 0;

    // The names of the values `key` holds, sorted; none for a missing or empty key.
    virtual std::vector<std::string> valueNames(std::string_view key) const = 0;
};

// The components of a key path, empty ones left out.
inline std::vector<std::string_view> keyPathComponents(std::string_view key) {
    std::vector<std::string_view> parts;
    while (!key.empty()) {
        const auto end = key.find(kKeySeparator);
        const auto part = key.substr(0, end);
        if (!part.empty())
            parts.push_back(part);
        if (end == std::string_view::npos)
            break;
        key.remove_prefix(end + 1);
    }
    return parts;
}

} // namespace vexo::platform
