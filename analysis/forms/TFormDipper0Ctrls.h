#pragma once
// Read-only view of the dipping parameters of the loaded experiment: one page per dipping
// method (single, manual, repeat, auto); the browser chooses the page.

#include <QWidget>

#include <memory>

namespace qdx::analysisdata {
class TDMExp;
}

namespace qdx::analysisforms {

namespace Ui {
class TFormDipper0Ctrls;
}

class TFormDipper0Ctrls : public QWidget {
    Q_OBJECT
public:
    enum Page { Single, Manual, Repeat, Auto };

    explicit TFormDipper0Ctrls(analysisdata::TDMExp& data, QWidget* parent = nullptr);
    ~TFormDipper0Ctrls() override;

    void showPage(Page page);

private:
    std::unique_ptr<Ui::TFormDipper0Ctrls> ui_;
};

} // namespace qdx::analysisforms
