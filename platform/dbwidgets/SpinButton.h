#pragma once
// A pair of small arrow buttons stacked on each other, steering the number in the edit beside
// them one step up or down.

#include <QWidget>

class QToolButton;

namespace qdx::dbwidgets {

class SpinButton : public QWidget {
    Q_OBJECT
public:
    explicit SpinButton(QWidget* parent = nullptr);

    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

signals:
    void upClicked();
    void downClicked();

private:
    QToolButton* up_;
    QToolButton* down_;
};

} // namespace qdx::dbwidgets
