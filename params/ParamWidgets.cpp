/*
 * Draws and handles the editor's own controls: number fields with an optional Poti list, a group
 * of check boxes, looping arrows and the receiver bars. They hold what is shown and know nothing
 * of parameter records; the editor translates between the two. Setting a value here repaints as
 * needed, while an arrow merely announces a click and leaves the change of state to its owner. The
 * number field has a second look without list or button, which it must lay out again after each
 * base class layout.
 */
#include "params/ParamWidgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

// NoInsert keeps Enter from adding a typed number to the list, which would upset the fixed link
// between item index and Poti number. Without a completer, typed text is not completed to a list
// entry.
ValueCombo::ValueCombo(bool poti, QWidget* parent) : QComboBox(parent), offersPoti(poti) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(4);
    if (offersPoti)
        for (int n = 1; n <= 4; ++n)
            addItem(QStringLiteral("Poti %1").arg(n));
    // Adding the first item to an empty combo box selects it. Going back to -1 lets the field
    // start without a Poti choice.
    setCurrentIndex(-1);
}

// Choosing "Poti 2" gives 1; typing 120 over it gives -1, though currentIndex() still says 1.
int ValueCombo::ItemIndex() const {
    // Typing over a chosen item leaves Qt's index where it was: the text tells.
    const int i = currentIndex();
    return (i >= 0 && i < count() && currentText() == itemText(i)) ? i : -1;
}

// An index of -1 also empties the edit text, so a caller that wants a number shown must call
// SetText afterwards, not before.
void ValueCombo::SetItemIndex(int index) {
    if (index >= count()) index = -1;
    setCurrentIndex(index);
}

// clear() wipes the edit text along with the items, hence the copy that is put back. With the list
// empty, ItemIndex() gives -1 from then on. Calling this again does no harm to the text.
void ValueCombo::SetSimpleStyle() {
    const QString text = currentText();
    clear();
    setEditText(text);
    simple = true;
    PlaceEditor();
    update();
}

// The simple style: an edit field over the whole box, no button. Drawn here rather than
// by a style sheet, which would take the arrows off the other boxes too.
void ValueCombo::PlaceEditor() {
    if (!simple || !lineEdit()) return;
    // The editor is inset by the style's frame width, and two more pixels at the sides, so it does
    // not cover the frame drawn in paintEvent.
    const int f = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    lineEdit()->setGeometry(rect().adjusted(f + 2, f, -f - 2, -f));
}

// In the simple style just the frame is drawn here; the text is painted by the line edit, a child
// widget lying on top.
void ValueCombo::paintEvent(QPaintEvent* e) {
    if (!simple) {
        QComboBox::paintEvent(e);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame opt;
    opt.initFrom(this);
    opt.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, this);
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    if (hasFocus()) opt.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);
}

// QComboBox places its line edit with room for the arrow button. This handler and the next two let
// it do so first and then stretch the editor again; in the other order the base class would undo
// it.
void ValueCombo::resizeEvent(QResizeEvent* e) {
    QComboBox::resizeEvent(e);
    PlaceEditor();
}

void ValueCombo::showEvent(QShowEvent* e) {
    QComboBox::showEvent(e);
    PlaceEditor();
}

void ValueCombo::changeEvent(QEvent* e) {
    QComboBox::changeEvent(e);
    PlaceEditor();
}

// The keyboard can ask for the list as well as the mouse, so the request is stopped here rather
// than by the missing button.
void ValueCombo::showPopup() {
    if (!simple && count() > 0) QComboBox::showPopup();
}

// Box i stands for item i of the list, which the editor uses as bit number i. The boxes belong to
// the group as Qt children; the vector merely points to them.
CheckGroup::CheckGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent) {
    auto* layout = new QVBoxLayout(this);
    for (const QString& text : items) {
        auto* box = new QCheckBox(text, this);
        boxes.push_back(box);
        layout->addWidget(box);
    }
    layout->addStretch();
}

// An index outside the group reads as off, and SetChecked ignores it.
bool CheckGroup::Checked(int i) const {
    return i >= 0 && i < Count() && boxes[size_t(i)]->isChecked();
}

void CheckGroup::SetChecked(int i, bool on) {
    if (i >= 0 && i < Count()) boxes[size_t(i)]->setChecked(on);
}

namespace {

// An arrow on the accessibility bus: a check box, on while its looping direction is.
class ArrowToggleAccessible : public QAccessibleWidget {
public:
    explicit ArrowToggleAccessible(ArrowToggle* a) : QAccessibleWidget(a, QAccessible::CheckBox) {
        addControllingSignal(QStringLiteral("Clicked()"));
    }
    ArrowToggle* Arrow() const { return static_cast<ArrowToggle*>(widget()); }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = Arrow()->Active();
        return s;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    // Emits the arrow's own signal instead of changing its state, so assistive tools take the same
    // path as mouse and Space, through whoever listens to Clicked.
    void doAction(const QString& action) override {
        if (action == toggleAction() || action == pressAction()) emit Arrow()->Clicked();
    }
};

// Qt offers objects of other classes here too; the null result passes them on to other factories.
QAccessibleInterface* ArrowToggleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("ArrowToggle"))
        if (auto* a = qobject_cast<ArrowToggle*>(object)) return new ArrowToggleAccessible(a);
    return nullptr;
}

} // namespace

ArrowToggle::ArrowToggle(Direction d, QWidget* parent) : QWidget(parent), direction(d) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(32, 32);
    // A static local is initialised once, so the factory is installed with the first arrow and not
    // again for the other three.
    static const bool factory = [] {
        QAccessible::installFactory(ArrowToggleFactory);
        return true;
    }();
    (void)factory;
}

// Sets the state without emitting Clicked, so filling the form from a record does not look like a
// user's click.
void ArrowToggle::SetActive(bool on) {
    if (active == on) return;
    active = on;
    update();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // This bit says which state changed, not its new value; a reader gets that from state().
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void ArrowToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves three pixels around the arrow for the outline: a 44 by 44 widget gives s = 38, with
    // the tip 19 above the centre.
    const qreal s = qMin(width(), height()) - 6;
    const QPointF c = rect().center();
    // An arrow pointing up, turned into place.
    QPainterPath arrow;
    arrow.moveTo(0, -s / 2);
    arrow.lineTo(s / 2, 0);
    arrow.lineTo(s / 5, 0);
    arrow.lineTo(s / 5, s / 2);
    arrow.lineTo(-s / 5, s / 2);
    arrow.lineTo(-s / 5, 0);
    arrow.lineTo(-s / 2, 0);
    arrow.closeSubpath();
    // The y axis points down, so positive angles turn clockwise and 90 brings the upward tip to
    // the right.
    const qreal angle = direction == Direction::Up      ? 0
                        : direction == Direction::Right ? 90
                        : direction == Direction::Down  ? 180
                                                        : 270;
    p.translate(c);
    p.rotate(angle);
    const QColor on(0, 170, 0);
    p.setPen(QPen(hasFocus() ? palette().color(QPalette::Highlight) : on.darker(150), 1.5));
    p.setBrush(active ? QBrush(on) : QBrush(palette().color(QPalette::Base)));
    p.drawPath(arrow);
}

// Acts on release inside the widget, so a press can be called off by dragging away before letting
// go.
void ArrowToggle::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit Clicked();
}

void ArrowToggle::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space) {
        emit Clicked();
        return;
    }
    // Other keys go on to the dialog, which needs them for Tab, Enter and Escape.
    QWidget::keyPressEvent(e);
}

ChannelBars::ChannelBars(QWidget* parent) : QWidget(parent) {
    // Starts at the bottom of the range, so the bars are empty until channel values arrive; zero
    // would draw them half full.
    positions.fill(Min);
    setMinimumSize(minimumSizeHint());
}

// Clamps before comparing, so two different values beyond the same end, such as 200 and 300, cause
// no second repaint.
void ChannelBars::SetPosition(int i, int value) {
    if (i < 0 || i >= Columns) return;
    value = qBound(Min, value, Max);
    if (positions[size_t(i)] == value) return;
    positions[size_t(i)] = value;
    update();
}

void ChannelBars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const int labelHeight = fontMetrics().height() + 2;
    const QRect area = rect().adjusted(4, 4, -4, -labelHeight);
    const qreal column = qreal(area.width()) / Columns;
    p.setPen(QColor(60, 60, 60));
    // Zero lies 128/255 of the way up: in an area 100 pixels high, the line is 50 above the
    // bottom.
    const int zero = area.bottom() - int(area.height() * (0 - Min) / qreal(Max - Min));
    p.drawLine(area.left(), zero, area.right(), zero);
    for (int i = 0; i < Columns; ++i) {
        const int x = area.left() + int(i * column + column * 0.15);
        const int w = qMax(2, int(column * 0.7));
        // -128 gives height 0 and 127 the full height. QRect::bottom() is the last row inside,
        // hence the + 1 in the bar's top.
        const int h = int(area.height() * (positions[size_t(i)] - Min) / qreal(Max - Min));
        const QRect bar(x, area.bottom() - h + 1, w, h);
        // The gradient spans the whole area rather than the bar, so a colour stands for a level:
        // low bars stay green and red appears near the top.
        QLinearGradient g(0, area.bottom(), 0, area.top());
        g.setColorAt(0, QColor(0, 160, 0));
        g.setColorAt(0.7, QColor(220, 220, 0));
        g.setColorAt(1, QColor(230, 40, 0));
        p.fillRect(bar, g);
        p.setPen(Qt::white);
        p.drawText(QRect(x, area.bottom() + 1, w, labelHeight), Qt::AlignCenter, QString::number(i + 1));
    }
}
