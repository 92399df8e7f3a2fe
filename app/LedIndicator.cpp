/*
 * Paints a checkable button as a lamp whose checked state is the light. A click emits clicked but
 * leaves that state alone, since nextCheckState does nothing; SetLit changes it.
 */
#include "app/LedIndicator.h"

#include <QKeyEvent>
#include <QPainter>
#include <QRadialGradient>

LedIndicator::LedIndicator(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
}

void LedIndicator::SetLit(bool on) {
    setChecked(on);
}

void LedIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves a 16 px circle in the 20 px widget, with room for the focus frame.
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    const bool lit = isChecked();
    QRadialGradient g(r.center() - QPointF(3, 3), r.width() * 0.7);
    g.setColorAt(0, lit ? QColor(180, 255, 180) : QColor(60, 90, 60));
    g.setColorAt(1, lit ? QColor(0, 200, 0) : QColor(20, 50, 20));
    p.setBrush(g);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.drawEllipse(r);
    if (hasFocus()) {
        // Without antialiasing the dotted line stays sharp; a 1 px pen draws one pixel past the
        // rectangle, hence the -1.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// Space is a button's own key; Return and Enter act on the focused lamp as well.
void LedIndicator::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}
