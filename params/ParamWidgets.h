#pragma once
#include <QComboBox>
#include <QGroupBox>
#include <QWidget>
#include <array>
#include <vector>

class QCheckBox;

// A value field: an editable combo box whose text is a number, with or without the
// list choices "Poti 1".."Poti 4". The simple style is an edit field without list.
class ValueCombo : public QComboBox {
    Q_OBJECT
public:
    ValueCombo(bool offersPoti, QWidget* parent = nullptr);
    bool OffersPoti() const { return offersPoti; }
    // The selected list item, -1 when the text is a typed number.
    int ItemIndex() const;
    void SetItemIndex(int index);
    QString Text() const { return currentText(); }
    void SetText(const QString& text) { setEditText(text); }
    bool SimpleStyle() const { return simple; }
    void SetSimpleStyle(); // clears the list and drops the drop-down button
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void PlaceEditor();
    bool offersPoti;
    bool simple = false;
};

// The group of function switches: one check item per bit.
class CheckGroup : public QGroupBox {
    Q_OBJECT
public:
    CheckGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);
    int Count() const { return int(boxes.size()); }
    bool Checked(int i) const;
    void SetChecked(int i, bool on);
    QCheckBox* Item(int i) const { return boxes.at(size_t(i)); }

private:
    std::vector<QCheckBox*> boxes;
};

// A direction arrow that is drawn filled while active; a click reports itself.
class ArrowToggle : public QWidget {
    Q_OBJECT
public:
    enum class Direction { Up, Down, Left, Right };
    ArrowToggle(Direction d, QWidget* parent = nullptr);
    bool Active() const { return active; }
    void SetActive(bool on);
    QSize sizeHint() const override { return {44, 44}; }

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    Direction direction;
    bool active = false;
};

// The receiver channel display: eight bars of -128..127, labelled "1".."8".
class ChannelBars : public QWidget {
    Q_OBJECT
public:
    static constexpr int Columns = 8;
    static constexpr int Min = -128;
    static constexpr int Max = 127;
    explicit ChannelBars(QWidget* parent = nullptr);
    int Position(int i) const { return positions.at(size_t(i)); }
    void SetPosition(int i, int value); // clamped to the range
    QSize sizeHint() const override { return {220, 160}; }
    QSize minimumSizeHint() const override { return {160, 100}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::array<int, Columns> positions{};
};
