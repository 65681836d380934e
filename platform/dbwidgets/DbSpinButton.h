#pragma once
// The small up/down button pair beside a parameter edit: a click steps one field of the data
// source's current record by a fixed amount and posts at once. A value the field refuses (out
// of its range) is dropped without a message: the record is cancelled back to browsing, so the
// value stays and nothing is left half edited.

#include <QString>
#include <QWidget>

class QToolButton;

namespace qdx::db {
class DataSource;
class Table;
} // namespace qdx::db

namespace qdx::dbwidgets {

// Adds `step` to the field of the current record and posts; false, with the record cancelled,
// when the table refuses the value or the post.
bool stepField(db::Table& table, const QString& field, double step);

class DbSpinButton : public QWidget {
    Q_OBJECT
public:
    explicit DbSpinButton(QWidget* parent = nullptr);

    void setField(db::DataSource* source, const QString& fieldName, double step);
    const QString& fieldName() const { return fieldName_; }
    double step() const { return step_; }

    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

    // As a click on either button; false when the value was refused.
    bool stepUp();
    bool stepDown();

private:
    bool stepBy(double step);

    QToolButton* up_;
    QToolButton* down_;
    db::DataSource* source_ = nullptr;
    QString fieldName_;
    double step_ = 1;
};

} // namespace qdx::dbwidgets
