#pragma once
#include <QString>
#include <QVariant>
#include <functional>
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

    // A path that exists but is no regular file (a device, FIFO, folder) or a file
    // that is no INI file (a HEX file given by mistake) is refused:
    // the store then keeps its values in memory only and never writes the file;
    // Usable() is false and Problem() says why.
    void UseFile(const QString& iniPath);
    bool Usable() const { return usable; }
    QString Problem() const { return problem; }
    void UseDefaultLocation();
    QString Location() const;

    bool Contains(const QString& subkey, const QString& name) const;
    QVariant Value(const QString& subkey, const QString& name, const QVariant& def = {}) const;
    QString String(const QString& subkey, const QString& name, const QString& def = {}) const;
    int Int(const QString& subkey, const QString& name, int def) const;
    // Stored as "True" / "False".
    bool Bool(const QString& subkey, const QString& name, bool def) const;

    void SetString(const QString& subkey, const QString& name, const QString& value);
    void SetInt(const QString& subkey, const QString& name, int value);
    void SetBool(const QString& subkey, const QString& name, bool value);
    void Remove(const QString& subkey, const QString& name);
    // Writes what changed. A file that cannot be written (read-only, a folder) is
    // reported once through the notice handler (default: stderr); the run goes on.
    void Sync();
    void SetNoticeHandler(std::function<void(const QString&)> handler) { notice = std::move(handler); }

private:
    SettingsStore();
    ~SettingsStore();
    QString Key(const QString& subkey, const QString& name) const;
    void Reset();
    void Refuse(const QString& path, const QString& why);
    std::unique_ptr<QSettings> settings;
    bool usable = true;
    bool reportedUnwritable = false;
    QString problem;
    std::function<void(const QString&)> notice;
};

inline SettingsStore& Settings() {
    return SettingsStore::Instance();
}

// The name under which both programs keep their settings.
inline constexpr const char* SettingsName = "quendelhorn-tool";

} // namespace qh
