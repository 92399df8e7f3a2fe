#pragma once
#include "app/TerminalScreen.h"

#include <QAbstractScrollArea>
#include <QByteArrayView>
#include <QColor>
#include <QStringList>

// terminal: draws a TerminalScreen (everything received and the coloured console
// output of every operation; 80 columns, long lines wrapped, a bounded scrollback so
// that hours of traffic keep it fast and its memory flat). Repaints are coalesced to
// a frame rate and cover only the rows that changed.
class TerminalWidget : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Lines kept above the visible screen.
    static constexpr int DefaultScrollback = qh::TerminalScreen::DefaultScrollback;
    static constexpr int DefaultColumns = qh::TerminalScreen::DefaultColumns;
    static constexpr int DefaultRows = qh::TerminalScreen::DefaultRows;
    static constexpr int DefaultFontSize = 8;
    // At most one repaint per frame, however fast the bytes come; ten a second keep a
    // stream readable and cost half of what the board's twenty answers a second would.
    static constexpr int FrameIntervalMs = 100;
    static constexpr int FrameSlackMs = 15;

    explicit TerminalWidget(QWidget* parent = nullptr);
    ~TerminalWidget() override;

    // Received bytes. Escape sequences may be split over calls.
    void Feed(QByteArrayView bytes);
    // Console output in a colour; \n and \r act as LF and CR. The colour returns to
    // white afterwards.
    void WriteText(const QString& text, const QColor& colour);
    // Empties screen and scrollback; the cursor goes home.
    void Clear();

    void SetColumns(int columns);
    int Columns() const;
    void SetRows(int rows);
    int Rows() const;
    void SetFontSize(int points);
    void SetScrollback(int lines);
    int Scrollback() const;

    const qh::TerminalScreen& Screen() const;
    // What the terminal holds, scrollback first, one entry per line; a line wrapped
    // over several rows is one entry.
    QStringList Lines() const;
    // Colour of a character of Lines()[line]; invalid past the line's rows.
    QColor ColourAt(int line, int column) const;
    // The rows as shown, each at most Columns() wide.
    QStringList DisplayRows() const;
    // The lines joined by LF, as the accessibility bus reads them.
    QString AccessibleText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Impl;
    Impl* d;
    void ScheduleFrame();
    void GeometryChanged();
    void SyncScrollBar();
    void ShowFrame();
    void AnnounceNewLines();
    void UpdateFont(int points);
};
