// The windows as a window manager frames them (openbox on an X server of the test's own,
// see tests/app/with_openbox), at the screen scale of QT_SCALE_FACTOR: a window opens
// where it was when it closed, start after start, and lies on the screen title bar and
// all.
#include "app/MainWindow.h"
#include "app/program/ProgramWindows.h"
#include "base/SettingsStore.h"
#include "base/Wait.h"
#include "debug/DebugWindow.h"
#include "link/BoardSession.h"
#include "params/ParameterEditor.h"
#include "tests/common/TestSupport.h"
#include "update/VersionsWindow.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace qh;

namespace {

constexpr int FrameTimeoutMs = 5000;
constexpr int Starts = 5;

// The window system's frame, read afresh (the widget's copy follows only its moves).
QRect FrameOf(const QWidget* w) {
    return w->windowHandle() ? w->windowHandle()->frameGeometry() : w->frameGeometry();
}

// The window is on the screen in the frame the window manager gave it.
bool Framed(QWidget* w) {
    return QTest::qWaitFor([w] { return w->isVisible() && FrameOf(w).top() < w->geometry().top(); },
                           FrameTimeoutMs);
}

QString Text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// On the screen, frame included; the window manager may still be moving it there.
bool OnScreen(QWidget* w, QString* seen) {
    const bool on = QTest::qWaitFor([w] { return w->screen()->availableGeometry().contains(FrameOf(w)); },
                                    FrameTimeoutMs);
    *seen = Text(FrameOf(w)) + QStringLiteral(" on ") + Text(w->screen()->availableGeometry());
    return on;
}

} // namespace

class WindowPlacesTest : public QObject {
    Q_OBJECT
    test::ScriptedDialogs dialogs;

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server with a window manager (tests/app/with_openbox)");
    }

    // Five starts in a row: the debug window and the main window open at the place they
    // were closed at (the stored place is the frame's corner, as it always was).
    void windowsStayWherePut_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("debug") << "debug";
        QTest::newRow("main") << "main";
    }
    void windowsStayWherePut() {
        QFETCH(QString, window);
        test::TempSettings settings;
        const bool debug = window == QLatin1String("debug");
        const QString subkey = debug ? QStringLiteral("Debug") : QStringLiteral("Setup");
        const QString prefix = debug ? QStringLiteral("FDebug_") : QStringLiteral("FMain_");
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Even, so that it is a whole number of the screen's pixels at every scale tried.
        const QPoint stored = screen.topLeft() + QPoint(screen.width() / 20 * 2, screen.height() / 16 * 2);
        Settings().SetInt(subkey, prefix + QStringLiteral("Left"), stored.x());
        Settings().SetInt(subkey, prefix + QStringLiteral("Top"), stored.y());
        for (int start = 1; start <= Starts; ++start) {
            BoardSession session;
            ProgramWindows windows(session, true);
            QWidget* w = debug ? static_cast<QWidget*>(windows.debug) : windows.main;
            if (debug) {
                windows.debug->closeProgram = [] {};
                w->show();
            } else {
                QVERIFY(windows.main->Start());
            }
            QVERIFY(Framed(w));
            QString seen;
            QVERIFY2(OnScreen(w, &seen), qPrintable(seen));
            // At the stored place, as near as the screen lets a window of its size.
            const QSize outer = FrameOf(w).size();
            const QPoint expected(qMin(stored.x(), screen.right() + 1 - outer.width()),
                                  qMin(stored.y(), screen.bottom() + 1 - outer.height()));
            const bool there =
                QTest::qWaitFor([&] { return FrameOf(w).topLeft() == expected; }, FrameTimeoutMs);
            QVERIFY2(there, qPrintable(QStringLiteral("start %1: %2, stored %3,%4")
                                           .arg(start)
                                           .arg(Text(FrameOf(w)))
                                           .arg(expected.x())
                                           .arg(expected.y())));
            w->close();
            SetTerminating(false); // the main window's close ends the program's waits
            QVERIFY(!w->isVisible());
        }
    }

    // Each window fits the screen with its frame, also where the screen is too small for
    // the window's designed size (a large scale): its title bar and its bottom edge stay
    // on the screen.
    void windowsFitTheScreenFrameIncluded_data() {
        QTest::addColumn<QString>("window");
        for (const char* w : {"debug", "versions", "editor", "main"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void windowsFitTheScreenFrameIncluded() {
        QFETCH(QString, window);
        test::TempSettings settings;
        BoardSession session;
        ProgramWindows windows(session, true);
        windows.debug->closeProgram = [] {};
        VersionsWindowSetup setup;
        setup.server = QStringLiteral("http://127.0.0.1:9");
        setup.programFolder = setup.userDataFolder = settings.Dir();
        setup.secretService = QStringLiteral("quendelhorn-tool-window-places");
        VersionsWindow versions(setup);
        QWidget* w = window == QLatin1String("debug")      ? static_cast<QWidget*>(windows.debug)
                     : window == QLatin1String("versions") ? static_cast<QWidget*>(&versions)
                     : window == QLatin1String("editor")   ? static_cast<QWidget*>(windows.editor)
                                                           : windows.main;
        if (w == windows.main)
            QVERIFY(windows.main->Start());
        else
            w->show();
        QVERIFY(Framed(w));
        QString seen;
        QVERIFY2(OnScreen(w, &seen), qPrintable(seen));
        // Shown again, it stays so.
        w->hide();
        w->show();
        QVERIFY(Framed(w));
        QVERIFY2(OnScreen(w, &seen), qPrintable(seen));
        w->close();
        SetTerminating(false);
    }
};

QTEST_MAIN(WindowPlacesTest)
#include "test_window_places.moc"
