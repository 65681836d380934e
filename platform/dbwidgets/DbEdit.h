#pragma once
// Data-aware controls bound to one field of a data source's current record: an edit box
// (the display format while browsing, the full value while editing; typing starts editing
// when the source allows it and the text is assigned when the edit is left, the record is
// posted or the cursor moves) and a check box for a boolean field.

#include "platform/dbwidgets/FieldBinding.h"

#include <QCheckBox>
#include <QLineEdit>

namespace qdx::dbwidgets {

class DbEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DbEdit(QWidget* parent = nullptr);

    void setField(db::DataSource* source, const QString& fieldName);
    const QString& fieldName() const { return binding_.fieldName(); }
    // Assigns the typed text to the field now; throws the field's error when refused.
    void assign();

private:
    void showValue();
    void typed();
    void left();

    FieldBinding binding_;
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

    FieldBinding binding_;
};

} // namespace qdx::dbwidgets
