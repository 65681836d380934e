#pragma once
// "Experimental Setup": the operator describes a new experiment on the in-memory row LBExp
// (user, trough, subphase, substances, substrate, comments) with lookups in the common
// database. Start checks the row, stamps the parameter rows with its Exp_ID, fixes the file
// name, resets the engine's progress and opens the windows the experiment runs with. Shown
// modally by the main window's fill-in, or read-only for viewing. The trough monitor shows a
// reduced dialog (ExpSetupVariant) and runs its own part of Start (ExpSetupProgram).

#include "lbcontrol/engine/SetupDialogView.h"

#include <QDialog>

#include <array>
#include <memory>

namespace qdx::db {
class Record;
}

namespace qdx::lbdata {
class TDMExp;
class TLBDataModule;
} // namespace qdx::lbdata

namespace qdx::lbengine {
class TExpDevModule;
}

namespace qdx::lbforms {

namespace Ui {
class TFormExpSetup;
}

class TFormArea;
class TFormBarrierCtrls;

// What Start needs of the main window: its flag and menus, and the graph windows.
class ExpSetupHost {
public:
    virtual ~ExpSetupHost() = default;
    // ExpStartedOnce := true and the View menu enabled.
    virtual void experimentStarted() = 0;
    // The captions of the menu items MnuTr1Ctrls and Tr1Graph and of the trough-2 graph.
    virtual void showTrough2Captions(const QString& controlsItem, const QString& graphItem,
                                     const QString& graphCaption) = 0;
    // 0 the trough-1 graph, 1 the trough-2 graph, 2 the dipping graph.
    virtual void showGraph(int graph) = 0;
};

// The groups a program's dialog holds beyond the general ones, trough, subphase, substance 1
// and comments.
struct ExpSetupVariant {
    bool secondSubstance = true;
    bool substrate = true;
    bool levellingTool = true;
    // Read-only: the experiment's probe and wetted length of each balance.
    bool probeGroups = false;
    // Empty keeps the designed title.
    QString substance1Title;
};
// One substance, no substrate or levelling tool, the balances' probes shown.
ExpSetupVariant troughMonitorSetup();

// A program with its own run windows instead of the LB engine's: it finishes Start and
// answers a fill-in given up.
class ExpSetupProgram {
public:
    virtual ~ExpSetupProgram() = default;
    // The row is posted, the file named and the dialog closed.
    virtual void setupStarted() = 0;
    // The dialog closed without Start while a new experiment was filled in.
    virtual void setupAbandoned() = 0;
};

class TFormExpSetup : public QDialog, public lbengine::SetupDialogView {
    Q_OBJECT
public:
    TFormExpSetup(lbdata::TDMExp& exp, lbdata::TLBDataModule& common, TFormArea& area,
                  QWidget* parent = nullptr, const ExpSetupVariant& variant = {});
    ~TFormExpSetup() override;

    // The main window hands over its device module, its own part and the barrier windows once
    // they exist; the dialog becomes the module's set-up view.
    void setModule(lbengine::TExpDevModule* module, ExpSetupHost* host,
                   std::array<TFormBarrierCtrls*, 2> barrierWindows);
    // Not owned; with a program, Start neither stamps parameter rows nor touches an engine.
    void setProgram(ExpSetupProgram* program) { program_ = program; }
    // The unit boxes take the row's concentration types.
    void loadConcUnits();
    // Set by the main window's fill-in of a new experiment.
    void setFillingNewExp(bool filling) { FillingNewExp = filling; }
    bool fillingNewExp() const { return FillingNewExp; }
    // Viewing: everything disabled.
    void setViewing(bool viewing);
    // The main window's fill-in: everything enabled but the substance groups of a trough the
    // instrument does not use and the substrate of an isotherm.
    void enableForNewExp(bool substance1, bool substance2, bool substrate);
    // The unit and shape boxes take the choices stored in the experiment row.
    void showChoices(const db::Record& exp);

    void FormShow();
    void CBSubstrateShapeChange();
    void DBLCBTroughCloseUp();
    void DBLCBSubphaseCloseUp();
    void DBLCBSubstanceCloseUp(int substance);
    void BtCalcClick(int substance);
    void BtEditClick();
    // False when a check refused the row or the file name; the dialog stays open.
    bool BtStartClick();
    void FormClose();

    // lbengine::SetupDialogView
    void close() override;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void bindFields();
    void bindProbeFields();
    void applyVariant();
    void connectHandlers();
    void copyLookup(const char* field, const QVariant& value);
    void stampParameterRows();
    void setWindowConditions(int programId);
    void showWindows(int programId);

    lbdata::TDMExp& exp_;
    lbdata::TLBDataModule& common_;
    TFormArea& area_;
    std::unique_ptr<Ui::TFormExpSetup> ui_;
    lbengine::TExpDevModule* module_ = nullptr;
    ExpSetupHost* host_ = nullptr;
    ExpSetupProgram* program_ = nullptr;
    ExpSetupVariant variant_;
    std::array<TFormBarrierCtrls*, 2> barrierWindows_{};
    bool FillingNewExp = false;
};

} // namespace qdx::lbforms
