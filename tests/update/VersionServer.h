/*
 * Serves a temporary copy of the fixture files from a Python process and learns its port from the
 * first line that process prints. Start() must have returned true before Server() and Base() give
 * a usable address. The destructor ends the process first; the folder it serves is removed after
 * that.
 */
#pragma once
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "tests/common/TestSupport.h"

// The test's own HTTP server (version_server.py) on 127.0.0.1, serving a copy
// of the fixtures that a test may change.
class VersionServer {
public:
    // script: version_server.py, or hostile_server.py for a server that misbehaves.
    bool Start(const QString& script = QStringLiteral("version_server.py")) {
        const QDir data(qh::test::DataDir() + QStringLiteral("/update/data"));
        for (const QString& f : data.entryList(QDir::Files))
            if (!QFile::copy(data.filePath(f), root.filePath(f))) return false;
        // Error output goes straight to the test's own, leaving standard output free for the port
        // line.
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start(QStringLiteral("python3"),
                   {qh::test::DataDir() + QStringLiteral("/update/") + script, root.path()});
        if (!proc.waitForStarted(StartTimeoutMs)) return false;
        while (!proc.canReadLine())
            if (!proc.waitForReadyRead(StartTimeoutMs)) return false;
        const QByteArray line = proc.readLine().trimmed();
        if (!line.startsWith("PORT ")) return false;
        // "PORT 8123" gives 8123; text that is no number gives 0, and the start counts as failed.
        port = line.mid(5).toInt();
        return port > 0;
    }
    ~VersionServer() {
        proc.kill();
        proc.waitForFinished(StartTimeoutMs);
    }
    QString Server() const { return QStringLiteral("127.0.0.1:%1").arg(port); }
    QString Base() const { return QStringLiteral("http://") + Server(); }
    QString RootFile(const QString& name) const { return root.filePath(name); }

    static constexpr int StartTimeoutMs = 10000;
    QTemporaryDir root;
    QProcess proc;
    int port = 0;
};
