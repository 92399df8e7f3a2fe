#pragma once
#include "link/PortCatalog.h"

#include <QComboBox>

// The port selector of the main window. The field is narrow, so it shows a
// listed port by its short name (the whole path and the adapter's details in
// the tooltip) and a typed path as typed; the drop-down list, read afresh each
// time it opens, is as wide as its longest entry ("ttyUSB0 — FT232R USB UART (FTDI)").
// Empty, the field says what to do.
class PortSelector : public QComboBox {
    Q_OBJECT
public:
    static constexpr int ListTextRole = Qt::UserRole + 1;

    explicit PortSelector(QWidget* parent = nullptr);

    // Reads the computer's ports again; the port shown stays shown.
    void Refresh();
    // Shows devicePath: its list entry when listed, else the path as typed text.
    void ShowPort(const QString& devicePath);
    // The device path of what the field shows (empty when nothing).
    QString ShownPort() const;
    const QList<qh::PortEntry>& Entries() const { return entries; }
    // The simulated board's port: listed (last) and shown as "simuliert".
    void SetSimulatedPort(const QString& devicePath);

    void showPopup() override;

signals:
    // The user picked an entry (index >= 0) or confirmed a typed name (index -1).
    void PortChosen(const QString& devicePath, int index);

private:
    void UpdateToolTip();
    void TypedTextConfirmed();

    QList<qh::PortEntry> entries;
    QString simulatedPort;
};
