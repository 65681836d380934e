#pragma once
// Data-aware controls bound to one field of a data source's current record: an edit box
// (the display format while browsing, the full value while editing; typing starts editing
// when the source allows it and the text is assigned when the edit is left, the record is
// posted or the cursor moves) and a check box for a boolean field.

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>

namespace qdx::db {
class DataSource;
class Table;
} // namespace qdx::db

namespace qdx::dbwidgets {

class DbEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DbEdit(QWidget* parent = nullptr);

    void setField(db::DataSource* source, const QString& fieldName);
    const QString& fieldName() const { return fieldName_; }
    // Assigns the typed text to the field now; throws the field's error when refused.
    void assign();

private:
    void showValue();
    void typed();
    void left();
    db::Table* table() const;

    QPointer<db::DataSource> source_;
    QPointer<db::Table> boundTable_;
    QString fieldName_;
    bool dirty_ = false;
};

class DbCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DbCheckBox(const QString& text = {}, QWidget* parent = nullptr);
    // As a form's designer file builds it.
    explicit DbCheckBox(QWidget* parent) : DbCheckBox(QString(), parent) {}

    void setField(db::DataSource* source, const QString& fieldName);

private:
    void showValue();
    void toggledByUser(bool checked);

    QPointer<db::DataSource> source_;
    QString fieldName_;
};

} // namespace qdx::dbwidgets
