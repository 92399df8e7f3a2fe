#pragma once
#include "base/Dialogs.h"
#include "link/ReceiveDispatch.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <deque>
#include <vector>

namespace qh::test {

// Records every dialog and gives scripted answers (No and cancel when none is left).
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString kind; // "message", "question", "open", "save", "exception"
        QString caption;
        QString text;
        MsgIcon icon = MsgIcon::None;
    };
    ScriptedDialogs() { SetDialogs(this); }
    ~ScriptedDialogs() override { SetDialogs(nullptr); }

    void Message(const QString& caption, const QString& text, MsgIcon icon) override;
    bool AskYesNo(const QString& caption, const QString& text, MsgIcon icon) override;
    // Recorded as "question-yes"; without a scripted answer, the default: Yes.
    bool AskYesNoDefaultYes(const QString& caption, const QString& text, MsgIcon icon) override;
    Reply AskYesNoCancel(const QString& caption, const QString& text, MsgIcon icon, Reply byDefault) override;
    QString OpenFile(const QString& title, const QString& filter, const QString& initialDir,
                     const QString& defaultExt) override;
    QString SaveFile(const QString& title, const QString& filter, const QString& initialDir,
                     const QString& defaultExt, bool confirmOverwrite) override;
    void ShowException(const QString& text) override;

    // A scripted answer: true or false, or a Reply (Cancel says No to AskYesNo, as
    // Escape does to its box).
    struct Answer {
        Answer(bool yes) : reply(yes ? Reply::Yes : Reply::No) {}
        Answer(Reply r) : reply(r) {}
        Reply reply;
    };
    std::deque<Answer> answers; // for AskYesNo and AskYesNoCancel
    std::deque<QString> files;  // for OpenFile / SaveFile; "" cancels
    std::vector<Shown> shown;
    QStringList Texts(const QString& kind = {}) const;
    QString lastInitialDir;
};

// Points the settings store at a fresh INI file for the test's life.
class TempSettings {
public:
    TempSettings();
    ~TempSettings();
    QString Path() const { return path; }
    QString Dir() const { return dir.path(); }

private:
    QTemporaryDir dir;
    QString path;
};

// A FIFO made at path, with a reader held open (non-blocking) so that a write which
// got through cannot block the test.
class HeldFifo {
public:
    explicit HeldFifo(const QString& path);
    ~HeldFifo();
    bool Made() const { return reader >= 0; }
    // Still a FIFO, and nothing was written into it.
    bool Untouched() const;

private:
    QString path;
    int reader = -1;
};

// Folder of the test fixtures (tests/ in the source tree).
QString DataDir();

// One frame on the wire, as the board or the program sends it.
QByteArray Frame(char letter, uint8_t address, const std::vector<uint8_t>& payload);
// bytes as a received payload in storage (RxPayloadSize bytes, zero after bytes).
Payload P(const std::vector<uint8_t>& bytes, uint8_t* storage);
// qhtool as a user runs it, with events running meanwhile (a simulated board in this
// process keeps answering); killed after timeoutMs.
struct ToolRun {
    int exitCode = -1; // -1: it crashed or was killed
    QString out, err;
};
ToolRun RunQhtool(const QStringList& args, int timeoutMs = 30000);
// An Intel HEX file of 600 bytes of program from address 0 (byte i is i * 7); data gets
// the program bytes.
QByteArray SmallFirmwareHex(QByteArray* data = nullptr);
// The same pattern over size bytes (a multiple of 16): 48 KiB keep a throttled board busy
// for seconds.
QByteArray FirmwareHex(int size, QByteArray* data = nullptr);

// A window's control found by its object name; a missing one ends the test run, so
// a renamed control cannot pass for an absent one.
template <class T> T* Control(const QObject* window, const char* name) {
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found) qFatal("no control %s of type %s", name, T::staticMetaObject.className());
    return found;
}

} // namespace qh::test
