#include "app/LedIndicator.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

LedIndicator::LedIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
}

void LedIndicator::SetLit(bool on) {
    if (on == lit) return;
    lit = on;
    update();
}

void LedIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    QRadialGradient g(r.center() - QPointF(3, 3), r.width() * 0.7);
    g.setColorAt(0, lit ? QColor(180, 255, 180) : QColor(60, 90, 60));
    g.setColorAt(1, lit ? QColor(0, 200, 0) : QColor(20, 50, 20));
    p.setBrush(g);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.drawEllipse(r);
}

void LedIndicator::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}
