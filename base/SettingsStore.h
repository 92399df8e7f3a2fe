#pragma once
#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

namespace qh {

// The one settings store of both programs. Subkeys are "Setup", "Debug", "Update";
// value names follow the control_property rule ("ComPort1_Port").
// Windows: HKEY_CURRENT_USER\Software\quendelhorn-tool\<subkey>.
// Elsewhere: an INI file in the user's configuration folder, one section per subkey.
// UseFile() points the store at an INI file of the caller's choice (--settings, tests).
class SettingsStore {
public:
    static SettingsStore& Instance();

    void UseFile(const QString& iniPath);
    void UseDefaultLocation();
    QString Location() const;

    bool Contains(const QString& subkey, const QString& name) const;
    QVariant Value(const QString& subkey, const QString& name, const QVariant& def = {}) const;
    QString String(const QString& subkey, const QString& name, const QString& def = {}) const;
    int Int(const QString& subkey, const QString& name, int def) const;
    // Stored as "True" / "False".
    bool Bool(const QString& subkey, const QString& name, bool def) const;

    void SetValue(const QString& subkey, const QString& name, const QVariant& value);
    void SetString(const QString& subkey, const QString& name, const QString& value);
    void SetInt(const QString& subkey, const QString& name, int value);
    void SetBool(const QString& subkey, const QString& name, bool value);
    void Remove(const QString& subkey, const QString& name);
    void Sync();

private:
    SettingsStore();
    ~SettingsStore();
    QString Key(const QString& subkey, const QString& name) const;
    std::unique_ptr<QSettings> settings;
};

inline SettingsStore& Settings() {
    return SettingsStore::Instance();
}

// The name under which both programs keep their settings.
inline constexpr const char* SettingsName = "quendelhorn-tool";

} // namespace qh
