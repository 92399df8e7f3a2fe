#include "debug/ActivityIndicator.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

ActivityIndicator::ActivityIndicator(const QString& text, QWidget* parent) : QWidget(parent), shown(text) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ActivityIndicator::SetText(const QString& text) {
    if (text == shown) return;
    shown = text;
    update();
}

void ActivityIndicator::SetAlignment(Qt::Alignment a) {
    alignment = a;
    Forget();
}

void ActivityIndicator::Forget() {
    ground = QPixmap();
    pictures.clear();
    update();
}

QPixmap ActivityIndicator::Picture() {
    const qreal ratio = devicePixelRatioF();
    if (ground.isNull() || !qFuzzyCompare(ground.devicePixelRatio(), ratio)) {
        pictures.clear();
        ground = QPixmap(size() * ratio);
        ground.setDevicePixelRatio(ratio);
        ground.fill(palette().color(QPalette::Window));
        // The parent alone (its background and its own drawing), without its children.
        if (QWidget* parent = parentWidget())
            parent->render(&ground, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    }
    if (const auto it = pictures.constFind(shown); it != pictures.constEnd()) return *it;
    QPixmap picture = ground;
    QPainter p(&picture);
    p.setFont(font());
    // As a label draws its text.
    style()->drawItemText(&p, rect(), int(QStyle::visualAlignment(layoutDirection(), alignment)), palette(),
                          isEnabled(), shown, foregroundRole());
    p.end();
    pictures.insert(shown, picture);
    return picture;
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, Picture());
}

void ActivityIndicator::changeEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::ParentChange:
    case QEvent::LayoutDirectionChange:
        Forget();
        break;
    default:
        break;
    }
    QWidget::changeEvent(e);
}

void ActivityIndicator::resizeEvent(QResizeEvent* e) {
    Forget();
    QWidget::resizeEvent(e);
}

void ActivityIndicator::moveEvent(QMoveEvent* e) {
    Forget();
    QWidget::moveEvent(e);
}
