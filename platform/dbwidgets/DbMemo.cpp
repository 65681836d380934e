#include "platform/dbwidgets/DbMemo.h"

#include "platform/app/Application.h"
#include "platform/db/DataSource.h"
#include "platform/db/Table.h"

namespace qdx::dbwidgets {

DbMemo::DbMemo(QWidget* parent) : QPlainTextEdit(parent) {
    connect(this, &QPlainTextEdit::textChanged, this, &DbMemo::typed);
}

db::Table* DbMemo::table() const {
    return source_ ? source_->table() : nullptr;
}

void DbMemo::setField(db::DataSource* source, const QString& fieldName) {
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    if (boundTable_)
        boundTable_->removeRecordUpdater(this);
    source_ = source;
    fieldName_ = fieldName;
    boundTable_ = table();
    if (source_)
        connect(source_, &db::DataSource::dataChanged, this, &DbMemo::showValue);
    if (boundTable_)
        boundTable_->addRecordUpdater(this, [this] { assign(); });
    dirty_ = false;
    showValue();
}

void DbMemo::showValue() {
    db::Table* t = table();
    if (dirty_ && t && t->isEditing())
        return; // keep what is being typed
    dirty_ = false;
    const bool known = t && t->isActive() && t->fields().indexOf(fieldName_) >= 0;
    const QString text = known ? t->currentRecord().asString(fieldName_) : QString();
    if (text == toPlainText())
        return;
    loading_ = true;
    setPlainText(text);
    loading_ = false;
}

void DbMemo::typed() {
    if (loading_)
        return;
    // Marked first: starting the edit repaints the controls, and this one must keep the text.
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

void DbMemo::assign() {
    db::Table* t = table();
    if (!dirty_ || !t || !t->isEditing())
        return;
    t->setValue(fieldName_, toPlainText());
    dirty_ = false;
}

void DbMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    try {
        assign();
    } catch (...) {
        Application::showCurrentException();
    }
}

} // namespace qdx::dbwidgets
