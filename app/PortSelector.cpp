/*
 * Keeps an editable combo box in step with the list of ports and turns what the field shows into a
 * device path. Refresh fills entries and the items in the same order, so an item's index is also
 * its index in entries, and ShownPort and the activated handler rely on that. A picked item and a
 * confirmed typed text both end in PortChosen, while Refresh and ShowPort change the box under a
 * signal blocker and announce nothing.
 */
#include "app/PortSelector.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace {

// The list shows each entry in full while the field keeps the short name.
class ListTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString full = index.data(PortSelector::ListTextRole).toString();
        if (!full.isEmpty()) option->text = full;
    }
};

} // namespace

PortSelector::PortSelector(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // Enter in the field must not add the typed text as an item, for that item would have no
    // counterpart in entries.
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    view()->setItemDelegate(new ListTextDelegate(view()));
    view()->setTextElideMode(Qt::ElideNone);
    connect(this, &QComboBox::activated, this, [this](int index) {
        UpdateToolTip();
        if (index >= 0 && index < entries.size()) emit PortChosen(entries[index].devicePath, index);
    });
    lineEdit()->setPlaceholderText(tr("Port wählen"));
    connect(lineEdit(), &QLineEdit::editingFinished, this, &PortSelector::TypedTextConfirmed);
    connect(this, &QComboBox::currentIndexChanged, this, &PortSelector::UpdateToolTip);
    connect(this, &QComboBox::editTextChanged, this, &PortSelector::UpdateToolTip);
    Refresh();
}

void PortSelector::Refresh() {
    // Read before entries is replaced, because ShownPort looks the current item up in the old
    // list.
    const QString shown = ShownPort();
    entries = qh::ListPorts();
    if (!simulatedPort.isEmpty() && qh::FindPort(entries, simulatedPort) < 0) {
        qh::PortEntry simulated;
        simulated.name = tr("simuliert");
        simulated.devicePath = simulatedPort;
        simulated.description = tr("simuliertes Steer-Board");
        entries.append(simulated);
    }
    const QSignalBlocker quiet(this);
    clear();
    for (const qh::PortEntry& e : entries) {
        addItem(e.name);
        setItemData(count() - 1, e.ListText(), ListTextRole);
        setItemData(count() - 1, e.Details(), Qt::ToolTipRole);
    }
    ShowPort(shown);
}

void PortSelector::SetSimulatedPort(const QString& devicePath) {
    simulatedPort = devicePath;
    Refresh();
}

void PortSelector::ShowPort(const QString& devicePath) {
    const QSignalBlocker quiet(this);
    const int index = qh::FindPort(entries, devicePath);
    if (index >= 0) {
        setCurrentIndex(index);
        // The field may hold a typed text that named this entry: show the entry.
        setEditText(itemText(index));
    } else {
        setCurrentIndex(-1);
        setEditText(devicePath);
    }
    UpdateToolTip();
}

QString PortSelector::ShownPort() const {
    const QString text = currentText().trimmed();
    const int index = currentIndex();
    // The current index stays on the last item while the user types, so it counts only if the text
    // still matches: with ttyUSB0 selected and ttyACM0 typed, the typed text wins.
    if (index >= 0 && index < entries.size() && itemText(index) == text) return entries[index].devicePath;
    return qh::DevicePathOf(text);
}

void PortSelector::showPopup() {
    // Comes before the width is measured, so that newly found ports are included.
    Refresh();
    int width = 0;
    const QFontMetrics fm = view()->fontMetrics();
    for (const qh::PortEntry& e : entries)
        width = qMax(width, fm.horizontalAdvance(e.ListText()));
    // Room for the item margins and a scroll bar.
    view()->setMinimumWidth(qMax(this->width(), width + 48));
    QComboBox::showPopup();
}

void PortSelector::UpdateToolTip() {
    const QString path = ShownPort();
    const int index = qh::FindPort(entries, path);
    setToolTip(index >= 0       ? entries[index].Details()
               : path.isEmpty() ? tr("Schnittstelle wählen (ttyUSB0, ttyACM0, ...)")
                                : path);
}

void PortSelector::TypedTextConfirmed() {
    // A listed entry's short name stands for its path (also where that is no /dev name).
    const QString path = ShownPort();
    // An emptied field announces nothing, and the port chosen before stays in force for the
    // receiver.
    if (path.isEmpty()) return;
    const int index = qh::FindPort(entries, path);
    ShowPort(path);
    emit PortChosen(path, index);
}
