#pragma once
// The settings store over QSettings: on Windows the user's registry key
// HKEY_CURRENT_USER\Software\Norvane\VexoEditor, on other systems the native settings file of
// organisation "Norvane", application "VexoEditor" ($XDG_CONFIG_HOME/Norvane/VexoEditor.conf).
//
// QSettings keeps no empty group, but the persistence needs a created key to stay created, across
// runs too. So creating a key writes one marker value into it: the value named ".", holding an
// empty string. QSettings on Windows takes "." for the key's unnamed default value, which the
// program never reads; in a settings file it is a name no program value has. The store never
// shows the marker: it is not read and not listed among the key's values.

#include "platform/settings_store.h"

#include <filesystem>
#include <memory>

class QSettings;

namespace vexo::platform {

class QtSettingsStore final : public SettingsStore {
  public:
    // The user's own settings of the program, in the system's native format.
    QtSettingsStore();
    // The settings kept in one INI file (the tests use a private temporary one).
    explicit QtSettingsStore(const std::filesystem::path& iniFile);
    ~QtSettingsStore() override;
    QtSettingsStore(const QtSettingsStore&) = delete;
    QtSettingsStore& operator=(const QtSettingsStore&) = delete;

    KeyDisposition openKey(std::string_view key) override;
    std::optional<std::string> readValue(std::string_view key,
                                         std::string_view name) const override;
    void writeValue(std::string_view key, std::string_view name, std::string_view value) override;
    std::vector<std::string> valueNames(std::string_view key) const override;

    // The name of the value that keeps a created key in existence.
    static constexpr std::string_view kCreatedMarker = ".";

  private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace vexo::platform
