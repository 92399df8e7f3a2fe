#pragma once
#include <QString>

namespace qh {

enum class MsgIcon { None, Error, Warning, Information, Question };
// The answer to a question that offers a way out besides No.
enum class Reply { Yes, No, Cancel };

// Every message box, question and file dialog of the system goes through here, so
// tests can install a scripted implementation and the command line a text one.
// Filters are written as the system writes them: "Text (*.a)|*.a|All|*.*".
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void Message(const QString& caption, const QString& text, MsgIcon icon) = 0;
    // true for Yes. For a question whose No changes nothing: Escape and closing the box say No.
    virtual bool AskYesNo(const QString& caption, const QString& text, MsgIcon icon = MsgIcon::Question) = 0;
    // The same with Yes as the default answer: only where Yes gives back what the user
    // had (the EEPROM after an ISP write). Escape still answers No.
    virtual bool AskYesNoDefaultYes(const QString& caption, const QString& text,
                                    MsgIcon icon = MsgIcon::Question) {
        return AskYesNo(caption, text, icon);
    }
    // For a question whose No acts too (Yes and No both go on with what it belongs to):
    // Escape, closing the box and its Cancel leave that undone. Return takes byDefault.
    // Where no one can cancel (a text prompt), the Yes/No question.
    virtual Reply AskYesNoCancel(const QString& caption, const QString& text, MsgIcon icon,
                                 Reply /*byDefault*/ = Reply::No) {
        return AskYesNo(caption, text, icon) ? Reply::Yes : Reply::No;
    }
    // empty result: cancelled
    virtual QString OpenFile(const QString& title, const QString& filter, const QString& initialDir,
                             const QString& defaultExt = {}) = 0;
    virtual QString SaveFile(const QString& title, const QString& filter, const QString& initialDir,
                             const QString& defaultExt, bool confirmOverwrite) = 0;
    // The application's standard display of an error that ended a handler.
    virtual void ShowException(const QString& text) { Message(QString(), text, MsgIcon::Error); }
};

// Answers at once and shows nothing: every question No or cancelled, every file dialog cancelled.
// The program's dialogs before a real implementation is installed; also for fuzzing.
class QuietDialogs : public Dialogs {
public:
    void Message(const QString&, const QString&, MsgIcon) override {}
    bool AskYesNo(const QString&, const QString&, MsgIcon) override { return false; }
    Reply AskYesNoCancel(const QString&, const QString&, MsgIcon, Reply) override { return Reply::Cancel; }
    QString OpenFile(const QString&, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFile(const QString&, const QString&, const QString&, const QString&, bool) override {
        return {};
    }
    void ShowException(const QString&) override {}
};

// The application's title (the caption of its standard error display). Kept apart
// from Qt's display name, which the window system would append to every caption.
QString ApplicationTitle();

Dialogs& TheDialogs();
// Installs d (not owned) as the dialogs of the program; nullptr restores the quiet default.
void SetDialogs(Dialogs* d);

} // namespace qh
