#pragma once
#include <QWidget>
#include <array>
#include <cstdint>

// A character display of fixed cells, each character a 5 x 7 dot matrix: green
// dots on a dark ground, unlit dots dimly visible (the board's LCD lines).
class LedMatrix : public QWidget {
    Q_OBJECT
public:
    static constexpr int Columns = 5;
    static constexpr int Rows = 7;
    using Glyph = std::array<uint8_t, Rows>; // one byte per row, bit 4 = leftmost dot

    explicit LedMatrix(int cells = 20, QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return text; }

    // The dots of a character; an unknown one shows as a hollow box.
    static Glyph GlyphFor(QChar c);
    static bool HasGlyph(QChar c);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    int cells;
    QString text;
};
