/*
 * Fills a table with one row of figures per shown channel, for the visible X range or the stretch
 * between the markers, and gives out the table as text, the samples as CSV and the chart as a
 * picture. Paint events of the chart and the cursors' Changed signal both lead to Schedule, which
 * marks the table stale and, while the panel is visible, starts a single-shot timer. Refresh then
 * does the whole fill, and showEvent catches up on what was put off while hidden. Table and CSV
 * export both take their range from Span.
 */
#include "debug/ScopeStatisticsPanel.h"

#include "base/Dialogs.h"
#include "base/SafeFile.h"
#include "debug/ScopeCsv.h"
#include "debug/ScopeCursors.h"
#include "debug/ScopePicture.h"
#include "debug/ScopeView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace qh {

namespace {

// The order is that of the header labels in the constructor and of the columns in TableText.
// Columns stands last and so equals their number, 11, which Refresh checks against the size of
// widest. A new entry needs a label too, because TableText reads every header item without a null
// check.
enum Column {
    Name,
    Count,
    Minimum,
    Maximum,
    Mean,
    Deviation,
    MinimumAt,
    MaximumAt,
    AtA,
    AtB,
    Difference,
    Columns
};

constexpr int MaxPictureSide = 10000;

// The texts' context by its plain name: the class's own (with its namespace) is not the one
// the translation file knows it by.
QString Tr(const char* text) {
    // Translation tools do not see literals that reach translate through a variable, so callers
    // wrap theirs in QT_TRANSLATE_NOOP with this same context.
    return QCoreApplication::translate("ScopeStatisticsPanel", text);
}

// The default locale's decimal sign stays but the group separator goes: with German settings
// 12345.5 reads 12345,5 and not 12.345,5.
QLocale NumberLocale() {
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

// At most seven significant digits, so 1234.56789 shows as 1234.568. NaN and infinity give an
// empty text, and Refresh relies on that for its empty cells.
QString Number(double v) {
    return std::isfinite(v) ? NumberLocale().toString(v, 'g', 7) : QString();
}

// A view of the graph's own points, not a copy: it holds only until the graph's data changes. It
// depends on the container keeping its points in one contiguous block. The empty case comes first,
// as there is no first point to take the address of.
std::span<const QCPGraphData> Samples(const QCPGraph* g) {
    const auto& d = g->data();
    return d->isEmpty() ? std::span<const QCPGraphData>()
                        : std::span<const QCPGraphData>(&*d->constBegin(), size_t(d->size()));
}

// Qt shows the special text in place of the minimum, so the range has to start at 0 for the
// on-screen size to be a choice.
QSpinBox* SideField(QWidget* parent, const QString& objectName, const QString& name) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(objectName);
    box->setRange(0, MaxPictureSide);
    box->setSingleStep(100);
    box->setSpecialValueText(Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "wie am Bildschirm")));
    box->setAccessibleName(name);
    box->setToolTip(name);
    return box;
}

} // namespace

TextLine::TextLine(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background before a paint, so paintEvent must fill the whole
    // rectangle, or the old text would show through the new.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Asks for a repaint but not for a new layout. Text() and the accessible name keep the full text
// even when paintEvent shortens it to the width.
void TextLine::SetText(const QString& t) {
    if (t == text) return;
    text = t;
    setAccessibleName(t);
    update();
}

// Depends on the font alone, never on the text, so a new text cannot change the layout.
QSize TextLine::sizeHint() const {
    return {fontMetrics().averageCharWidth() * 40, fontMetrics().height() + 4};
}

QSize TextLine::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 10, fontMetrics().height() + 4};
}

void TextLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().windowText().color());
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(text, Qt::ElideRight, width()));
}

// Both pointers are used by every later fill and are not owned here, so scope and cursors must
// stay alive as long as the panel works. Rows and cells are left to Refresh. The timer is made
// before the connections and the event filter, because Schedule needs it.
ScopeStatisticsPanel::ScopeStatisticsPanel(ScopeView* scope, ScopeCursors* cursors, QWidget* parent)
    : QWidget(parent), scope(scope), cursors(cursors) {
    setObjectName(QStringLiteral("statisticsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout;
    spanLabel = new TextLine(this);
    spanLabel->setObjectName(QStringLiteral("spanLabel"));
    markerLabel = new TextLine(this);
    markerLabel->setObjectName(QStringLiteral("markerLabel"));
    top->addWidget(spanLabel, 1);
    top->addSpacing(12);
    top->addWidget(markerLabel, 1);
    layout->addLayout(top);

    table = new QTableWidget(0, Columns, this);
    table->setObjectName(QStringLiteral("statisticsTable"));
    // Tab leaves the table as it leaves every other control; the arrows move in it.
    table->setTabKeyNavigation(false);
    table->setAccessibleName(Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Statistik der Kanäle")));
    table->setHorizontalHeaderLabels({Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Kanal")),
                                      Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Anzahl")),
                                      Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Min")),
                                      Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Max")),
                                      Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Mittelwert")),
                                      Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Std.-Abw.")),
                                      Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Probe Min")),
                                      Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Probe Max")),
                                      QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("B-A")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Black as the chart and its list box, so that every channel's colour reads as there.
    QPalette pal = table->palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, QColor(192, 192, 192));
    table->setPalette(pal);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setAccessibleName(
        Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Spalten der Statistik")));
    // The corner button has no accessor in QTableWidget and can only be found among its children,
    // hence the null check.
    if (auto* corner = table->findChild<QAbstractButton*>())
        corner->setAccessibleName(Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Alles auswählen")));
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    // Columns are fitted when the rows change, not on every new figure: fitting measures every cell.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    auto* copy = new QAction(table);
    copy->setShortcut(QKeySequence::Copy);
    // Works only while the table itself has the focus, so Ctrl+C in the two size fields still
    // copies their own text.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [this] { CopyTable(); });
    table->addAction(copy);
    layout->addWidget(table, 1);

    auto* buttons = new QHBoxLayout;
    secondsBox = new QCheckBox(Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "X-Achse in Sekunden")), this);
    secondsBox->setObjectName(QStringLiteral("secondsBox"));
    copyButton = new QPushButton(Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Kopieren")), this);
    copyButton->setObjectName(QStringLiteral("copyButton"));
    copyButton->setToolTip(
        Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Die Tabelle als Text in die Zwischenablage")));
    exportButton =
        new QPushButton(Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Ausschnitt (.csv)...")), this);
    exportButton->setObjectName(QStringLiteral("spanExportButton"));
    exportButton->setToolTip(Tr(QT_TRANSLATE_NOOP(
        "ScopeStatisticsPanel", "Nur den sichtbaren Bereich (oder A bis B) als CSV speichern")));
    pictureButton = new QPushButton(Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Bild speichern...")), this);
    pictureButton->setObjectName(QStringLiteral("pictureButton"));
    pictureWidth = SideField(this, QStringLiteral("pictureWidth"),
                             Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Bildbreite")));
    pictureHeight = SideField(this, QStringLiteral("pictureHeight"),
                              Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Bildhöhe")));
    auto* times = new QLabel(QStringLiteral("×"), this);
    buttons->addWidget(secondsBox);
    buttons->addStretch(1);
    buttons->addWidget(copyButton);
    buttons->addWidget(exportButton);
    buttons->addWidget(pictureButton);
    buttons->addWidget(pictureWidth);
    buttons->addWidget(times);
    buttons->addWidget(pictureHeight);
    layout->addLayout(buttons);
    for (QWidget* w :
         {static_cast<QWidget*>(table), static_cast<QWidget*>(secondsBox), static_cast<QWidget*>(copyButton),
          static_cast<QWidget*>(exportButton), static_cast<QWidget*>(pictureButton),
          static_cast<QWidget*>(pictureWidth), static_cast<QWidget*>(pictureHeight)})
        w->setFocusPolicy(Qt::StrongFocus);

    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(UpdateMs);
    connect(timer, &QTimer::timeout, this, [this] { Refresh(); });
    connect(cursors, &ScopeCursors::Changed, this, [this] { Schedule(); });
    connect(secondsBox, &QCheckBox::toggled, this, [this](bool on) { SecondsToggled(on); });
    connect(copyButton, &QPushButton::clicked, this, [this] { CopyTable(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { ExportSpanCsv(); });
    connect(pictureButton, &QPushButton::clicked, this, [this] { SavePicture(); });
    // The chart's context menu saves at the same size.
    for (QSpinBox* side : {pictureWidth, pictureHeight})
        connect(side, &QSpinBox::valueChanged, this,
                [this] { this->scope->pictureSize = QSize(pictureWidth->value(), pictureHeight->value()); });
    // Whatever changes what the chart shows paints it: new samples, a scroll, a zoom.
    scope->chart->installEventFilter(this);
}

// Read anew at each call, so an export covers the chart's present range even when the table has
// not caught up yet. The result's betweenMarkers tells Refresh which heading fits.
SampleSpan ScopeStatisticsPanel::Span() const {
    const QCPRange r = scope->chart->xAxis->range();
    return StatisticsSpan({r.lower, r.upper}, cursors->MarkerA(), cursors->MarkerB());
}

// A running timer is not started again, so a steady stream of changes cannot put the fill off:
// changes at 0, 100 and 200 ms give one fill at about 250 ms. While hidden only the flag is set,
// and showEvent acts on it.
void ScopeStatisticsPanel::Schedule() {
    stale = true;
    if (isVisible() && !timer->isActive()) timer->start();
}

// Only watches: the event goes on to the base class, so the chart still paints itself.
bool ScopeStatisticsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scope->chart && event->type() == QEvent::Paint) Schedule();
    return QWidget::eventFilter(watched, event);
}

// Fills at once rather than after the timer's wait, so old figures do not linger. As stale starts
// out true, the first showing fills the table too.
void ScopeStatisticsPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (stale) Refresh();
}

// Without the intervalMs callback the axis keeps the interval it has. The direct Refresh changes
// the sample texts together with the box.
void ScopeStatisticsPanel::SecondsToggled(bool on) {
    cursors->SetSeconds(on, intervalMs ? intervalMs() : cursors->TimeAxis().IntervalMs());
    Refresh();
}

// Clearing the flag and stopping the timer first lets a direct call take the place of a waiting
// one. A change that arrives during the fill marks the table stale again and is not lost.
void ScopeStatisticsPanel::Refresh() {
    stale = false;
    timer->stop();
    const SampleSpan span = Span();
    const ScopeCursors& c = *cursors;
    const double interval = intervalMs ? intervalMs() : c.TimeAxis().IntervalMs();
    // Brings the axis up to a changed interval before any SampleText below uses it. The comparison
    // matters: a call on every fill could repaint the chart, whose paint event schedules the next
    // fill, and so on without end.
    if (c.TimeAxis().Seconds() && interval != c.TimeAxis().IntervalMs()) cursors->SetSeconds(true, interval);
    const QString what =
        span.betweenMarkers
            ? Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Statistik von A bis B"))
            : Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Statistik des sichtbaren Bereichs"));
    spanLabel->SetText(
        span.Empty()
            ? what
            : QStringLiteral("%1: %2 .. %3").arg(what, c.SampleText(span.from), c.SampleText(span.to)));
    const auto a = c.MarkerA(), b = c.MarkerB();
    QString markers;
    if (a) markers += QStringLiteral("A: %1   ").arg(c.SampleText(*a));
    if (b) markers += QStringLiteral("B: %1   ").arg(c.SampleText(*b));
    if (a && b) {
        // With A at 100, B at 350 and 20 ms per sample this shows 250 samples, and SecondsText
        // gets 5.0. With B left of A both figures are negative.
        const double samples = *b - *a;
        markers += Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "B-A: %1 Proben = %2"))
                       .arg(qint64(samples))
                       .arg(ScopeTimeAxis::SecondsText(samples * interval / 1000.0));
    }
    if (!a && !b)
        markers = Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Marker: Klick oder Taste A / B im Diagramm"));
    markerLabel->SetText(markers);

    // A row number is not a channel number: with channels 0, 2 and 5 active, row 1 belongs to
    // channel 2.
    std::vector<int> shown;
    for (int ch = 0; ch < scope->SeriesCount(); ++ch)
        if (scope->Active(ch)) shown.push_back(ch);
    // Only the number of rows is compared. When one channel replaces another the rows stay, and
    // the loop below writes the new name, colour and figures into the same cells.
    const bool rowsChanged = table->rowCount() != int(shown.size());
    if (rowsChanged) table->setRowCount(int(shown.size()));
    static_assert(std::tuple_size_v<decltype(widest)> == Columns);
    bool fit = rowsChanged;
    // Cells are made on first use and reused by later fills. Reducing the row count deletes the
    // items of the dropped rows, so rows added back later start without items again.
    auto set = [&](int row, int column, const QString& text, const QColor& colour = QColor()) {
        // Fitting measures every cell: only a text longer than any before asks for it.
        if (text.size() > widest[size_t(column)]) {
            // The mark only rises: after a text of 9 characters one of 7 leaves the widths alone,
            // while one of 10 fits all columns again. Until then widths dragged by the user stay.
            widest[size_t(column)] = int(text.size());
            fit = true;
        }
        QTableWidgetItem* item = table->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            item->setTextAlignment(column == Name ? Qt::AlignLeft | Qt::AlignVCenter
                                                  : Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, column, item);
        }
        if (item->text() != text) item->setText(text);
        if (colour.isValid() && item->foreground().color() != colour) item->setForeground(colour);
    };
    for (int row = 0; row < int(shown.size()); ++row) {
        const int ch = shown[size_t(row)];
        // Without a sample in the span the count is 0, and the two sample number cells below stay
        // empty, as no sample holds the minimum or maximum.
        const ChannelSummary s = Summarise(SamplesWithin(Samples(scope->Series(ch)), span));
        set(row, Name, scope->Title(ch), scope->SeriesColour(ch));
        set(row, Count, QString::number(s.count));
        set(row, Minimum, Number(s.minimum));
        set(row, Maximum, Number(s.maximum));
        set(row, Mean, Number(s.mean));
        set(row, Deviation, Number(s.deviation));
        set(row, MinimumAt, s.count ? c.SampleText(s.minimumAt) : QString());
        set(row, MaximumAt, s.count ? c.SampleText(s.maximumAt) : QString());
        // NaN where a marker is not set or the channel has no point there: an empty cell.
        const double none = std::numeric_limits<double>::quiet_NaN();
        // NaN survives the subtraction below, so the difference needs no check of its own: with
        // 120 at A and nothing at B, the cells read 120, empty, empty.
        const double va = a ? c.ValueAt(ch, *a).value_or(none) : none;
        const double vb = b ? c.ValueAt(ch, *b).value_or(none) : none;
        set(row, AtA, Number(va));
        set(row, AtB, Number(vb));
        set(row, Difference, Number(vb - va));
    }
    // Done once after all rows, however many cells asked for it.
    if (fit) table->resizeColumnsToContents();
}

// Reads the cells and not the graphs, so the text is as recent as the last Refresh and rounded the
// same way. A cell without an item still gives an empty field, which keeps the columns aligned.
QString ScopeStatisticsPanel::TableText() const {
    QStringList lines{spanLabel->Text()};
    QStringList head;
    for (int column = 0; column < table->columnCount(); ++column)
        head << table->horizontalHeaderItem(column)->text();
    lines << head.join(QLatin1Char('\t'));
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Takes every row, whatever is selected in the table.
void ScopeStatisticsPanel::CopyTable() const {
    QApplication::clipboard()->setText(TableText());
}

void ScopeStatisticsPanel::ExportSpanCsv() {
    const SampleSpan span = Span();
    // The shown series, each cut to the span; rows are numbered from 0 again, so the file
    // loads as any export does.
    std::vector<std::span<const QCPGraphData>> series;
    // For each shown channel its index in series, which leaves out hidden channels: with channels
    // 1 and 4 active it holds 0 and 1, and titles follow the same order.
    std::vector<int> columns;
    QStringList titles;
    bool any = false;
    for (int c = 0; c < scope->SeriesCount(); ++c) {
        if (!scope->Active(c)) continue;
        columns.push_back(int(series.size()));
        series.push_back(SamplesWithin(Samples(scope->Series(c)), span));
        titles << scope->Title(c);
        any = any || !series.back().empty();
    }
    // Also reached when channels are shown but none has a sample in the span. Checked before the
    // file dialog, so nobody picks a name for nothing.
    if (!any) {
        TheDialogs().Message(
            Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "FEHLER / ERROR")),
            Tr(QT_TRANSLATE_NOOP("ScopeStatisticsPanel", "Keine Werte zum Exportieren.\n\nNo data.")),
            MsgIcon::Error);
        return;
    }
    const QString path =
        TheDialogs().SaveFile(QStringLiteral("Save as..."), QStringLiteral("*.csv|*.csv|*.*|*.*"), QString(),
                              QStringLiteral("csv"), true);
    if (path.isEmpty()) return;
    QByteArray out;
    AppendCsvHeader(out, titles);
    // The decimal sign comes from the scope's setting, unlike the table and the clipboard text,
    // which follow the locale.
    AppendMergedCsvRows(out, series, columns, CsvDecimalByte(scope->decimalSeparator));
    QString error;
    if (!WriteWholeFile(path, out, &error))
        TheDialogs().ShowException(
            QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), error));
}

// No size is passed: the handlers of the two size fields have already stored it in the scope's
// pictureSize.
void ScopeStatisticsPanel::SavePicture() {
    scope->SavePicture();
}

} // namespace qh
