#pragma once
// The navigator bar of a data-aware window: first, prior, next, last, insert, delete, edit,
// post and cancel on the table of a data source, each button enabled only when its action
// can run. A failed action is shown once and leaves the table as it was.

#include <QWidget>

#include <array>

class QToolButton;

namespace qdx::db {
class DataSource;
}

namespace qdx::dbwidgets {

class DbNavigator : public QWidget {
    Q_OBJECT
public:
    enum class Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel };

    explicit DbNavigator(QWidget* parent = nullptr);

    void setDataSource(db::DataSource* source);
    db::DataSource* dataSource() const { return source_; }
    QToolButton* button(Button which) const;
    // Asks "Delete record?" before deleting (on by default).
    void setConfirmDelete(bool confirm) { confirmDelete_ = confirm; }

    // Runs a button's action as a click does; false when it failed or was declined.
    bool click(Button which);

signals:
    // After a button's action has run, as the class library's navigator click event.
    void clicked(qdx::dbwidgets::DbNavigator::Button which);

private:
    void updateButtons();

    db::DataSource* source_ = nullptr;
    std::array<QToolButton*, 9> buttons_{};
    bool confirmDelete_ = true;
    QMetaObject::Connection sourceConnection_;
};

} // namespace qdx::dbwidgets
