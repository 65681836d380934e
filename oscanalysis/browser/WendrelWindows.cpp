/*
 * Builds every module and window of the program in dependency order, each module before whatever
 * takes it. It hands the search and export dialogs settings whose callbacks act on the set module.
 * The main window is made first but attached last, once everything it refers to exists.
 */
#include "oscanalysis/browser/WendrelWindows.h"

#include "analysis/common/forms/TDlgSearchExp.h"
#include "analysis/common/forms/TFormExport.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "lbcontrol/forms/TLBDBEditDialog.h"
#include "oscanalysis/browser/TAboutBox.h"
#include "oscanalysis/browser/TFormBrw.h"
#include "oscanalysis/browser/TFormExpSetup.h"
#include "oscanalysis/browser/TFormGraph.h"
#include "oscanalysis/browser/TOmbriskReport.h"
#include "oscanalysis/data/TDMBrw.h"
#include "oscanalysis/data/TDMExp.h"
#include "oscanalysis/data/TDMGraph.h"
#include "oscanalysis/forms/TFormCollect.h"

namespace qdx::oscbrowser {

namespace {

commonforms::SearchSettings searchSettings(oscdata::TDMExp& sets, const QString& oscDataPath) {
    commonforms::SearchSettings s;
    s.startFolder = oscDataPath;
    s.fileMask = QStringLiteral("OSC*.abs");
    // The callbacks hold DMExp by reference; members are destroyed in reverse order of
    // declaration, so both dialogs go before DMExp.
    s.registerFile = [&sets](const QString& path) {
        return sets.AddFileToBrowser(path) ? 1 : 0;
    };
    s.index = &sets.TblOscExpBrw;
    s.dataSource = &sets.DSOscExpBrw;
    // After a search, the set at the index's current record is opened, if the index has any.
    s.afterSearch = [&sets] {
        if (!sets.TblOscExpBrw.isEmpty())
            sets.OpenSetFile(sets.TblOscExpBrw.value(QStringLiteral("FileName")).toString());
    };
    return s;
}

commonforms::ExportSettings exportSettings(oscdata::TDMExp& sets, const QString& oscDataPath) {
    commonforms::ExportSettings s;
    s.index = &sets.DSOscExpBrw;
    // Columns and titles pair by position, six each.
    s.columns = {"Name", "User", "ExpDate", "Subphase", "Substance1", "FileName"};
    s.titles = {"Name", "User", "Date", "Subphase", "Substance", "FileName"};
    s.startFolder = oscDataPath;
    s.headerTable = QStringLiteral("OscExp");
    // The set views hold the file open; the index moves on to another set afterwards.
    s.releaseFile = [&sets](const QString&) {
        sets.closeSetFile();
    };
    return s;
}

} // namespace

WendrelWindows::WendrelWindows() {
    FormBrw = std::make_unique<TFormBrw>();
    LBDataModule = std::make_unique<lbdata::TLBDataModule>();
    LBDBEditDialog = std::make_unique<lbforms::TLBDBEditDialog>(*LBDataModule);
    DMBrw = std::make_unique<oscdata::TDMBrw>(*LBDataModule);
    DMExp = std::make_unique<oscdata::TDMExp>(*LBDataModule);
    DMGraph = std::make_unique<oscdata::TDMGraph>(*DMExp);
    OmbriskReport = std::make_unique<TOmbriskReport>(*DMGraph);
    AboutBox = std::make_unique<TAboutBox>();
    FormCollect = std::make_unique<oscforms::TFormCollect>(*LBDataModule, *DMBrw, *DMExp);
    FormExpSetup = std::make_unique<TFormExpSetup>(DMExp->DSOscExp);
    FormGraph = std::make_unique<TFormGraph>();
    FormExport = std::make_unique<commonforms::TFormExport>(
        exportSettings(*DMExp, LBDataModule->oscDataPath()));
    DlgSearchExp = std::make_unique<commonforms::TDlgSearchExp>(
        searchSettings(*DMExp, LBDataModule->oscDataPath()));
    FormBrw->attach(*this);
}

// The main window's grids view the modules: it goes first.
WendrelWindows::~WendrelWindows() {
    // FormBrw is declared first and so would otherwise be destroyed last, after the modules its
    // grids view.
    FormBrw.reset();
}

} // namespace qdx::oscbrowser
