#pragma once
#include <QDialog>

// The online versions browser.
class TFUpdate : public QDialog {
    Q_OBJECT
public:
    TFUpdate();
    ~TFUpdate() override;
};
