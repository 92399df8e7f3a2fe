/*
 * Turns the program's requests for messages, answers and file names into modal Qt dialogs. Each
 * call builds its dialog on the stack, blocks in exec() and reduces the outcome to a bool, a Reply
 * or a path, so nothing is kept between calls. File dialogs first pass their filter through
 * ApplyFilter, which has QtFilter translate it.
 */
#include "app/WidgetDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace qh {

QString QtFilter(const QString& systemFilter) {
    const QStringList parts = systemFilter.split(QLatin1Char('|'));
    QStringList out;
    // Names and patterns come in pairs; a last name without patterns is dropped: "A|*.a|B" has
    // three parts, and the loop ends at i = 2.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt takes the last pair of brackets as the patterns, so brackets within the name stay
        // text.
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

void ApplyFilter(QFileDialog& dialog, const QString& systemFilter) {
    dialog.setNameFilter(QtFilter(systemFilter));
    // The system shows a filter by its name alone; the name often lists the
    // patterns itself ("HEX-Datei (*.hex,*.hcx)"), so Qt's added list would repeat them.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
}

namespace {
// Without a default label, a compiler that warns of unhandled enumerators points here when MsgIcon
// grows.
QMessageBox::Icon ToIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
// Looked up at each call, so a box opens over whichever window is active then; null when none is,
// and the box has no parent.
QWidget* Parent() {
    return QApplication::activeWindow();
}
} // namespace

void WidgetDialogs::Message(const QString& caption, const QString& text, MsgIcon icon) {
    QMessageBox box(ToIcon(icon), caption, text, QMessageBox::Ok, Parent());
    box.exec();
}

// Most questions start something on the board or write a file (the motor test, the
// EEPROM, a restore, a download): Return and Escape must never be the way into it.
namespace {
// Return gives defaultButton, but Escape gives No whatever the default is.
bool Ask(const QString& caption, const QString& text, QMessageBox::Icon icon, QWidget* parent,
         QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
} // namespace

bool WidgetDialogs::AskYesNo(const QString& caption, const QString& text, MsgIcon icon) {
    return Ask(caption, text, ToIcon(icon), Parent(), QMessageBox::No);
}

// Here Return agrees; Escape still declines.
bool WidgetDialogs::AskYesNoDefaultYes(const QString& caption, const QString& text, MsgIcon icon) {
    return Ask(caption, text, ToIcon(icon), Parent(), QMessageBox::Yes);
}

Reply WidgetDialogs::AskYesNoCancel(const QString& caption, const QString& text, MsgIcon icon,
                                    Reply byDefault) {
    QMessageBox box(ToIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    Parent());
    // Any byDefault other than Yes or No makes Cancel the default button.
    box.setDefaultButton(byDefault == Reply::Yes  ? QMessageBox::Yes
                         : byDefault == Reply::No ? QMessageBox::No
                                                  : QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Reply::Yes;
    case QMessageBox::No:
        return Reply::No;
    default:
        return Reply::Cancel;
    }
}

// The default extension is ignored: only an existing file can be chosen, so no name needs
// completing. An empty string means the user cancelled.
QString WidgetDialogs::OpenFile(const QString& title, const QString& filter, const QString& initialDir,
                                const QString&) {
    QFileDialog dialog(Parent(), title, initialDir);
    ApplyFilter(dialog, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

QString WidgetDialogs::SaveFile(const QString& title, const QString& filter, const QString& initialDir,
                                const QString& defaultExt, bool confirmOverwrite) {
    QFileDialog dialog(Parent(), title, initialDir);
    ApplyFilter(dialog, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Completes a name typed without a suffix: "copy" with "ini" becomes "copy.ini".
    dialog.setDefaultSuffix(defaultExt);
    // Qt asks before overwriting unless told otherwise, so only the refusal needs an option.
    if (!confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

void WidgetDialogs::ShowException(const QString& text) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok, Parent());
    box.exec();
}

} // namespace qh
