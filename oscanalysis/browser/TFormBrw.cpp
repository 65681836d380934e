/*
 * Main window for browsing oscillation experiments: three read-only grids show the set index, the
 * runs of the current set and the data rows of the current run, bound to data sources of the
 * TDMExp module reached through WendrelWindows. attach must run before the window is used, since
 * every handler goes through w_. The search fields filter the index, and openCurrentSet then opens
 * the set file of its current row; data-change signals enable or disable the commands. Commands
 * that change the index end with FillSearchLists, which refills the pick lists and reapplies a
 * filter that was active.
 */
#include "oscanalysis/browser/TFormBrw.h"

#include "analysis/common/FileReplace.h"
#include "analysis/common/THourGlass.h"
#include "analysis/common/forms/ExperimentFileRemoval.h"
#include "analysis/common/forms/ExportTarget.h"
#include "analysis/common/forms/TDlgSearchExp.h"
#include "analysis/common/forms/TFormExport.h"
#include "lbcontrol/data/LBCalc.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "lbcontrol/forms/TLBDBEditDialog.h"
#include "oscanalysis/browser/SetGraphs.h"
#include "oscanalysis/browser/TAboutBox.h"
#include "oscanalysis/browser/TFormExpSetup.h"
#include "oscanalysis/browser/TFormGraph.h"
#include "oscanalysis/browser/TOmbriskReport.h"
#include "oscanalysis/browser/WendrelWindows.h"
#include "oscanalysis/data/OscFields.h"
#include "oscanalysis/data/TDMBrw.h"
#include "oscanalysis/data/TDMExp.h"
#include "oscanalysis/data/TDMGraph.h"
#include "oscanalysis/forms/PickLists.h"
#include "oscanalysis/forms/TFormCollect.h"
#include "platform/clock/Clock.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbError.h"
#include "platform/db/TableModel.h"
#include "platform/dbwidgets/DbGrid.h"
#include "platform/dbwidgets/DbNavigator.h"
#include "platform/prompt/Prompt.h"

#include "ui_TFormBrw.h"

#include <QFileInfo>
#include <QShowEvent>
#include <QToolButton>

#include <exception>
#include <optional>

namespace qdx::oscbrowser {

namespace {

// Field of the index table that holds the path of each set's file.
const QString kFileName = QStringLiteral("FileName");
const QString kConfirm = QStringLiteral("CONFIRM");
const QString kCaptionPrefix = QStringLiteral(" Browse Experiments, Current file: ");

// Read-only, one whole row selected at a time; actions added to the grid become its context menu.
void readOnlyGrid(dbwidgets::DbGrid* grid) {
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Navigators only move between rows; changes go through the window's commands instead.
void browseOnly(dbwidgets::DbNavigator* navigator) {
    using Nav = dbwidgets::DbNavigator::Button;
    for (Nav b : {Nav::Insert, Nav::Delete, Nav::Edit, Nav::Post, Nav::Cancel})
        navigator->button(b)->hide();
}

} // namespace

// The constructor only builds the form; nothing is connected until attach.
TFormBrw::TFormBrw(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui::TFormBrw>()) {
    ui_->setupUi(this);
}

TFormBrw::~TFormBrw() = default;

void TFormBrw::attach(WendrelWindows& windows) {
    // w_ is set first because bindGrids and connectCommands read it; the two direct calls at the
    // end bring the enabled state in line with data already open before the signals were
    // connected.
    w_ = &windows;
    bindGrids();
    connectCommands();
    connect(&w_->DMExp->DSOscExp, &db::DataSource::dataChanged, this, &TFormBrw::DSExpDataChange);
    for (db::DataSource* ds : {&w_->DMExp->DSOscSrExp, &w_->DMExp->DSOscRes})
        connect(ds, &db::DataSource::dataChanged, this, &TFormBrw::DSSrExpDataChange);
    connect(w_->DMExp.get(), &oscdata::TDMExp::setFileOpened, this, &TFormBrw::showFileName);
    // setBegun_ makes prepareNewSet carry the last set's header values over to the next new set.
    connect(w_->FormCollect.get(), &oscforms::TFormCollect::setBegun, this,
            [this] { setBegun_ = true; });
    DSExpDataChange();
    DSSrExpDataChange();
}

void TFormBrw::bindGrids() {
    oscdata::TDMExp& sets = *w_->DMExp;
    ui_->DBGSets->setDataSource(&sets.DSOscExpBrw,
                                {"Name", "User", "ExpDate", "Subphase", "Substance1"});
    ui_->DBGSets->tableModel()->setColumnTitles({"Name", "User", "Date", "Subphase", "Substance"});
    ui_->DBGRuns->setDataSource(&sets.DSOscSrExp, {"Name", "User", "ExpDate", "Frequency",
                                                   "Area_Mean", "Area_Amplitude", "SP_Mean",
                                                   "ST_Amplitude", "Phase_Diff", "G", "Gr", "Gi"});
    ui_->DBGRuns->tableModel()->setColumnTitles(
        {"Name", "User", "Date", "f [Hz]", "A0", "Aa", "SP0", "SPa", "Phase", "|G|", "G'", "G''"});
    ui_->DBGData->setDataSource(&sets.DSOscRes,
                                {"Record_no", "Time", "Area", "Surface_pressure", "SPCorr"});
    ui_->DBGData->tableModel()->setColumnTitles(
        {"No", "Time [s]", "Area [mm2]", "SP [mN/m]", "SPc [mN/m]"});
    for (dbwidgets::DbGrid* grid : {ui_->DBGSets, ui_->DBGRuns, ui_->DBGData})
        readOnlyGrid(grid);
    ui_->DBNSets->setDataSource(&sets.DSOscExpBrw);
    ui_->DBNRuns->setDataSource(&sets.DSOscSrExp);
    browseOnly(ui_->DBNSets);
    browseOnly(ui_->DBNRuns);
    ui_->DBGSets->addActions({ui_->PopDeleteExperiment, ui_->PopSetGraph1, ui_->PopSetGraph2,
                              ui_->PopSetGraph3, ui_->PopSetGraph4});
    ui_->DBGRuns->addActions(
        {ui_->PopSourceGraph1, ui_->PopSourceGraph2, ui_->PopDeleteSrExperiment});
    ui_->DBGData->addAction(ui_->PopDeletePoint);
}

void TFormBrw::connectCommands() {
    // Menu items and their popup twins share one handler, so both run the same code.
    const std::pair<QAction*, void (TFormBrw::*)()> actions[] = {
        {ui_->NewExperiment1, &TFormBrw::SBNewSetClick},
        {ui_->SearchExperiments1, &TFormBrw::SearchExperimentsClick},
        {ui_->ImportExperiments1, &TFormBrw::ImportExperimentsClick},
        {ui_->ExportExperiments1, &TFormBrw::ExportExperimentsClick},
        {ui_->EmptyBrowserData1, &TFormBrw::DelBrwDataClick},
        {ui_->Print1, &TFormBrw::PrintClick},
        {ui_->ExportExp1, &TFormBrw::ExportExpClick},
        {ui_->RemoveExperiment1, &TFormBrw::RemoveExperimentClick},
        {ui_->DeleteExperiment1, &TFormBrw::DeleteExperimentClick},
        {ui_->PopDeleteExperiment, &TFormBrw::DeleteExperimentClick},
        {ui_->DeleteSrExperiment1, &TFormBrw::DeleteSrExperimentClick},
        {ui_->PopDeleteSrExperiment, &TFormBrw::DeleteSrExperimentClick},
        {ui_->DataBase1, &TFormBrw::DataBaseClick},
        {ui_->ExperimentalSetup1, &TFormBrw::ExperimentalSetupClick},
        {ui_->Graph1, &TFormBrw::GraphClick},
        {ui_->About1, &TFormBrw::AboutClick},
        {ui_->PopDeletePoint, &TFormBrw::DeletePointClick},
    };
    for (const auto& [action, handler] : actions)
        connect(action, &QAction::triggered, this, handler);
    connect(ui_->Exit1, &QAction::triggered, this, &QWidget::close);
    const std::pair<QAction*, int> setGraphs[] = {{ui_->PopSetGraph1, 1},
                                                  {ui_->PopSetGraph2, 2},
                                                  {ui_->PopSetGraph3, 3},
                                                  {ui_->PopSetGraph4, 4}};
    for (const auto& [action, kind] : setGraphs)
        connect(action, &QAction::triggered, this, [this, k = kind] { ShowSetGraph(k); });
    connect(ui_->PopSourceGraph1, &QAction::triggered, this, [this] { ShowSourceGraph(1); });
    connect(ui_->PopSourceGraph2, &QAction::triggered, this, [this] { ShowSourceGraph(2); });

    const std::pair<QToolButton*, void (TFormBrw::*)()> buttons[] = {
        {ui_->SBNewSet, &TFormBrw::SBNewSetClick},
        {ui_->SBPrint, &TFormBrw::PrintClick},
        {ui_->SBSetup, &TFormBrw::ExperimentalSetupClick},
        {ui_->SBGraph, &TFormBrw::GraphClick},
    };
    for (const auto& [button, handler] : buttons)
        connect(button, &QToolButton::clicked, this, handler);
    connect(ui_->SBClose, &QToolButton::clicked, this, &QWidget::close);

    // Editing any of the four search fields refilters the index at once.
    for (QComboBox* combo : {ui_->CBUser, ui_->CBSubphase, ui_->CBSubstance})
        connect(combo, &QComboBox::editTextChanged, this, &TFormBrw::ConditionsChange);
    connect(ui_->EdName, &QLineEdit::textChanged, this, &TFormBrw::ConditionsChange);
}

void TFormBrw::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring from minimised; only
    // shows the program itself caused refresh the lists and clear the graph.
    if (!event->spontaneous())
        FormShow();
}

void TFormBrw::FormShow() {
    // The look-up cursor sees the whole LB index, whatever the collect window filters.
    if (!w_->DMBrw->TblLUExpBrw.isEmpty()) {
        ui_->SBNewSet->setEnabled(true);
        ui_->NewExperiment1->setEnabled(true);
    }
    FillSearchLists();
    w_->FormGraph->BtClearClick();
}

void TFormBrw::showFileName(const QString& fileName) {
    ui_->DBGSets->setToolTip(fileName);
    setWindowTitle(kCaptionPrefix + fileName);
}

void TFormBrw::FillSearchLists() {
    oscdata::TDMExp& sets = *w_->DMExp;
    // Whether any search field held text is taken before EdName is cleared and the pick lists are
    // refilled, since those steps change the fields.
    const bool filtered =
        !ui_->CBUser->currentText().isEmpty() || !ui_->CBSubphase->currentText().isEmpty() ||
        !ui_->CBSubstance->currentText().isEmpty() || !ui_->EdName->text().isEmpty();
    {
        // Blocked signals keep the clearing and refilling from calling ConditionsChange once per
        // field; the blockers end at the closing brace, before FormCollect refills its own lists.
        const QSignalBlocker blockers[] = {
            QSignalBlocker(ui_->CBUser), QSignalBlocker(ui_->CBSubphase),
            QSignalBlocker(ui_->CBSubstance), QSignalBlocker(ui_->EdName)};
        ui_->EdName->clear();
        sets.TblLUOscExpBrw.refresh();
        oscforms::fillPickList(ui_->CBUser, sets.TblLUOscExpBrw, QStringLiteral("User"));
        oscforms::fillPickList(ui_->CBSubphase, sets.TblLUOscExpBrw, QStringLiteral("Subphase"));
        oscforms::fillPickList(ui_->CBSubstance, sets.TblLUOscExpBrw, QStringLiteral("Substance1"));
    }
    w_->FormCollect->fillSearchLists();
    // Emptied search fields show every set again.
    if (filtered)
        ConditionsChange();
}

void TFormBrw::ConditionsChange() {
    oscdata::SearchFields fields;
    fields.user = ui_->CBUser->currentText();
    fields.subphase = ui_->CBSubphase->currentText();
    fields.substance = ui_->CBSubstance->currentText();
    fields.name = ui_->EdName->text();
    oscdata::TDMExp& sets = *w_->DMExp;
    // A DbError from the filter or from opening the set is shown in a message box instead of
    // leaving this slot.
    try {
        sets.setSetFilter(fields);
        openCurrentSet();
    } catch (const db::DbError& e) {
        Prompt::error(QStringLiteral("ERROR"), e.text(), this);
    }
}

// The set of the current index row, or none when the index shows no row.
void TFormBrw::openCurrentSet() {
    oscdata::TDMExp& sets = *w_->DMExp;
    if (sets.TblOscExpBrw.isEmpty())
        sets.closeSetFile();
    else
        sets.OpenSetFile(sets.TblOscExpBrw.value(kFileName).toString());
}

void TFormBrw::DSExpDataChange() {
    const db::Table& header = w_->DMExp->TblOscExp;
    // Set-level commands need an active header table with a row; menu items and tool buttons share
    // the one flag.
    const bool on = header.isActive() && !header.isEmpty();
    for (QAction* a : {ui_->ExportExperiments1, ui_->Print1, ui_->ExportExp1,
                       ui_->RemoveExperiment1, ui_->ExperimentalSetup1, ui_->DeleteExperiment1,
                       ui_->PopDeleteExperiment, ui_->DeleteSrExperiment1, ui_->Graph1})
        a->setEnabled(on);
    for (QToolButton* b : {ui_->SBPrint, ui_->SBSetup, ui_->SBGraph})
        b->setEnabled(on);
}

void TFormBrw::DSSrExpDataChange() {
    const oscdata::TDMExp& sets = *w_->DMExp;
    // An inactive table counts as 0 rows. Example: 1 run and 5 rows enables deleting the run and
    // both source graphs, but not deleting a point, which needs 2 runs.
    const int runs = sets.TblOscSrExp.isActive() ? sets.TblOscSrExp.recordCount() : 0;
    const int rows = sets.TblOscRes.isActive() ? sets.TblOscRes.recordCount() : 0;
    const bool on = runs > 0 && rows > 0;
    ui_->DeleteSrExperiment1->setEnabled(on);
    ui_->PopDeleteSrExperiment->setEnabled(on);
    ui_->PopDeletePoint->setEnabled(on && runs >= 2);
    ui_->PopSourceGraph1->setEnabled(on && rows >= 2);
    ui_->PopSourceGraph2->setEnabled(on && rows >= 2);
}

void TFormBrw::prepareNewSet() {
    oscdata::TDMExp& sets = *w_->DMExp;
    sets.closeSetFile();
    db::Table& header = sets.TblOscMExp;
    // Three cases: an empty header gets a new row; a header row with no set begun keeps the row
    // but clears Name and Comments; after a set was begun, only Name is cleared. All three then
    // get a fresh date and ID.
    if (!setBegun_ || header.isEmpty()) {
        if (header.isEmpty()) {
            header.append();
        } else {
            header.edit();
            header.setValue(QStringLiteral("Name"), QVariant());
            header.setValue(QStringLiteral("Comments"), QVariant());
        }
    } else {
        // The last set's user, phases and comments carry over.
        header.edit();
        header.setValue(QStringLiteral("Name"), QVariant());
    }
    // ExpDate and Exp_ID come from the same instant, so the ID matches the date.
    const double now = Clock::instance().nowDays();
    header.setValue(QStringLiteral("ExpDate"), now);
    header.setValue(QStringLiteral("Exp_ID"), lbdata::TimeStampId(now).toLongLong());
}

void TFormBrw::SBNewSetClick() {
    prepareNewSet();
    const bool done = w_->FormCollect->exec() == QDialog::Accepted;
    // Done leaves the new set open and listed, or an empty one gone. Otherwise the browser goes
    // back to the set of its current row: a file Start Adding made stays on disk, unlisted and
    // closed.
    if (!done || !w_->DMExp->dbLBOscData.isOpen())
        openCurrentSet();
    FillSearchLists();
}

void TFormBrw::SearchExperimentsClick() {
    w_->DlgSearchExp->exec();
    // The index data source stays paused while the lists refill, until the pause leaves scope at
    // the method's end.
    db::DataSourcePause pause(w_->DMExp->DSOscExpBrw);
    FillSearchLists();
}

void TFormBrw::ImportExperimentsClick() {
    oscdata::TDMExp& sets = *w_->DMExp;
    const QString chosen = Prompt::instance().openFileName(
        this, QStringLiteral("Import to Browse Database"), w_->LBDataModule->oscDataPath(),
        QStringLiteral("OSC ABS Format (OSC*.abs)|OSC*.ABS|All Files (*.*)|*.*"));
    if (chosen.isEmpty())
        return;
    // The copy keeps the chosen file's name in the OSC data folder; oscDataPath is joined to the
    // name with no separator added.
    const QString copy = w_->LBDataModule->oscDataPath() + QFileInfo(chosen).fileName();
    // Never over a set already in the folder.
    if (QFileInfo::exists(copy))
        return;
    // copyToNewFile returns an empty string on success, otherwise the message shown.
    if (const QString failure = analysiscommon::copyToNewFile(chosen, copy); !failure.isEmpty()) {
        Prompt::error(QStringLiteral("Import"), failure, this);
        return;
    }
    bool added = false;
    {
        // Both sources stay paused while the file is added; any std::exception counts as a failed
        // add, and the copied file is left in the folder.
        db::DataSourcePause indexPause(sets.DSOscExpBrw);
        db::DataSourcePause headerPause(sets.DSOscExp);
        try {
            added = sets.AddFileToBrowser(copy);
        } catch (const std::exception&) {
            added = false;
        }
        if (!added)
            Prompt::error(QStringLiteral("Import"), QStringLiteral("File add failed"), this);
    }
    openCurrentSet();
    FillSearchLists();
}

void TFormBrw::ExportExperimentsClick() {
    w_->FormExport->exec();
    openCurrentSet();
    FillSearchLists();
}

void TFormBrw::DelBrwDataClick() {
    if (!Prompt::confirm(kConfirm, QStringLiteral("Do you really want to Empty Browser Data ?"),
                         this))
        return;
    oscdata::TDMExp& sets = *w_->DMExp;
    sets.closeSetFile();
    // The open set file and both index tables are closed before emptying and reopened after; only
    // the index table is emptied, and no set file is removed here.
    sets.TblOscExpBrw.close();
    sets.TblLUOscExpBrw.close();
    sets.TblOscExpBrw.emptyTable();
    sets.TblOscExpBrw.open();
    sets.TblLUOscExpBrw.open();
    ui_->DBGSets->setToolTip({});
    setWindowTitle(kCaptionPrefix + QStringLiteral("Browser data is empty !"));
    FillSearchLists();
}

void TFormBrw::PrintClick() {
    w_->OmbriskReport->preview(this);
}

void TFormBrw::ExportExpClick() {
    oscdata::TDMExp& sets = *w_->DMExp;
    if (sets.TblOscExpBrw.isEmpty())
        return;
    const QString current = sets.TblOscExpBrw.value(kFileName).toString();
    const QString target = commonforms::chooseExportTarget(
        this, current, QStringLiteral("LB ABS Format (OSC*.abs)|OSC*.ABS"));
    if (target.isEmpty())
        return;
    QString failure;
    {
        analysiscommon::THourGlass hourGlass;
        // The set file is closed for the copy and reopened afterwards even when the copy failed;
        // the hourglass covers that span.
        sets.closeSetFile();
        failure = analysiscommon::copyReplacing(current, target);
        sets.OpenSetFile(current);
    }
    if (!failure.isEmpty())
        Prompt::error(QStringLiteral("ERROR"), failure, this);
}

void TFormBrw::RemoveExperimentClick() {
    oscdata::TDMExp& sets = *w_->DMExp;
    if (sets.TblOscExpBrw.isEmpty() ||
        !Prompt::confirm(kConfirm, QStringLiteral("Remove current Experiment from Browser?"), this))
        return;
    // Only the index row goes; the set's file stays on disk, and the set file is closed once no
    // row is left.
    sets.TblOscExpBrw.remove();
    if (sets.TblOscExpBrw.isEmpty())
        sets.closeSetFile();
    FillSearchLists();
}

void TFormBrw::DeleteExperimentClick() {
    oscdata::TDMExp& sets = *w_->DMExp;
    if (sets.TblOscExpBrw.isEmpty() ||
        !Prompt::confirm(kConfirm, QStringLiteral("Delete current Experiment and all Data ?"),
                         this))
        return;
    // Path and ID are read while the row is still current, before closing the set file.
    const QString file = sets.TblOscExpBrw.value(kFileName).toString();
    const qint64 id = sets.TblOscExpBrw.fieldByName(QStringLiteral("Exp_ID")).asLargeInt();
    // The file goes first, and only the row's own set file; the row goes only after it.
    sets.closeSetFile();
    const QString failure = commonforms::removeExperimentFile(file, QStringLiteral("OscExp"), id);
    if (!failure.isEmpty()) {
        Prompt::error(QStringLiteral("ERROR"), failure, this);
        // When the file cannot be removed, the row stays and its set is opened again.
        openCurrentSet();
        return;
    }
    sets.TblOscExpBrw.remove();
    if (sets.TblOscExpBrw.isEmpty())
        sets.closeSetFile();
    FillSearchLists();
}

void TFormBrw::DeleteSrExperimentClick() {
    oscdata::TDMExp& sets = *w_->DMExp;
    if (!sets.holdsRuns() ||
        !Prompt::confirm(kConfirm,
                         QStringLiteral("Delete Selected Contact angle Experiment ? \nAll "
                                        "Calculated Results will also be deleted !"),
                         this))
        return;
    try {
        // When the last run goes, the set's header row is removed too.
        sets.RemoveSourceRun();
        if (!sets.holdsRuns() && sets.TblOscExp.isActive() && !sets.TblOscExp.isEmpty())
            sets.TblOscExp.remove();
    } catch (const db::DbError& e) {
        Prompt::error(QStringLiteral("Database Error !"), e.text(), this);
    }
}

void TFormBrw::DeletePointClick() {
    db::Table& rows = w_->DMExp->TblOscRes;
    if (!rows.isActive() || rows.isEmpty())
        return;
    try {
        rows.remove();
    } catch (const db::DbError& e) {
        Prompt::error(QStringLiteral("Database Error !"), e.text(), this);
    }
}

void TFormBrw::DataBaseClick() {
    w_->LBDBEditDialog->exec();
}

void TFormBrw::ExperimentalSetupClick() {
    w_->FormExpSetup->show();
    w_->FormExpSetup->raise();
}

void TFormBrw::GraphClick() {
    w_->FormGraph->show();
    w_->FormGraph->raise();
}

void TFormBrw::AboutClick() {
    w_->AboutBox->exec();
}

void TFormBrw::ShowSourceGraph(int kind) {
    const oscdata::TDMExp& sets = *w_->DMExp;
    if (!sets.holdsRuns())
        return;
    oscdata::TDMGraph& graph = *w_->DMGraph;
    // The graph module is limited to this run only while its rows are read, and released with
    // nullopt before the content is shown.
    graph.showRun(sets.TblOscSrExp.value(QStringLiteral("SourceExp_ID")).toInt());
    const GraphContent content = sourceGraph(kind, graph.TblOscRes);
    graph.showRun(std::nullopt);
    w_->FormGraph->showContent(content);
    GraphClick();
}

void TFormBrw::ShowSetGraph(int kind) {
    // Set graphs read the graph module's runs table as it stands, without the holdsRuns check the
    // source graphs make.
    w_->FormGraph->showContent(setGraph(kind, w_->DMGraph->TblOscSrExp));
    GraphClick();
}

} // namespace qdx::oscbrowser
