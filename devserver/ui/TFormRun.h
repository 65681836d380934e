#pragma once
// The dialog "Run Experiment": every registered program by its title, in discovery order, to
// choose the measurement program to start; it owns the running measurement program. Only one
// measurement program runs at a time.

#include "devserver/ui/ProgramCatalog.h"
#include "devserver/ui/TExecThread.h"

#include <QDialog>
#include <QStringList>

#include <memory>
#include <vector>

namespace qdx::serverui {

namespace Ui {
class TFormRun;
}

class TFormRun : public QDialog {
    Q_OBJECT
public:
    // Discovers the registered programs of the folders, once.
    explicit TFormRun(const QStringList& folders, QWidget* parent = nullptr);
    ~TFormRun() override;

    // The file of every registered program, measurement and extra entries together; the list
    // shows their titles in this order.
    const QStringList& fileNames() const { return fileNames_; }
    const QStringList& measurementTitles() const { return measurementTitles_; }
    const QStringList& extraTitles() const { return extraTitles_; }
    // The programs of each bar, in discovery order.
    const std::vector<RegisteredProgram>& measurementPrograms() const { return measurement_; }
    const std::vector<RegisteredProgram>& extraPrograms() const { return extra_; }

    // The row chosen when the dialog closed, -1 when none; its file and its title.
    int chosenIndex() const { return chosen_; }
    QString chosenFile() const;
    QString chosenTitle() const;

    // 0 when the program's thread was started, -1 while the previous one still runs (a
    // finished one is freed first).
    int StartMeasurementProgram(const QString& file, TExecThread::Callbacks callbacks);
    bool measurementRunning() const { return running_ && running_->running(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BtOkClick();
    void BtCancelClick();

    std::unique_ptr<Ui::TFormRun> ui_;
    QStringList fileNames_;
    QStringList measurementTitles_;
    QStringList extraTitles_;
    std::vector<RegisteredProgram> measurement_;
    std::vector<RegisteredProgram> extra_;
    std::unique_ptr<TExecThread> running_;
    int chosen_ = -1;
};

} // namespace qdx::serverui
