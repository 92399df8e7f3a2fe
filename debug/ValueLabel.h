#pragma once
#include <QLabel>
#include <QRawFont>
#include <QVector>
#include <array>

// A channel's value in the debug window: a label whose paint puts the glyphs of a
// number (digits and a minus) straight from the font at their advances, without the
// text layout a label makes for each new value. Any other text, alignment or margin is
// drawn as a label draws it.
class ValueLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static constexpr char Characters[] = "-0123456789";
    static constexpr int CharacterCount = sizeof Characters - 1;
    bool PrepareGlyphs();
    bool prepared = false, usable = false;
    QRawFont rawFont;
    std::array<quint32, CharacterCount> glyphs{};
    std::array<double, CharacterCount> advances{};
    double ascent = 0, height = 0;
    QVector<quint32> runGlyphs;
    QVector<QPointF> runPositions;
};
