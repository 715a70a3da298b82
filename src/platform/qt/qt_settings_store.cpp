#include "platform/qt/qt_settings_store.h"

#include <QSettings>
#include <QString>
#include <QStringList>

namespace vexo::platform {

namespace {

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// QSettings separates groups with '/' (on Windows it turns them into registry subkeys).
QString groupOf(std::string_view key) {
    QString group;
    for (const auto part : keyPathComponents(key)) {
        if (!group.isEmpty())
            group += QLatin1Char('/');
        group += toQString(part);
    }
    return group;
}

QString valueKey(const QString& group, std::string_view name) {
    return group.isEmpty() ? toQString(name) : group + QLatin1Char('/') + toQString(name);
}

bool isMarker(const QString& name) {
    // On Windows QSettings may list the key's default value as "" or "Default".
#ifdef Q_OS_WIN
    if (name.isEmpty() || name.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0)
        return true;
#endif
    return name == toQString(QtSettingsStore::kCreatedMarker);
}

// Leaves the QSettings in its root group however the caller leaves.
class GroupScope {
  public:
    GroupScope(QSettings& settings, const QString& group) : settings_(settings) {
        settings_.beginGroup(group);
    }
    ~GroupScope() { settings_.endGroup(); }
    GroupScope(const GroupScope&) = delete;
    GroupScope& operator=(const GroupScope&) = delete;

  private:
    QSettings& settings_;
};

} // namespace

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            toQString(kSettingsOrganisation),
                                            toQString(kSettingsApplication))) {
    // Only the user's own key counts, as with the registry: no organisation-wide or system-wide
    // settings file stands in for a missing value.
    settings_->setFallbacksEnabled(false);
}

QtSettingsStore::QtSettingsStore(const std::filesystem::path& iniFile)
    : settings_(std::make_unique<QSettings>(QString::fromStdU16String(iniFile.u16string()),
                                            QSettings::IniFormat)) {
    settings_->setFallbacksEnabled(false);
}

QtSettingsStore::~QtSettingsStore() = default;

KeyDisposition QtSettingsStore::openKey(std::string_view key) {
    const auto group = groupOf(key);
    if (group.isEmpty())
        return KeyDisposition::OpenedExisting;
    bool existed = false;
    {
        GroupScope scope(*settings_, group);
        // Any value in the key or below it, the marker included, means the key is there.
        existed = !settings_->allKeys().isEmpty();
    }
    if (!existed) {
        // An empty key that is a subkey of its parent (a registry key some other program made)
        // exists as well.
        const auto slash = group.lastIndexOf(QLatin1Char('/'));
        const auto parent = slash < 0 ? QString() : group.left(slash);
        const auto name = group.mid(slash + 1);
        GroupScope scope(*settings_, parent);
#ifdef Q_OS_WIN
        existed = settings_->childGroups().contains(name, Qt::CaseInsensitive);
#else
        existed = settings_->childGroups().contains(name);
#endif
    }
    if (existed)
        return KeyDisposition::OpenedExisting;
    settings_->setValue(valueKey(group, kCreatedMarker), QString());
    // Written at once, as the registry does: a run that ends abruptly keeps what it wrote.
    settings_->sync();
    return KeyDisposition::CreatedNew;
}

std::optional<std::string> QtSettingsStore::readValue(std::string_view key,
                                                      std::string_view name) const {
    if (isMarker(toQString(name)))
        return std::nullopt;
    const auto path = valueKey(groupOf(key), name);
    if (!settings_->contains(path))
        return std::nullopt;
    const auto value = settings_->value(path);
    // A settings file edited by hand may hold "a, b", which QSettings reads as a list.
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1String(", ")).toStdString();
    return value.toString().toStdString();
}

void QtSettingsStore::writeValue(std::string_view key, std::string_view name,
                                 std::string_view value) {
    settings_->setValue(valueKey(groupOf(key), name), toQString(value));
    settings_->sync();
}

std::vector<std::string> QtSettingsStore::valueNames(std::string_view key) const {
    std::vector<std::string> names;
    const auto group = groupOf(key);
    GroupScope scope(*settings_, group);
    auto keys = settings_->childKeys();
    keys.sort();
    for (const auto& name : keys)
        if (!isMarker(name))
            names.push_back(name.toStdString());
    return names;
}

} // namespace vexo::platform
