#pragma once
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QPainter;

// The receive-activity mark: one character that turns with every data frame. It paints
// opaquely, from a picture of what its parent shows beneath it with the character drawn
// on it: a picture per character, made when first shown and again after a size,
// palette, font, style or enabled change. A turn so repaints neither the group box
// around the mark nor the window behind, and shapes no text. On a fractional screen
// scale it is drawn as a label is, over its parent.
class ActivityIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ActivityIndicator(const QString& text, QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return shown; }
    void SetAlignment(Qt::Alignment a);

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    bool event(QEvent* e) override;

private:
    bool Pictured() const;
    void SyncOpaque();
    void TakeGround();
    void DrawCharacter(QPainter& p);
    QPixmap Picture();
    void Forget();

    QString shown;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QPixmap ground;                   // null: to be taken at the next paint
    QHash<QString, QPixmap> pictures; // ground and character, by character
};
