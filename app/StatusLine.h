#pragma once
#include <QFrame>

class QLabel;

// statusLine: the main window's line of state under the terminal: the port and whether it
// is open, the board's version once known, whether the board answers (as text and colour),
// and the result of the last command.
class StatusLine : public QFrame {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    // port empty: none chosen.
    void ShowPort(const QString& port, bool open);
    // version empty: not known (yet, or no longer after an update).
    void ShowBoard(const QString& version, bool connected);
    void ShowResult(const QString& text, bool ok);

    bool Connected() const { return connected; }
    // What the line says, its parts joined as a screen reader reads them.
    QString Text() const;

private:
    void Refresh();

    QLabel* portLabel;
    QLabel* boardLabel;
    QLabel* stateLabel;
    QLabel* resultLabel;
    QString port;
    QString version;
    bool open = false;
    bool connected = false;
};
