/*
 * Shows DSCalc's Header and Value columns read-only in a grid with a context menu of two
 * deletions. Both deletions go through deleteConfirmed, which asks, removes, refreshes the table,
 * updates the menu and saves the experiment. DSCalcDataChange runs at construction and whenever
 * the data source changes or the table is reset, so the menu items follow whether rows exist.
 */
#include "analysis/forms/TFormCalc.h"

#include "analysis/common/THourGlass.h"
#include "analysis/data/TDMExp.h"
#include "platform/db/TableModel.h"
#include "platform/prompt/Prompt.h"

#include "ui_TFormCalc.h"

#include <QAction>
#include <QMenu>

#include <exception>

namespace qdx::analysisforms {

TFormCalc::TFormCalc(analysisdata::TDMExp& module, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TFormCalc>()), module_(module) {
    ui_->setupUi(this);
    // The dialog keeps its designed size and cannot be resized.
    setFixedSize(size());
    ui_->DBGCalc->setDataSource(&module_.DSCalc,
                                {QStringLiteral("Header"), QStringLiteral("Value")});
    ui_->DBGCalc->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (ui_->DBGCalc->tableModel())
        ui_->DBGCalc->tableModel()->setColumnTitles(
            {QStringLiteral("Title"), QStringLiteral("Value")});

    // The dialog owns the menu; the lambda opens it at the click position, mapped from the grid's
    // viewport to screen coordinates.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PMCalc"));
    PMDelCalcRes = menu->addAction(QStringLiteral("Delete Calculated Result"));
    PMDelCalcRes->setObjectName(QStringLiteral("PMDelCalcRes"));
    PMDelAllCalcRes = menu->addAction(QStringLiteral("Delete All Calculated Results"));
    PMDelAllCalcRes->setObjectName(QStringLiteral("PMDelAllCalcRes"));
    ui_->DBGCalc->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->DBGCalc, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& pos) {
                menu->popup(ui_->DBGCalc->viewport()->mapToGlobal(pos));
            });
    connect(PMDelCalcRes, &QAction::triggered, this, &TFormCalc::PMDelCalcResClick);
    connect(PMDelAllCalcRes, &QAction::triggered, this, &TFormCalc::PMDelAllCalcResClick);
    connect(ui_->BtClose, &QPushButton::clicked, this, &TFormCalc::BtCloseClick);
    connect(&module_.DSCalc, &db::DataSource::dataChanged, this, &TFormCalc::DSCalcDataChange);
    connect(&module_.TblCalc, &db::Table::wasReset, this, &TFormCalc::DSCalcDataChange);
    DSCalcDataChange();
}

TFormCalc::~TFormCalc() = default;

void TFormCalc::DSCalcDataChange() {
    const bool rows = module_.TblCalc.isActive() && !module_.TblCalc.isEmpty();
    PMDelCalcRes->setEnabled(rows);
    PMDelAllCalcRes->setEnabled(rows);
}

void TFormCalc::PMDelCalcResClick() {
    deleteConfirmed(QStringLiteral("Delete current calculated result ?"),
                    [this] { module_.TblCalc.remove(); });
}

void TFormCalc::PMDelAllCalcResClick() {
    deleteConfirmed(QStringLiteral("Delete all calculated results ?"), [this] {
        // Removing from the first row until the table is empty deletes every row, whichever row
        // was current.
        module_.TblCalc.first();
        while (!module_.TblCalc.isEmpty())
            module_.TblCalc.remove();
    });
}

void TFormCalc::deleteConfirmed(const QString& question, const std::function<void()>& remove) {
    // Nothing happens, not even a prompt, when the table is already empty or the user declines.
    if (module_.TblCalc.isEmpty() || !Prompt::confirm(QStringLiteral("CONFIRM"), question, this))
        return;
    try {
        // A failed removal is reported, but the table is still refreshed and the experiment still
        // saved, so rows removed before the failure stay deleted.
        remove();
    } catch (const std::exception& e) {
        Prompt::error(QStringLiteral("DATABASE INTEGERITY"), QString::fromLocal8Bit(e.what()),
                      this);
    }
    module_.TblCalc.refresh();
    DSCalcDataChange();
    // The hourGlass object lives to the end of the method, spanning the save.
    analysiscommon::THourGlass hourGlass;
    try {
        module_.SaveCurrentExperiment();
    } catch (const std::exception& e) {
        Prompt::error(QStringLiteral("ERROR"), QString::fromLocal8Bit(e.what()), this);
    }
}

void TFormCalc::BtCloseClick() {
    close();
}

} // namespace qdx::analysisforms
