#pragma once
// The main window of wendrel: the index of oscillating-barrier sets (filtered by the operator),
// the runs of the open set with their moduli and the analysed rows of the current run. From it
// the operator begins a new set in the collect window, graphs a run or a whole set, prints the
// set report, and imports, exports, searches, removes and deletes set files.

#include <QMainWindow>

#include <memory>

namespace qdx::oscbrowser {

namespace Ui {
class TFormBrw;
}

struct WendrelWindows;

class TFormBrw : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormBrw(QWidget* parent = nullptr);
    ~TFormBrw() override;

    // Binds the window to the modules and windows made after it.
    void attach(WendrelWindows& windows);

    void FormShow();
    void FillSearchLists();
    void ConditionsChange();
    void DSExpDataChange();
    void DSSrExpDataChange();

    void SBNewSetClick();
    void SearchExperimentsClick();
    void ImportExperimentsClick();
    void ExportExperimentsClick();
    void DelBrwDataClick();
    void PrintClick();
    void ExportExpClick();
    void RemoveExperimentClick();
    void DeleteExperimentClick();
    void DeleteSrExperimentClick();
    void DataBaseClick();
    void ExperimentalSetupClick();
    void GraphClick();
    void AboutClick();
    void DeletePointClick();
    void ShowSourceGraph(int kind);
    void ShowSetGraph(int kind);

    // A set has been begun in this run of the program: the next header keeps its fields.
    bool setBegun() const { return setBegun_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void bindGrids();
    void connectCommands();
    void prepareNewSet();
    void openCurrentSet();
    void showFileName(const QString& fileName);

    std::unique_ptr<Ui::TFormBrw> ui_;
    WendrelWindows* w_ = nullptr;
    bool setBegun_ = false;
};

} // namespace qdx::oscbrowser
