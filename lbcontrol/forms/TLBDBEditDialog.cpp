/*
 * Builds the database editor in code. addPage creates one tab per lookup table, each holding a
 * grid keyed on its name field, a form of labelled data-aware edits with units, and a navigator,
 * all bound to the same data source. The widgets carry object names (the page title, Grid, Fields,
 * Navigator, and Edit plus the field name), so later code can find them with findChild, as the
 * Troughs page does to add its check box and hook up its navigator.
 */
#include "lbcontrol/forms/TLBDBEditDialog.h"

#include "lbcontrol/data/TLBDataModule.h"
#include "platform/app/Application.h"
#include "platform/dbwidgets/DbEdit.h"
#include "platform/dbwidgets/DbGrid.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qdx::lbforms {

using dbwidgets::DbNavigator;

TLBDBEditDialog::TLBDBEditDialog(lbdata::TLBDataModule& data, QWidget* parent)
    : QDialog(parent), data_(data), pages_(new QTabWidget(this)) {
    setWindowTitle(QStringLiteral("Edit database"));
    // The fixed-size hint asks Windows for a dialog frame without a resize border; other platforms
    // ignore it.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);

    addPage(QStringLiteral("Users"), data_.DSUsers, QStringLiteral("User"), {});
    addPage(QStringLiteral("Probes"), data_.DSProbes, QStringLiteral("Probe"),
            {{"Perimeter :", "Perimeter", "mm"}});
    QWidget* troughs = addPage(QStringLiteral("Troughs"), data_.DSTroughs, QStringLiteral("Trough"),
                               {{"Width :", "Width", "mm"},
                                {"Area :", "Area", "mm\u00b2"},
                                {"Thermal time constant :", "Thermal_time_constant", "s"}});
    auto* symmetric = new dbwidgets::DbCheckBox(QStringLiteral("Symmetric Compression :"), troughs);
    symmetric->setObjectName(QStringLiteral("EditSymmetric_compression"));
    symmetric->setLayoutDirection(Qt::RightToLeft);
    symmetric->setField(&data_.DSTroughs, QStringLiteral("Symmetric_compression"));
    // The Troughs page has three edits, in rows 0 to 2 of the Fields grid, so row 3 is free for
    // the check box to span the label and edit columns; the cast relies on addPage giving Fields a
    // QGridLayout.
    static_cast<QGridLayout*>(troughs->findChild<QWidget*>(QStringLiteral("Fields"))->layout())
        ->addWidget(symmetric, 3, 0, 1, 2, Qt::AlignLeft);
    // The page is found by its object name, which addPage sets to the title, so the name passed
    // here must match a title exactly.
    connect(navigator(QStringLiteral("Troughs")), &DbNavigator::clicked, this,
            &TLBDBEditDialog::DBNavigator10Click);

    addPage(QStringLiteral("Subphases"), data_.DSSubphases, QStringLiteral("Subphase"),
            {{"Density :", "Density", "g/cm\u00b3"},
             {"Surface tension :", "Surface_tension", "mN/m"},
             {"Viscosity :", "Viscocity", "mP"},
             {"MW :", "MW", ""}});
    addPage(QStringLiteral("Additions"), data_.DSAdditions, QStringLiteral("Substance"),
            {{"Density :", "Density", "g/cm\u00b3"}, {"MW :", "MW", ""}});
    addPage(QStringLiteral("Substances"), data_.DSSubstances, QStringLiteral("Substance"),
            {{"Density :", "Density", "g/cm\u00b3"}, {"MW :", "MW", ""}});
    addPage(QStringLiteral("Substrates"), data_.DSSubstrates, QStringLiteral("Substrate"),
            {{"Density :", "Density", "g/cm\u00b3"}, {"Sfe :", "Sfe", ""}, {"MW :", "MW", ""}});

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    resize(560, 380);
    // Centres the dialog on its screen's available area once the size is set; for example, a 1920
    // by 1040 area puts the top-left corner near (680, 330).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

QWidget* TLBDBEditDialog::addPage(const QString& title, db::DataSource& source,
                                  const QString& keyField, std::initializer_list<Edit> edits) {
    auto* page = new QWidget(pages_);
    page->setObjectName(title);
    auto* layout = new QGridLayout(page);

    auto* grid = new dbwidgets::DbGrid(page);
    grid->setObjectName(QStringLiteral("Grid"));
    // The grid shows only the key column; the other fields are reached through the edits beside
    // it.
    grid->setDataSource(&source, {keyField});
    layout->addWidget(grid, 0, 0);

    auto* fields = new QWidget(page);
    fields->setObjectName(QStringLiteral("Fields"));
    auto* form = new QGridLayout(fields);
    int row = 0;
    for (const Edit& e : edits) {
        form->addWidget(new QLabel(QString::fromUtf8(e.label), fields), row, 0, Qt::AlignRight);
        auto* edit = new dbwidgets::DbEdit(fields);
        edit->setObjectName(QStringLiteral("Edit") + QLatin1String(e.field));
        edit->setField(&source, QLatin1String(e.field));
        form->addWidget(edit, row, 1);
        form->addWidget(new QLabel(QString::fromUtf8(e.unit), fields), row, 2);
        ++row;
    }
    // Row 4 takes the spare height so the rows above stay packed at the top; no page has more than
    // four edits, so it is never an edit row.
    form->setRowStretch(4, 1);
    layout->addWidget(fields, 0, 1, Qt::AlignTop);

    auto* navigator = new DbNavigator(page);
    navigator->setObjectName(QStringLiteral("Navigator"));
    navigator->setDataSource(&source);
    layout->addWidget(navigator, 1, 0, 1, 2);

    pages_->addTab(page, title);
    return page;
}

DbNavigator* TLBDBEditDialog::navigator(const QString& page) const {
    // Returns null for a title that names no page.
    QWidget* p = pages_->findChild<QWidget*>(page);
    return p ? p->findChild<DbNavigator*>(QStringLiteral("Navigator")) : nullptr;
}

void TLBDBEditDialog::DBNavigator10Click(DbNavigator::Button button) {
    db::Table& troughs = data_.TblTroughs;
    try {
        // A new row always gets the flag set, but an edited row gets it only while the flag is
        // still null, so an explicitly unticked value is kept.
        if (button == DbNavigator::Button::Insert ||
            (button == DbNavigator::Button::Edit &&
             troughs.isNull(QStringLiteral("Symmetric_compression"))))
            troughs.setValue(QStringLiteral("Symmetric_compression"), true);
    } catch (...) {
        // Errors are shown here instead of propagating out of the navigator's signal.
        Application::showCurrentException();
    }
}

} // namespace qdx::lbforms
