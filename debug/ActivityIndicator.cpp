#include "debug/ActivityIndicator.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <cmath>

ActivityIndicator::ActivityIndicator(const QString& text, QWidget* parent) : QWidget(parent), shown(text) {
    SyncOpaque();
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

void ActivityIndicator::TakeGround() {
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
}

void ActivityIndicator::DrawCharacter(QPainter& p) {
    p.setFont(font());
    // As a label draws its text.
    style()->drawItemText(&p, rect(), int(QStyle::visualAlignment(layoutDirection(), alignment)), palette(),
                          isEnabled(), shown, foregroundRole());
}

QPixmap ActivityIndicator::Picture() {
    TakeGround();
    if (const auto it = pictures.constFind(shown); it != pictures.constEnd()) return *it;
    QPixmap picture = ground;
    QPainter p(&picture);
    DrawCharacter(p);
    p.end();
    pictures.insert(shown, picture);
    return picture;
}

// On a fractional scale the mark starts between the screen's pixels, where no picture of
// its own lines up with what the parent draws around it: there it is drawn as a label,
// over the parent's own drawing.
bool ActivityIndicator::Pictured() const {
    const qreal ratio = devicePixelRatioF();
    return ratio == std::round(ratio);
}

void ActivityIndicator::SyncOpaque() {
    setAttribute(Qt::WA_OpaquePaintEvent, Pictured());
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
    if (testAttribute(Qt::WA_OpaquePaintEvent) != Pictured()) {
        // The scale changed unannounced: this paint is as the last one assumed, the next as it must be.
        SyncOpaque();
        update();
    }
    QPainter p(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent))
        p.drawPixmap(0, 0, Picture());
    else
        DrawCharacter(p);
}

bool ActivityIndicator::event(QEvent* e) {
    if (e->type() == QEvent::ScreenChangeInternal || e->type() == QEvent::Show) SyncOpaque();
    return QWidget::event(e);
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
