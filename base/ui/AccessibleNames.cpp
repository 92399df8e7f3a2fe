#include "base/ui/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

namespace qh {
namespace {

// Qt's own combo box interface on Linux reports the text as the name, so a box reads
// "3", "simuliert" or "1×" to a screen reader. This one keeps the name and gives the
// text as the value; an edit field stays its child.
class NamedComboBox : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
    QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Box()->currentText();
        if (t == QAccessible::Name && Box()->accessibleName().isEmpty()) return Box()->currentText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction())
            Box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* ComboBoxFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QComboBox")) return nullptr;
    auto* box = qobject_cast<QComboBox*>(object);
    return box ? new NamedComboBox(box) : nullptr;
}

void InstallFactoryOnce() {
    static const bool installed = [] {
        QAccessible::installFactory(ComboBoxFactory);
        return true;
    }();
    (void)installed;
}

QString LabelName(const QLabel* label) {
    QString text = label->text();
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':'))) text.chop(1);
    return text.trimmed();
}

} // namespace

bool IsInteractive(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QTabBar*>(w);
}

void SetAccessibleName(QWidget* control, const QString& name) {
    InstallFactoryOnce();
    control->setAccessibleName(name);
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        if (box->lineEdit()) box->lineEdit()->setAccessibleName(name);
        box->view()->setAccessibleName(name);
    }
}

void NameControls(QWidget* root) {
    InstallFactoryOnce();
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (QWidget* buddy = label->buddy(); buddy && buddy->accessibleName().isEmpty())
            SetAccessibleName(buddy, LabelName(label));
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!IsInteractive(w) || !w->accessibleName().isEmpty()) continue;
        // A button's caption is its name; its tooltip stays the description.
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty()) continue;
        // A combo box's own edit field follows the box.
        if (qobject_cast<QComboBox*>(w->parentWidget()) && qobject_cast<QLineEdit*>(w)) continue;
        const QString tip = w->toolTip().section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!tip.isEmpty()) SetAccessibleName(w, tip);
    }
}

} // namespace qh
