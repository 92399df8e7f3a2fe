#pragma once
#include <QAccessibleWidget>
#include <QString>
#include <algorithm>

namespace qh {

// A widget on the accessibility bus whose text a screen reader reads and cannot change:
// the text interface over Shown(), with no selection, the cursor at cursorAtEnd's end,
// the state read-only. A widget's own names and roles are its subclass's.
class ReadOnlyTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    ReadOnlyTextAccessible(QWidget* w, QAccessible::Role role, bool cursorAtEnd)
        : QAccessibleWidget(w, role), cursorAtEnd(cursorAtEnd) {}
    virtual QString Shown() const = 0;

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }
    using QAccessibleWidget::text;
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return cursorAtEnd ? characterCount() : 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return Shown().mid(start, std::max(0, end - start)); }
    int characterCount() const override { return int(Shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    bool cursorAtEnd;
};

} // namespace qh
