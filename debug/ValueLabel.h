#pragma once
#include "base/ui/FontGlyphs.h"

#include <QLabel>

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
    void PrepareFont();
    bool prepared = false;
    FontGlyphs glyphs;
    double ascent = 0, height = 0;
};
