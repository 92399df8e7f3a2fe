/*
 * Checks that windows, dialogs and the qhtool command line show their texts in the chosen
 * language. The widget tests install the translators first, then build the real windows, gather
 * the texts they hold and look for known captions or for German source texts taken from the .ts
 * file. The command line tests run qhtool as a process and compare what it prints in German and in
 * English. The installed translators are state of the whole process, so the order matters:
 * language first, widgets second, and a return to German after each test.
 */
#include "base/Language.h"
#include "base/SettingsStore.h"
#include "params/ParamCompareDialog.h"
#include "params/ParamDiff.h"
#include "params/ParamRecord.h"
#include "sim/SimBoard.h"
#include "tests/common/ProgramUnderTest.h"
#include "tests/common/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QXmlStreamReader>
#include <tuple>

using namespace qh;

namespace {

// The German source texts whose English differs, as the .ts has them.
QStringList GermanSources() {
    // QH_TEST_DATA must name the test data folder, as the translations are looked up beside it. A
    // missing file ends the whole run at once: with an empty list the search for German texts
    // would find nothing and pass.
    QFile ts(qEnvironmentVariable("QH_TEST_DATA") +
             QStringLiteral("/../translations/quendelhorn-tool_en.ts"));
    if (!ts.open(QIODevice::ReadOnly)) qFatal("no .ts: %s", qPrintable(ts.fileName()));
    QStringList out;
    QXmlStreamReader xml(&ts);
    // Kept across the loop because the .ts format puts the source before its translation in each
    // message, so the last source read belongs to the translation that follows.
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // A message whose translation equals its source is left out, since such a text is no sign
        // of German. An empty translation differs from its source and therefore counts.
        if (xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation") && xml.readElementText() != source)
            out << source;
    }
    return out;
}

// Goes down into submenus by calling itself, so an entry at any depth is collected. Empty texts
// are added too; VisibleTexts() removes them at the end.
void AddActions(const QList<QAction*>& actions, QStringList& out) {
    for (QAction* a : actions) {
        out << a->text() << a->toolTip();
        if (QMenu* m = a->menu()) {
            out << m->title();
            AddActions(m->actions(), out);
        }
    }
}

// What a user reads in a window: captions, labels, buttons, tabs, hints, menu entries.
QStringList VisibleTexts(QWidget* window) {
    QStringList out{window->windowTitle()};
    // The search is recursive and does not ask whether a widget is shown, so the pages behind the
    // current tab are covered and the windows need not be opened. It does not return the window
    // itself, hence the prepend.
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        out << w->toolTip();
        AddActions(w->actions(), out);
        if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) out << b->text();
        // A tool button's menu need not be among the button's own actions. Texts collected twice
        // do no harm, as the callers just search the list.
        if (auto* t = qobject_cast<QToolButton*>(w); t && t->menu()) AddActions(t->menu()->actions(), out);
        if (auto* g = qobject_cast<QGroupBox*>(w)) out << g->title();
        if (auto* e = qobject_cast<QLineEdit*>(w)) out << e->placeholderText();
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                out << tabs->tabText(i);
    }
    out.removeAll(QString());
    return out;
}

// A German text among the visible ones: the whole text, or a word group of it.
QStringList GermanAmong(const QStringList& visible, const QStringList& german) {
    QStringList found;
    for (const QString& g : german) {
        // Sources may carry blanks at their ends, so both sides are compared trimmed.
        const QString t = g.trimmed();
        if (t.isEmpty()) continue;
        // Short words ("an", "aus") are English words too: only whole texts count.
        const QRegularExpression inside(
            QStringLiteral("(^|\\W)%1($|\\W)").arg(QRegularExpression::escape(t)));
        // The limit is six characters: "aus" counts only if it is the whole visible text, while
        // "Verbinde" with its eight is also found as a word inside a longer sentence.
        for (const QString& v : visible)
            if (v.trimmed() == t || (t.size() >= 6 && inside.match(v).hasMatch()))
                found << t + " in \"" + v + '"';
    }
    return found;
}

// The four windows as "/no_qh" starts them: the editor's pages are there without a board.
struct Program {
    // The order of the members matters: the windows are built on the session, and the pointers are
    // read from the finished windows. Destruction runs backwards, so the windows go before the
    // session they refer to.
    BoardSession session;
    ProgramWindows windows{session, true};
    MainWindow* const main = windows.main;
    DebugWindow* const debug = windows.debug;
    ParameterEditor* const editor = windows.editor;
    VersionsWindow* const versions = windows.versions;
};

QStringList AllVisible(Program& p) {
    QStringList out;
    // The list's type is spelled out because the four pointers have different classes and no
    // common type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{p.main, p.debug, p.editor, p.versions})
        out += VisibleTexts(w);
    return out;
}

} // namespace

class TestWindowsLanguage : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function, also after a failed one, so
    // LampMenuStoresTheChoice(), which installs nothing itself, does not inherit English.
    void cleanup() { InstallTranslators(UiLanguage::German); }

    void EnglishWindowsShowNoGermanText() {
        // Declared before the windows, so the temporary settings outlive them.
        test::TempSettings settings;
        InstallTranslators(UiLanguage::English);
        Program p;
        const QStringList found = GermanAmong(AllVisible(p), GermanSources());
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        // Free of German is not enough (an empty window is): known captions stand there in English.
        const QStringList visible = AllVisible(p);
        // Each caption must equal a whole collected text; a part of one is not enough. The double
        // && is Qt's way to write a literal ampersand in a caption, and text() returns it
        // undoubled by nothing, so it is expected here as well.
        for (const char* english : {"Motor test active", "Flash controller && terminal...",
                                    "Backup before update", "Reconnect automatically", "Parameter set:"})
            QVERIFY2(visible.contains(QString::fromUtf8(english)), english);
        // QH_SCREENSHOT_DIR=folder keeps a picture of each window (each tab) in English.
        if (const QString dir = qEnvironmentVariable("QH_SCREENSHOT_DIR"); !dir.isEmpty()) {
            const std::pair<const char*, QWidget*> windows[] = {
                {"main", p.main}, {"debug", p.debug}, {"editor", p.editor}, {"versions", p.versions}};
            for (const auto& [name, w] : windows) {
                w->show();
                QTest::qWait(300);
                QTabWidget* tabs = w->findChild<QTabWidget*>();
                // The main window gives one picture even if it holds tabs, and so does a window
                // without any. The others give one per tab, numbered from 0, such as
                // en-debug-0.png.
                const int pages = tabs && w != p.main ? tabs->count() : 1;
                for (int i = 0; i < pages; ++i) {
                    if (pages > 1) tabs->setCurrentIndex(i);
                    QTest::qWait(200);
                    w->grab().save(
                        QStringLiteral("%1/en-%2-%3.png").arg(dir, QString::fromUtf8(name)).arg(i));
                }
                w->hide();
            }
        }
    }

    void GermanWindowsShowTheirTexts() {
        test::TempSettings settings;
        InstallTranslators(UiLanguage::German);
        Program p;
        const QStringList visible = AllVisible(p);
        for (const char* german :
             {"Motortest aktiv", "Controller flashen && Terminal...", "Sicherung vor dem Update",
              "Automatisch wieder verbinden", "Parameterset:", "Sprache (ab dem nächsten Start)"})
            QVERIFY2(visible.contains(QString::fromUtf8(german)), german);
    }

    // The compare view and qhtool's tables name the fields in the language; the JSON keeps them.
    void FieldNamesFollowTheLanguage() {
        InstallTranslators(UiLanguage::English);
        ParamRecord board, file;
        file.Value(2) = 7; // the altitude setpoint
        ParamCompareDialog dialog(board, file);
        QStringList visible = VisibleTexts(&dialog);
        const auto* table = dialog.findChild<QTableWidget*>();
        // Table cells are items, not widgets, so VisibleTexts() does not reach them. A cell that
        // was never filled has no item and is skipped.
        for (int r = 0; r < table->rowCount(); ++r)
            for (int c = 0; c < table->columnCount(); ++c)
                if (table->item(r, c)) visible << table->item(r, c)->text();
        const QStringList found = GermanAmong(visible, GermanSources());
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        QVERIFY(DescribeRecord(board).contains(QLatin1String("Altitude setpoint:")));
        // ParamFields() is read while English is installed, so finding the German caption proves
        // that the field table itself is not translated, only its display.
        bool keptForJson = false;
        for (const ParamField& f : ParamFields())
            keptForJson |= f.caption.startsWith(QString::fromUtf8("SollHöhe:"));
        QVERIFY(keptForJson);
    }

    // Qt's own buttons speak the program's language: German from Debian's Qt translations.
    void StandardButtonsFollowTheLanguage() {
        // Checked first so that a missing package is named as the cause, instead of a puzzling
        // mismatch of button texts below.
        QVERIFY2(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                               QStringLiteral("/qtbase_de.qm")),
                 "Qt's German translations are missing (qt6-translations-l10n)");
        for (const auto& [language, yes, no] : {std::tuple{UiLanguage::German, "&Ja", "&Nein"},
                                                std::tuple{UiLanguage::English, "&Yes", "&No"}}) {
            InstallTranslators(language);
            // Built anew for each language, after its translators are in place, because the
            // standard buttons get their texts when they are created. The & in the expected texts
            // marks the shortcut letter.
            QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(box.button(QMessageBox::Yes)->text(), QString::fromUtf8(yes));
            QCOMPARE(box.button(QMessageBox::No)->text(), QString::fromUtf8(no));
        }
    }

    // The language choice in the port lamp's menu is stored for the next start.
    void LampMenuStoresTheChoice() {
        test::TempSettings settings;
        Program p;
        auto* menu = p.main->findChild<QMenu*>(QStringLiteral("languageMenu"));
        QVERIFY(menu);
        // trigger() acts as a click would, without opening the menu. The choice is then read back
        // through a new Settings object, not from the menu's own state.
        menu->findChild<QAction*>(QStringLiteral("Language_en"))->trigger();
        QCOMPARE(Settings().String(QStringLiteral("Setup"), QStringLiteral("Language")),
                 QStringLiteral("en"));
        QString problem;
        QCOMPARE(ChooseLanguage({}, &problem), UiLanguage::English);
        menu->findChild<QAction*>(QStringLiteral("Language_system"))->trigger();
        QCOMPARE(ChooseLanguage({}, &problem), UiLanguage::German); // the test runs under C.UTF-8
    }

    // qhtool's help and each command's help in both languages: a command whose texts are
    // not marked, or have no English, prints the same in both.
    void QhtoolHelpFollowsTheLanguage() {
        // Run without --language, so the German output rests on the locale that the test hands
        // down.
        const test::ToolRun de = test::RunQhtool({QStringLiteral("--help")});
        const test::ToolRun en =
            test::RunQhtool({QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("--help")});
        QCOMPARE(de.exitCode, 0);
        QCOMPARE(en.exitCode, 0);
        QVERIFY2(de.out.contains(QLatin1String("\nBefehle:\n")) &&
                     !de.out.contains(QLatin1String("commands:")),
                 qPrintable(de.out));
        QVERIFY2(en.out.contains(QLatin1String("\ncommands:\n")) &&
                     en.out.contains(QLatin1String("usage: qhtool [--settings FILE] COMMAND [OPTIONS]")),
                 qPrintable(en.out));
        // Takes a name after exactly two blanks at the start of a line: "  monitor" gives
        // "monitor", while an option such as "  --settings" or a deeper indented line gives
        // nothing. The multiline option lets ^ match at each line.
        static const QRegularExpression commandLine(QStringLiteral("^  ([a-z][a-z0-9-]*)"),
                                                    QRegularExpression::MultilineOption);
        QStringList names;
        for (auto it = commandLine.globalMatch(en.out); it.hasNext();)
            names << it.next().captured(1);
        // Guards the loop below: if the pattern matched no command, the loop would check nothing
        // and the test would still pass.
        QVERIFY(names.contains(QLatin1String("monitor")) && names.contains(QLatin1String("update")));
        for (const QString& name : names) {
            const test::ToolRun cmdDe = test::RunQhtool({name, QStringLiteral("--help")});
            const test::ToolRun cmdEn = test::RunQhtool(
                {QStringLiteral("--language"), QStringLiteral("en"), name, QStringLiteral("--help")});
            QVERIFY2(cmdDe.out.startsWith(QStringLiteral("Aufruf: qhtool ") + name), qPrintable(cmdDe.out));
            QVERIFY2(cmdEn.out.startsWith(QStringLiteral("usage: qhtool ") + name), qPrintable(cmdEn.out));
            // Compared from the second line on, because the first differs anyway through "Aufruf"
            // and "usage" and would hide a help text without a translation.
            QVERIFY2(cmdDe.out.section(QLatin1Char('\n'), 1) != cmdEn.out.section(QLatin1Char('\n'), 1),
                     qPrintable(name));
        }
    }

    // qhtool follows LANG; under C it speaks German.
    void MonitorSpeaksTheSystemsLanguage_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("absent");
        QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << QStringList()
                               << "Connecting to the Steer-Board on"
                               << "Verbinde";
        QTest::newRow("C") << QByteArray("C.UTF-8") << QStringList() << "Verbinde mit dem Steer-Board an"
                           << "Connecting";
        // The option must win over the locale, so the two contradict each other here.
        QTest::newRow("--language en under de_DE")
            << QByteArray("de_DE.UTF-8") << QStringList{QStringLiteral("--language"), QStringLiteral("en")}
            << "Connecting to the Steer-Board on"
            << "Verbinde";
    }
    void MonitorSpeaksTheSystemsLanguage() {
        QFETCH(QByteArray, locale);
        QFETCH(QStringList, extra);
        QFETCH(QString, expected);
        QFETCH(QString, absent);
        test::TempSettings settings;
        sim::SimHost host;
        QString error;
        QVERIFY2(host.Start(&error), qPrintable(error));
        // LC_ALL outranks LANG and the other LC_ variables, and the child process inherits it.
        qputenv("LC_ALL", locale);
        const test::ToolRun run = test::RunQhtool(
            QStringList{QStringLiteral("--settings"), settings.Path()} + extra +
            QStringList{QStringLiteral("monitor"), QStringLiteral("--port"), host.DevicePath(),
                        QStringLiteral("--duration"), QStringLiteral("1")});
        // Set back before the first check, because a failing check returns at once and would leave
        // the row's locale to the tests after it.
        qputenv("LC_ALL", "C.UTF-8");
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(expected) && !run.out.contains(absent), qPrintable(run.out));
    }
};

QTEST_MAIN(TestWindowsLanguage)
#include "test_windows_language.moc"
