/*
 * Shows the board's record and the file's side by side, one row for each filed value, and builds
 * the record to take over from the user's ticks. The constructor compares the two, fills the table
 * and keeps two lookups: rowOfDiffering leads from an index into diff.differing to its table row,
 * and rowDiffers tells for each row whether its values differ. The ticks live only in the table's
 * cells, where Merged reads them. Accepting merely closes the dialog, so the result has to be
 * fetched with Merged.
 */
#include "params/ParamCompareDialog.h"

#include "base/ui/AccessibleNames.h"
#include "base/ui/ScreenFit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace qh;

ParamCompareDialog::ParamCompareDialog(const ParamRecord& b, const ParamRecord& f, QWidget* parent)
    : QDialog(parent), board(b), file(f), diff(DiffRecords(b, f)) {
    // Shown, and taken into the form, as the editor shows values.
    TakeAsShown(board);
    TakeAsShown(file);
    setObjectName(QStringLiteral("ParamCompare"));
    // The singular needs a text of its own; the equal count is %1 there but %2 in the plural text.
    setWindowTitle(diff.differing.size() == 1
                       ? QCoreApplication::translate("ParamCompareDialog",
                                                     "Vergleich Board / Datei: 1 Wert verschieden, %1 gleich")
                             .arg(diff.equal)
                       : QCoreApplication::translate(
                             "ParamCompareDialog", "Vergleich Board / Datei: %1 Werte verschieden, %2 gleich")
                             .arg(diff.differing.size())
                             .arg(diff.equal));
    table = new QTableWidget(this);
    // No column of defaults: the editor knows only its form's initial values, which are
    // not the board's defaults.
    table->setColumnCount(5);
    table->setHorizontalHeaderLabels({QString(), QCoreApplication::translate("ParamCompareDialog", "Seite"),
                                      QCoreApplication::translate("ParamCompareDialog", "Wert"),
                                      QCoreApplication::translate("ParamCompareDialog", "Board"),
                                      QCoreApplication::translate("ParamCompareDialog", "Datei")});
    SetAccessibleName(table, tr("Vergleich"));
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);

    const auto& fields = ParamFields();
    size_t next = 0; // the differing rows come in field order
    for (size_t i = 0; i < fields.size(); ++i) {
        // Fields that are not filed get no row, so a row number is not a field index.
        if (!fields[i].filed) continue;
        const int row = table->rowCount();
        table->insertRow(row);
        // next waits at one differing entry until the loop reaches its field. With fields 3 and 7
        // differing, it stays 0 up to i = 3, is 1 up to i = 7 and then 2. An entry out of order or
        // for a skipped field would hold next there, and every later difference would show as
        // equal.
        const bool differs = next < diff.differing.size() && diff.differing[next].field == int(i);
        auto* tick = new QTableWidgetItem;
        if (differs) {
            tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            // Differing values start ticked, so accepting without a change takes them all from the
            // file.
            tick->setCheckState(Qt::Checked);
            rowOfDiffering.push_back(row);
            ++next;
        } else {
            // No check state is set either, so equal rows show no box at all.
            tick->setFlags(Qt::NoItemFlags);
        }
        table->setItem(row, TickColumn, tick);
        const QString texts[] = {fields[i].shownPage, fields[i].shownCaption, FieldText(fields[i], board),
                                 FieldText(fields[i], file)};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // Entries 2 and 3 of texts are the board's and the file's value. Each text goes one
            // column further right, since column 0 holds the tick.
            if (differs && (c == 2 || c == 3)) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            table->setItem(row, c + 1, item);
        }
        // One entry per row, in row order, so the row number can index it.
        rowDiffers.push_back(differs);
    }
    table->resizeColumnsToContents();

    onlyChangedBox = new QCheckBox(QCoreApplication::translate("ParamCompareDialog", "nur geänderte"), this);
    allButton = new QPushButton(QCoreApplication::translate("ParamCompareDialog", "Alle"), this);
    noneButton = new QPushButton(QCoreApplication::translate("ParamCompareDialog", "Keine"), this);
    applyButton = new QPushButton(QCoreApplication::translate("ParamCompareDialog", "Übernehmen"), this);
    cancelButton = new QPushButton(QCoreApplication::translate("ParamCompareDialog", "Abbrechen"), this);
    // Enter accepts the dialog unless another button has the focus.
    applyButton->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(onlyChangedBox);
    buttons->addWidget(allButton);
    buttons->addWidget(noneButton);
    buttons->addStretch(1);
    buttons->addWidget(applyButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addLayout(buttons);
    NameControls(this);
    FitWindowToScreen(this, QSize(860, 520));

    connect(onlyChangedBox, &QCheckBox::toggled, this, &ParamCompareDialog::ShowOnlyChanged);
    connect(allButton, &QPushButton::clicked, this, [this] { TickAll(true); });
    connect(noneButton, &QPushButton::clicked, this, [this] { TickAll(false); });
    connect(applyButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Must follow the connect above: the toggled signal is what hides the equal rows at the start.
    // Set earlier, the box would be ticked with all rows still visible.
    onlyChangedBox->setChecked(true);
}

// Takes an index into diff.differing, not a table row; at() throws when it is out of range.
bool ParamCompareDialog::Ticked(int differing) const {
    return table->item(rowOfDiffering.at(size_t(differing)), TickColumn)->checkState() == Qt::Checked;
}

void ParamCompareDialog::SetTicked(int differing, bool on) {
    table->item(rowOfDiffering.at(size_t(differing)), TickColumn)
        ->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Goes through the differing values only, as the equal rows have no box to set.
void ParamCompareDialog::TickAll(bool on) {
    for (int d = 0; d < DifferingCount(); ++d)
        SetTicked(d, on);
}

void ParamCompareDialog::ShowOnlyChanged(bool on) {
    // Only equal rows are hidden, so a ticked value stays in view whatever the filter says.
    for (int row = 0; row < table->rowCount(); ++row)
        table->setRowHidden(row, on && !rowDiffers[size_t(row)]);
}

bool ParamCompareDialog::RowHidden(int row) const {
    return table->isRowHidden(row);
}

int ParamCompareDialog::RowCount() const {
    return table->rowCount();
}

ParamRecord ParamCompareDialog::Merged() const {
    // Starts from the board's record, so unticked values and bytes that are not filed keep the
    // board's content. Without any tick the result is still the record after TakeAsShown, which
    // may differ from the one passed in.
    ParamRecord out = board;
    // Copies by field and not by byte: when two switches of the same byte differ and one is
    // ticked, only that one's bit comes from the file.
    for (int d = 0; d < DifferingCount(); ++d)
        if (Ticked(d)) CopyField(ParamFields()[size_t(diff.differing[size_t(d)].field)], file, out);
    return out;
}
