#pragma once
#include "params/ParamDiff.h"
#include "params/ParamRecord.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class QTableWidget;

// The compare view of the parameter editor before a file is loaded over a set from the
// board: each value with the board's value and the file's, a tick box for each
// differing one. "Übernehmen" takes only the ticked values.
class ParamCompareDialog : public QDialog {
    Q_OBJECT
public:
    ParamCompareDialog(const qh::ParamRecord& board, const qh::ParamRecord& file, QWidget* parent = nullptr);

    // The board's record with the ticked values of the file.
    qh::ParamRecord Merged() const;
    int DifferingCount() const { return int(diff.differing.size()); }
    // The row of a differing value (index into diff.differing) and its tick.
    bool Ticked(int differing) const;
    void SetTicked(int differing, bool on);
    void TickAll(bool on);
    // "nur geänderte": the equal values hidden.
    void ShowOnlyChanged(bool on);
    bool RowHidden(int row) const;
    int RowCount() const;

    static constexpr int TickColumn = 0;
    QTableWidget* table;
    QCheckBox* onlyChangedBox;
    QPushButton* allButton;
    QPushButton* noneButton;
    QPushButton* applyButton;
    QPushButton* cancelButton;

private:
    qh::ParamRecord board, file;
    qh::ParamDiffResult diff;
    std::vector<int> rowOfDiffering; // table row of each differing value
    std::vector<bool> rowDiffers;
};
