#include "base/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>

namespace qh {

SettingsStore& SettingsStore::Instance() {
    static SettingsStore store;
    return store;
}

SettingsStore::SettingsStore() {
    // Opened even when UseFile() follows, so settings is set before an accessor can use it.
    UseDefaultLocation();
}
SettingsStore::~SettingsStore() = default;

namespace {
// Values in memory only: what a refused settings file is replaced by.
bool ReadNothing(QIODevice&, QSettings::SettingsMap&) {
    return true;
}
// Failing, it keeps even the sync of the destructor from leaving a file behind (below a
// refused folder one could be made).
bool WriteNothing(QIODevice&, const QSettings::SettingsMap&) {
    return false;
}
QSettings::Format MemoryOnly() {
    // Static, because each registration takes one of the few custom formats QSettings has.
    static const QSettings::Format f = QSettings::registerFormat(QStringLiteral("qh-memory"), ReadNothing,
                                                                 WriteNothing, Qt::CaseInsensitive);
    return f;
}
} // namespace

void SettingsStore::Reset() {
    // Must come before usable is set: for a refused store Sync() has to return early. settings is
    // null only during construction.
    if (settings) Sync();
    usable = true;
    reportedUnwritable = false;
    problem.clear();
}

void SettingsStore::UseFile(const QString& iniPath) {
    Reset();
    // Links are followed: one to a regular file is accepted, a dangling one counts as not existing
    // yet.
    const QFileInfo info(iniPath);
    // A device would be replaced by a regular file at the first save, a FIFO would
    // block the read for good: only a regular file (or none yet) is opened.
    if (info.exists() && !info.isFile()) {
        Refuse(info.absoluteFilePath(),
               QCoreApplication::translate(
                   "SettingsStore", "%1 ist keine gewöhnliche Datei (ein Gerät, eine FIFO oder ein "
                                    "Ordner); sie wird als Einstellungsdatei weder gelesen noch ersetzt")
                   .arg(QDir::toNativeSeparators(info.absoluteFilePath())));
        return;
    }
    QDir().mkpath(info.absolutePath());
    settings = std::make_unique<QSettings>(info.absoluteFilePath(), QSettings::IniFormat);
    settings->allKeys(); // reads the file now; its status is known only after that
    // An AccessError passes here and leaves the store usable; Sync() looks for that status.
    if (settings->status() == QSettings::FormatError)
        Refuse(info.absoluteFilePath(),
               QStringLiteral("%1 is no settings file (not in INI form); it is neither used nor changed")
                   .arg(QDir::toNativeSeparators(info.absoluteFilePath())));
}

// Values stay in memory, in a store that never writes.
void SettingsStore::Refuse(const QString& path, const QString& why) {
    usable = false;
    problem = why;
    settings = std::make_unique<QSettings>(path + QStringLiteral("/memory-only"), MemoryOnly());
}

void SettingsStore::UseDefaultLocation() {
    Reset();
#ifdef Q_OS_WIN
    settings = std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\") + SettingsName,
                                           QSettings::NativeFormat);
#else
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.config");
    // With dir "/home/u/.config" this gives
    // "/home/u/.config/quendelhorn-tool/quendelhorn-tool.ini".
    const QString file = dir + QLatin1Char('/') + SettingsName + QLatin1Char('/') + SettingsName + ".ini";
    QDir().mkpath(QFileInfo(file).absolutePath());
    settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
#endif
}

QString SettingsStore::Location() const {
    return settings->fileName();
}

QString SettingsStore::Key(const QString& subkey, const QString& name) const {
    // QSettings takes the part before the slash as the group: "Setup" and "ComPort1_Port" end up
    // as ComPort1_Port in section [Setup].
    return subkey + QLatin1Char('/') + name;
}

bool SettingsStore::Contains(const QString& subkey, const QString& name) const {
    return settings->contains(Key(subkey, name));
}

QVariant SettingsStore::Value(const QString& subkey, const QString& name, const QVariant& def) const {
    return settings->value(Key(subkey, name), def);
}

QString SettingsStore::String(const QString& subkey, const QString& name, const QString& def) const {
    return settings->value(Key(subkey, name), def).toString();
}

int SettingsStore::Int(const QString& subkey, const QString& name, int def) const {
    bool ok = false;
    // A missing key reads as empty text, which fails to parse like "12x" or a number beyond int,
    // so all of these give def; " 12 " gives 12.
    const int v = settings->value(Key(subkey, name)).toString().trimmed().toInt(&ok);
    return ok ? v : def;
}

bool SettingsStore::Bool(const QString& subkey, const QString& name, bool def) const {
    const QString v = settings->value(Key(subkey, name)).toString().trimmed();
    if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1")) return true;
    if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || v == QLatin1String("0")) return false;
    // Missing or other text, such as "yes", is neither true nor false.
    return def;
}

void SettingsStore::SetString(const QString& subkey, const QString& name, const QString& value) {
    settings->setValue(Key(subkey, name), value);
}
void SettingsStore::SetInt(const QString& subkey, const QString& name, int value) {
    settings->setValue(Key(subkey, name), QString::number(value));
}
void SettingsStore::SetBool(const QString& subkey, const QString& name, bool value) {
    settings->setValue(Key(subkey, name), value ? QStringLiteral("True") : QStringLiteral("False"));
}
void SettingsStore::Remove(const QString& subkey, const QString& name) {
    settings->remove(Key(subkey, name));
}
void SettingsStore::Sync() {
    if (!usable) return;
    settings->sync();
    if (settings->status() != QSettings::AccessError || reportedUnwritable) return;
    reportedUnwritable = true;
    const QString text = QStringLiteral("the settings cannot be saved to %1 (read-only or not a file); "
                                        "changes of this run are not kept")
                             .arg(QDir::toNativeSeparators(settings->fileName()));
    if (notice)
        notice(text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace qh
