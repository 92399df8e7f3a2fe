#pragma once
#include "firmware/Avrdude.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace qh::test {

// A tool folder holding the stand-in avrdude, an empty data folder, and a search
// path that finds no other avrdude; the stand-in's record goes to Log().
class IspFixture {
public:
    explicit IspFixture(bool withAvrdude = true) {
        IspPlaces& p = TheIspPlaces();
        p.toolDir = tool.path();
        p.dataDir = scratch.path() + QStringLiteral("/data");
        p.searchPath = QStringList{scratch.path() + QStringLiteral("/nobin")};
        if (withAvrdude) InstallAvrdude(tool.path());
        qputenv("QH_FAKE_AVRDUDE_LOG", Log().toLocal8Bit());
        qunsetenv("QH_FAKE_AVRDUDE_MODE");
        qunsetenv("QH_FAKE_AVRDUDE_READ");
        qunsetenv("QH_FAKE_AVRDUDE_EXIT");
        qputenv("QH_FAKE_AVRDUDE_GATE", (scratch.path() + QStringLiteral("/gate")).toLocal8Bit());
    }
    ~IspFixture() { TheIspPlaces() = IspPlaces(); }

    static void InstallAvrdude(const QString& dir) {
        const QString target = QDir(dir).filePath(AvrdudeProgramName());
        QFile::remove(target);
        QVERIFY(QFile::copy(DataDir() + QStringLiteral("/firmware/fake_avrdude.sh"), target));
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QString Log() const { return scratch.path() + QStringLiteral("/avrdude-args.txt"); }
    QString Gate() const { return scratch.path() + QStringLiteral("/gate"); }
    void OpenGate() const {
        QFile f(Gate());
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // What the stand-in recorded: its working folder first, then one line per argument.
    QStringList Recorded() const {
        QFile f(Log());
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    // Every call's arguments, one line per call, in order.
    QStringList Calls() const {
        QFile f(Log() + QStringLiteral(".calls"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    QString Backups() const { return scratch.path() + QStringLiteral("/Backups"); }
    // A file (with its folders) below the scratch folder.
    QString MakeFile(const QString& relative, const QByteArray& content = ":00000001FF\n") const {
        const QString path = scratch.path() + QStringLiteral("/files/") + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) return {};
        return path;
    }
    void WriteConfig(const QByteArray& text) const {
        QFile f(tool.filePath(AvrdudeConfigFileName));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    static QString Canonical(const QString& dir) { return QFileInfo(dir).canonicalFilePath(); }

    QTemporaryDir tool;
    QTemporaryDir scratch;
};

} // namespace qh::test
