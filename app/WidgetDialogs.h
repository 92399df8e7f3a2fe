#pragma once
#include "base/Dialogs.h"

class QFileDialog;
class QWidget;

namespace qh {

// The desktop program's dialogs: message boxes and the platform's file dialogs.
class WidgetDialogs : public Dialogs {
public:
    void Message(const QString& caption, const QString& text, MsgIcon icon) override;
    // No is the default button and the answer to Escape.
    bool AskYesNo(const QString& caption, const QString& text, MsgIcon icon) override;
    bool AskYesNoDefaultYes(const QString& caption, const QString& text, MsgIcon icon) override;
    // Yes, No and Cancel; Cancel is the answer to Escape and to closing the box.
    Reply AskYesNoCancel(const QString& caption, const QString& text, MsgIcon icon, Reply byDefault) override;
    QString OpenFile(const QString& title, const QString& filter, const QString& initialDir,
                     const QString& defaultExt) override;
    QString SaveFile(const QString& title, const QString& filter, const QString& initialDir,
                     const QString& defaultExt, bool confirmOverwrite) override;
    void ShowException(const QString& text) override;
};

// "Text (*.a)|*.a;*.b|All|*.*" into Qt's "Text (*.a) (*.a *.b);;All (*.*)".
QString QtFilter(const QString& systemFilter);
// Sets the filter on dialog so that each entry shows its name once, as the system's dialog does.
void ApplyFilter(QFileDialog& dialog, const QString& systemFilter);

} // namespace qh
