#pragma once
// The statistics of the generator's worker thread: blocks processed and blocks dropped because
// the worker was still busy. The numbers are those of the moment it was opened.

#include <QDialog>

#include <memory>

namespace qdx::plimui {

namespace Ui {
class TPerformanceDlg;
}

class TPerformanceDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPerformanceDlg(QWidget* parent = nullptr);
    ~TPerformanceDlg() override;

    void setCounts(int processed, int rejected);

private:
    std::unique_ptr<Ui::TPerformanceDlg> ui_;
};

} // namespace qdx::plimui
