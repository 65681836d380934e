#include "platform/dbwidgets/DbEdit.h"

#include "platform/app/Application.h"
#include "platform/db/DataSource.h"
#include "platform/db/FieldValue.h"
#include "platform/db/Table.h"

namespace qdx::dbwidgets {

// ---- DbEdit

DbEdit::DbEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, &DbEdit::typed);
    connect(this, &QLineEdit::editingFinished, this, &DbEdit::left);
}

db::Table* DbEdit::table() const {
    return source_ ? source_->table() : nullptr;
}

void DbEdit::setField(db::DataSource* source, const QString& fieldName) {
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    if (boundTable_)
        boundTable_->removeRecordUpdater(this);
    source_ = source;
    fieldName_ = fieldName;
    boundTable_ = table();
    if (source_)
        connect(source_, &db::DataSource::dataChanged, this, &DbEdit::showValue);
    if (boundTable_) {
        boundTable_->addRecordUpdater(this, [this] { assign(); });
        const int f = boundTable_->fields().indexOf(fieldName_);
        if (f >= 0) {
            const db::FieldDef& def = boundTable_->fields().at(f);
            if (def.type == db::FieldType::String && def.size > 0)
                setMaxLength(def.size);
            setReadOnly(def.calculated);
        }
    }
    dirty_ = false;
    showValue();
}

void DbEdit::showValue() {
    db::Table* t = table();
    if (dirty_ && t && t->isEditing())
        return; // keep what is being typed
    dirty_ = false;
    const int f = t ? t->fields().indexOf(fieldName_) : -1;
    if (!t || !t->isActive() || f < 0) {
        setText({});
        return;
    }
    const db::FieldDef& def = t->fields().at(f);
    const QVariant value = t->currentRecord().value(f);
    setText(t->isEditing() && hasFocus() ? db::editText(def, value) : db::displayText(def, value));
}

void DbEdit::typed() {
    // Marked first: starting the edit repaints the controls, and this one must keep the key.
    dirty_ = true;
    bool editing = false;
    try {
        editing = source_ && source_->beginControlEdit();
    } catch (...) {
        Application::showCurrentException();
    }
    if (!editing) {
        dirty_ = false;
        showValue();
    }
}

void DbEdit::assign() {
    db::Table* t = table();
    if (!dirty_ || !t || !t->isEditing())
        return;
    t->setValue(fieldName_, text()); // a refusal keeps the text for correcting
    dirty_ = false;
    showValue();
}

void DbEdit::left() {
    try {
        assign();
    } catch (...) {
        Application::showCurrentException();
    }
}

// ---- DbCheckBox

DbCheckBox::DbCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    connect(this, &QCheckBox::clicked, this, &DbCheckBox::toggledByUser);
}

void DbCheckBox::setField(db::DataSource* source, const QString& fieldName) {
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    fieldName_ = fieldName;
    if (source_)
        connect(source_, &db::DataSource::dataChanged, this, &DbCheckBox::showValue);
    showValue();
}

void DbCheckBox::showValue() {
    db::Table* t = source_ ? source_->table() : nullptr;
    const bool known = t && t->isActive() && t->fields().indexOf(fieldName_) >= 0;
    setChecked(known && t->fieldByName(fieldName_).asBoolean());
}

void DbCheckBox::toggledByUser(bool checked) {
    try {
        if (source_ && source_->beginControlEdit())
            source_->table()->setValue(fieldName_, checked);
    } catch (...) {
        Application::showCurrentException();
    }
    showValue();
}

} // namespace qdx::dbwidgets
