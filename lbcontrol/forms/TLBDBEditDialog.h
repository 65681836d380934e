#pragma once
// "Edit database": one page per lookup table of the common database, each with a grid, the
// table's other fields as data-aware edits and a navigator that posts the changes. OK and
// Cancel only close the dialog.

#include "platform/dbwidgets/DbNavigator.h"

#include <QDialog>

class QTabWidget;

namespace qdx::lbdata {
class TLBDataModule;
}

namespace qdx::lbforms {

class TLBDBEditDialog : public QDialog {
    Q_OBJECT
public:
    explicit TLBDBEditDialog(lbdata::TLBDataModule& data, QWidget* parent = nullptr);

    QTabWidget* pageControl() const { return pages_; }
    // The navigator of a page ("Users", "Probes", "Troughs", ...).
    dbwidgets::DbNavigator* navigator(const QString& page) const;

    // The Troughs navigator: a new trough starts with symmetric compression ticked, and so
    // does an edited one whose flag is empty.
    void DBNavigator10Click(dbwidgets::DbNavigator::Button button);

private:
    struct Edit {
        const char* label;
        const char* field;
        const char* unit;
    };
    QWidget* addPage(const QString& title, db::DataSource& source, const QString& keyField,
                     std::initializer_list<Edit> edits);

    lbdata::TLBDataModule& data_;
    QTabWidget* pages_;
};

} // namespace qdx::lbforms
