#pragma once
#include <QAbstractScrollArea>
#include <QByteArrayView>
#include <QColor>
#include <QStringList>

// ComTerminal1: shows everything received (Windows-1252 text with the VT100/ANSI
// subset a board uses: CR, LF, BS, SGR colours, clear screen, cursor home) and the
// coloured console output of every operation. 80 columns, long lines wrapped,
// a bounded scrollback so that hours of traffic keep it fast and its memory flat.
class TerminalWidget : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int DefaultScrollback = 5000;

    explicit TerminalWidget(QWidget* parent = nullptr);
    ~TerminalWidget() override;

    // Received bytes.
    void Feed(QByteArrayView bytes);
    // Console output in a colour; the colour returns to white afterwards.
    void WriteText(const QString& text, const QColor& colour);
    void Clear();

    void SetColumns(int columns);
    int Columns() const;
    void SetRows(int rows);
    void SetFontSize(int points);
    void SetScrollback(int lines);

    // What the terminal holds, scrollback first, one entry per line (for tests).
    QStringList Lines() const;
    QColor ColourAt(int line, int column) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Impl;
    Impl* d;
};
