#include "app/TerminalWidget.h"

#include "base/ui/ReadOnlyTextAccessible.h"

#include "base/ui/FontGlyphs.h"

#include <QAccessibleWidget>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr int MarginX = 2;
constexpr int MarginY = 1;

// The terminal's bar: every new line moves its range, but once the handle has its
// smallest length and sits at the bottom, most of those moves change no pixel of it.
// Those repaint nothing (nor the panel beneath it); hover, presses, a new size,
// style or palette repaint as always.
class TerminalScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    // Range, page and value at once: only the end state decides whether the bar repaints.
    void Set(int maximum, int page, int value) {
        holding = true;
        setRange(0, maximum);
        setPageStep(page);
        setValue(value);
        holding = false;
        if (const Look now = CurrentLook(); !(now == shown)) {
            shown = now;
            update();
        }
    }

protected:
    void sliderChange(SliderChange change) override {
        if (holding) return;
        const Look now = CurrentLook();
        if (change != SliderOrientationChange && shown == now) return;
        shown = now;
        QScrollBar::sliderChange(change);
    }

private:
    // What of the range and the value shows: where the handle is, and which ends it reached.
    struct Look {
        QRect handle;
        bool atMinimum = false, atMaximum = false, empty = false;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                option.sliderValue == option.minimum, option.sliderValue == option.maximum,
                option.minimum == option.maximum};
    }
    Look shown;
    bool holding = false;
};

// The terminal on the accessibility bus: its text is what it holds, scrollback first.
class TerminalAccessible : public qh::ReadOnlyTextAccessible {
public:
    explicit TerminalAccessible(TerminalWidget* t) : ReadOnlyTextAccessible(t, QAccessible::Terminal, true) {}
    const TerminalWidget* Terminal() const { return static_cast<const TerminalWidget*>(widget()); }
    QString Shown() const override { return Terminal()->AccessibleText(); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Shown();
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return TerminalWidget::tr("Terminal");
        return QAccessibleWidget::text(t);
    }
    using ReadOnlyTextAccessible::text;
    QAccessible::State state() const override {
        QAccessible::State s = ReadOnlyTextAccessible::state();
        s.multiLine = true;
        return s;
    }
};

QAccessibleInterface* TerminalAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("TerminalWidget"))
        if (auto* t = qobject_cast<TerminalWidget*>(object)) return new TerminalAccessible(t);
    return nullptr;
}

} // namespace

struct TerminalWidget::Impl {
    qh::TerminalScreen screen;
    // Counts the changes of the text, so the bus's copy of it is made once per change.
    quint64 changes = 0;
    quint64 accessibleChanges = ~quint64(0);
    QString accessibleText;
    // What a screen reader has been told: the whole lines up to here, as the screen's
    // dropped rows stood then.
    quint64 announcedChanges = 0;
    int announcedLines = 0;
    qint64 announcedDropped = 0;

    // View: follows the bottom unless the user has scrolled up; viewTop is then
    // the first shown row and moves with the rows dropped from the ring.
    bool follow = true;
    int viewTop = 0;
    qint64 viewDropped = 0; // the screen's dropped rows viewTop has followed
    bool syncing = false;
    QBasicTimer frame;
    QElapsedTimer sinceFrame; // since the last frame the timer showed
    bool frameAtOnce = false; // the timer shows the frame at the next pass
    bool frameDue = false;    // text came while the terminal was hidden

    // The rows the viewport shows, as the last frame took them: the painter draws
    // from here, so a frame can repaint just the rows that changed and move the rest.
    struct Screen {
        int rows = 0, columns = 0;
        qint64 top = 0; // line number of the first row
        std::vector<char16_t> chars;
        std::vector<uint8_t> colours;
        std::vector<int> lengths, cursor; // cursor: its column on that row, else -1
        std::vector<uint8_t> inRow;       // the row's ink stays inside its own row
        size_t Cell(int row, int col) const { return size_t(row) * size_t(columns) + size_t(col); }
        bool SameRow(int row, const Screen& other, int otherRow) const {
            const int n = lengths[size_t(row)];
            if (n != other.lengths[size_t(otherRow)] || cursor[size_t(row)] != other.cursor[size_t(otherRow)])
                return false;
            return std::equal(chars.begin() + Cell(row, 0), chars.begin() + Cell(row, n),
                              other.chars.begin() + other.Cell(otherRow, 0)) &&
                   std::equal(colours.begin() + Cell(row, 0), colours.begin() + Cell(row, n),
                              other.colours.begin() + other.Cell(otherRow, 0));
        }
    };
    Screen shown, next;
    // Per character: 0 not asked yet, 1 its ink stays inside the row, 2 it reaches into
    // the rows above or below (accents, descenders of some fonts).
    std::vector<uint8_t> inkInRow = std::vector<uint8_t>(0x10000, 0);
    QFontMetricsF metrics{QFont()};
    bool InkInRow(char16_t c) {
        uint8_t& known = inkInRow[c];
        if (known == 0) {
            // The pixels the glyph may touch, drawn on the row's baseline.
            const QRectF ink = metrics.boundingRect(QChar(c));
            known =
                std::floor(ascent + ink.top()) >= 0 && std::ceil(ascent + ink.bottom()) <= cellHeight ? 1 : 2;
        }
        return known == 1;
    }
    bool shownValid = false; // false: the next frame repaints everything
    QSize shownViewport;

    QFont font;
    qreal cellWidth = 8;
    int cellHeight = 14;
    int ascent = 11;

    // A run is drawn glyph by glyph on the cell grid, without shaping its text each time.
    FontGlyphs glyphs;

    // Rows dropped since the view last looked move its top up with the text it showed.
    void FollowDroppedRows() {
        const qint64 dropped = screen.DroppedRows() - viewDropped;
        viewDropped += dropped;
        viewTop = int(std::max<qint64>(0, viewTop - dropped));
    }

    // Rows top.. of the ring as the viewport shows them.
    void TakeScreen(Screen& out, int top, int shownRows) {
        const int columns = screen.Columns();
        out.rows = shownRows;
        out.columns = columns;
        out.top = screen.DroppedRows() + top;
        const size_t cells = size_t(shownRows) * size_t(columns);
        out.chars.resize(cells);
        out.colours.resize(cells);
        out.lengths.assign(size_t(shownRows), 0);
        out.cursor.assign(size_t(shownRows), -1);
        out.inRow.assign(size_t(shownRows), 1);
        const int count = screen.RowCount(), curRow = screen.CursorRow();
        for (int i = 0; i < shownRows && top + i < count; ++i) {
            const int n = screen.RowLength(top + i);
            const char16_t* text = screen.RowText(top + i);
            std::copy_n(text, n, out.chars.begin() + out.Cell(i, 0));
            std::copy_n(screen.RowColours(top + i), n, out.colours.begin() + out.Cell(i, 0));
            out.lengths[size_t(i)] = n;
            out.inRow[size_t(i)] = std::all_of(text, text + n, [this](char16_t c) { return InkInRow(c); });
            if (curRow == top + i) out.cursor[size_t(i)] = std::min(screen.CursorColumn(), columns - 1);
        }
    }
};

TerminalWidget::TerminalWidget(QWidget* parent) : QAbstractScrollArea(parent), d(new Impl) {
    setVerticalScrollBar(new TerminalScrollBar(Qt::Vertical, this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Window, Qt::black);
    viewport()->setPalette(pal);
    verticalScrollBar()->setSingleStep(1);
    UpdateFont(DefaultFontSize);
    static const bool factory = [] {
        QAccessible::installFactory(TerminalAccessibleFactory);
        return true;
    }();
    (void)factory;
}

QString TerminalWidget::AccessibleText() const {
    if (d->accessibleChanges != d->changes) {
        d->accessibleText = d->screen.Lines().join(QLatin1Char('\n'));
        d->accessibleChanges = d->changes;
    }
    return d->accessibleText;
}

TerminalWidget::~TerminalWidget() {
    delete d;
}

void TerminalWidget::Feed(QByteArrayView bytes) {
    d->screen.Feed(bytes);
    ScheduleFrame();
}

void TerminalWidget::WriteText(const QString& text, const QColor& colour) {
    d->screen.Write(text, colour.isValid() ? colour.rgb() : qh::TerminalScreen::DefaultColour);
    ScheduleFrame();
}

void TerminalWidget::Clear() {
    d->screen.Clear();
    d->announcedLines = 0;
    d->announcedDropped = d->screen.DroppedRows();
    d->FollowDroppedRows();
    d->follow = true;
    d->viewTop = 0;
    ScheduleFrame();
}

// A new geometry cuts the rows anew: the next frame repaints everything.
void TerminalWidget::GeometryChanged() {
    d->shownValid = false;
    updateGeometry();
    ScheduleFrame();
}

void TerminalWidget::SetColumns(int columns) {
    if (d->screen.SetColumns(columns)) GeometryChanged();
}
int TerminalWidget::Columns() const {
    return d->screen.Columns();
}

void TerminalWidget::SetRows(int rows) {
    if (d->screen.SetRows(rows)) GeometryChanged();
}
int TerminalWidget::Rows() const {
    return d->screen.Rows();
}

void TerminalWidget::SetScrollback(int lines) {
    if (d->screen.SetScrollback(lines)) GeometryChanged();
}
int TerminalWidget::Scrollback() const {
    return d->screen.Scrollback();
}

const qh::TerminalScreen& TerminalWidget::Screen() const {
    return d->screen;
}

void TerminalWidget::SetFontSize(int points) {
    UpdateFont(std::max(1, points));
}

void TerminalWidget::UpdateFont(int points) {
    const QString courier = QStringLiteral("Courier New");
    QFont f = QFontDatabase::families().contains(courier)
                  ? QFont(courier)
                  : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSize(points);
    d->font = f;
    setFont(f);
    const QFontMetricsF m(f);
    d->cellWidth = m.horizontalAdvance(QLatin1Char('M'));
    d->cellHeight = std::max(1, int(std::ceil(m.lineSpacing())));
    d->ascent = int(std::round(m.ascent()));
    d->metrics = m;
    std::fill(d->inkInRow.begin(), d->inkInRow.end(), 0);
    d->glyphs.SetFont(f);
    d->shownValid = false;
    updateGeometry();
    SyncScrollBar();
}

QStringList TerminalWidget::DisplayRows() const {
    return d->screen.DisplayRows();
}

QStringList TerminalWidget::Lines() const {
    return d->screen.Lines();
}

QColor TerminalWidget::ColourAt(int line, int column) const {
    const std::optional<qh::TerminalScreen::Rgb> rgb = d->screen.ColourAt(line, column);
    return rgb ? QColor(*rgb) : QColor();
}

QSize TerminalWidget::sizeHint() const {
    const int frame = 2 * frameWidth();
    const int w = int(std::ceil(d->screen.Columns() * d->cellWidth)) + 2 * MarginX + frame +
                  verticalScrollBar()->sizeHint().width();
    const int h = d->screen.Rows() * d->cellHeight + 2 * MarginY + frame;
    return {w, h};
}

void TerminalWidget::ScheduleFrame() {
    ++d->changes;
    // Hidden (the main window behind the debug window opened at start-up), the terminal
    // takes its frame when it is shown again.
    if (!isVisible()) {
        d->frameDue = true;
        return;
    }
    // The first change after a quiet spell shows at the next pass (a typed character
    // echoes at once); a stream shows one frame per interval. A change that comes at
    // most FrameSlackMs before the interval ends shows at once, and the timer waits that
    // much beyond it: bytes that come in regular passes (a poll cycle's answers) then
    // bring their frames with them instead of the timer waking the program on its own.
    const qint64 since = d->sinceFrame.isValid() ? d->sinceFrame.elapsed() : FrameIntervalMs;
    const bool due = since >= FrameIntervalMs - FrameSlackMs;
    if (d->frame.isActive() && (!due || d->frameAtOnce)) return;
    d->frameAtOnce = due;
    d->frame.start(due ? 0 : int(FrameIntervalMs - since + FrameSlackMs), this);
}

void TerminalWidget::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    if (!d->frameDue) return;
    d->frameDue = false;
    SyncScrollBar();
}

void TerminalWidget::timerEvent(QTimerEvent* event) {
    if (event->timerId() != d->frame.timerId()) return QAbstractScrollArea::timerEvent(event);
    d->frame.stop();
    d->sinceFrame.start();
    SyncScrollBar();
    AnnounceNewLines();
}

// Appended text reaches a screen reader as it reaches the screen, a frame at a time, and
// only in whole lines: a line still being written (the cursor stands in it) is told once
// it ends, so that a stream is not spelled out character by character.
void TerminalWidget::AnnounceNewLines() {
    if (!QAccessible::isActive() || d->announcedChanges == d->changes) return;
    d->announcedChanges = d->changes;
    const QStringList lines = d->screen.Lines();
    const int whole = int(lines.size()) - 1;
    // Rows dropped from the top took as many of the lines told with them.
    const qint64 dropped = d->screen.DroppedRows() - d->announcedDropped;
    d->announcedDropped = d->screen.DroppedRows();
    const int first = int(std::clamp<qint64>(d->announcedLines - dropped, 0, std::max(0, whole)));
    d->announcedLines = std::max(first, whole);
    if (whole <= first) return;
    int position = 0;
    for (int i = 0; i < first; ++i)
        position += int(lines[i].size()) + 1;
    QAccessibleTextInsertEvent inserted(
        this, position, lines.mid(first, whole - first).join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QAccessible::updateAccessibility(&inserted);
}

void TerminalWidget::SyncScrollBar() {
    const int visible = std::max(1, (viewport()->height() - MarginY) / d->cellHeight);
    d->FollowDroppedRows();
    const int maxTop = std::max(0, d->screen.RowCount() - visible);
    if (d->follow) d->viewTop = maxTop;
    d->viewTop = std::min(d->viewTop, maxTop);
    d->syncing = true;
    static_cast<TerminalScrollBar*>(verticalScrollBar())->Set(maxTop, visible, d->viewTop);
    d->syncing = false;
    ShowFrame();
}

// The user moved the bar: the view stays where he put it unless that is the bottom.
void TerminalWidget::scrollContentsBy(int, int) {
    if (d->syncing) return;
    d->FollowDroppedRows();
    QScrollBar* bar = verticalScrollBar();
    d->follow = bar->value() >= bar->maximum();
    d->viewTop = bar->value();
    ShowFrame();
}

// Takes the rows to show from the view's top and repaints what differs from what the
// viewport shows: rows the view moved past are moved with it (a scroll of the pixels
// already there), rows whose text, colours or cursor changed are drawn anew, with their
// neighbours where a glyph reaches out of its row. A repaint still pending moves with
// the pixels it belongs to, and draws what the frame took.
void TerminalWidget::ShowFrame() {
    QWidget* view = viewport();
    const int fullRows = std::max(1, (view->height() - MarginY) / d->cellHeight);
    d->FollowDroppedRows();
    d->TakeScreen(d->next, d->viewTop, fullRows + 1);
    const Impl::Screen& before = d->shown;
    const Impl::Screen& after = d->next;
    const qint64 moved = after.top - before.top;
    const bool whole = !d->shownValid || view->size() != d->shownViewport || after.rows != before.rows ||
                       after.columns != before.columns || std::abs(moved) >= after.rows;
    if (whole) {
        view->update();
    } else {
        if (moved != 0) {
            view->scroll(0, int(-moved * d->cellHeight));
            if (moved > 0) view->update(0, 0, view->width(), MarginY); // the margin took a row's pixels
        }
        for (int i = 0; i < after.rows; ++i) {
            const qint64 was = i + moved;
            const bool existed = was >= 0 && was < before.rows;
            if (existed && after.SameRow(i, before, int(was))) continue;
            // Text whose ink stayed and stays inside the row repaints the row alone.
            const bool inRow = after.inRow[size_t(i)] && (!existed || before.inRow[size_t(was)]);
            const int y = MarginY + i * d->cellHeight;
            if (inRow)
                view->update(0, y, view->width(), d->cellHeight);
            else
                view->update(0, y - d->cellHeight, view->width(), 3 * d->cellHeight);
        }
    }
    std::swap(d->shown, d->next);
    d->shownValid = true;
    d->shownViewport = view->size();
}

void TerminalWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    SyncScrollBar();
}

void TerminalWidget::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    for (const QRect& r : event->region())
        p.fillRect(r, Qt::black);
    p.setFont(d->font);
    const Impl::Screen& screen = d->shown;
    const QRegion& dirty = event->region();
    const int width = viewport()->width();
    for (int i = 0; i < screen.rows; ++i) {
        const int y = MarginY + i * d->cellHeight;
        // A row whose glyphs reach out of it is drawn for the dirty rows next to it as well.
        const QRect ink = screen.inRow[size_t(i)] ? QRect(0, y, width, d->cellHeight)
                                                  : QRect(0, y - d->cellHeight, width, 3 * d->cellHeight);
        if (!dirty.intersects(ink)) continue;
        const int length = screen.lengths[size_t(i)];
        const size_t base = screen.Cell(i, 0);
        // One drawText per run of equal colour; runs of blanks are skipped.
        for (int start = 0; start < length;) {
            const uint8_t colour = screen.colours[base + size_t(start)];
            int end = start + 1;
            while (end < length && screen.colours[base + size_t(end)] == colour)
                ++end;
            const auto* text = reinterpret_cast<const QChar*>(&screen.chars[base + size_t(start)]);
            const QStringView run(text, end - start);
            if (run.trimmed().size() > 0) {
                p.setPen(QColor(d->screen.PaletteColour(colour)));
                const QPointF origin(MarginX + start * d->cellWidth, y + d->ascent);
                if (d->glyphs.Lay(run, d->cellWidth))
                    d->glyphs.Draw(p, origin);
                else
                    p.drawText(origin, run.toString());
            }
            start = end;
        }
    }
    // The cursor, over the text: a bar under the cell the next character goes to.
    for (int i = 0; i < screen.rows; ++i)
        if (const int col = screen.cursor[size_t(i)]; col >= 0) {
            const QRectF bar(MarginX + col * d->cellWidth, MarginY + (i + 1) * d->cellHeight - 2,
                             d->cellWidth, 2);
            p.fillRect(bar, QColor(192, 192, 192));
        }
}
