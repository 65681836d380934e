#pragma once
// Read-only views of a trough's compression parameters in the loaded experiment. The edits a
// compression type does not use are hidden, and the expansion parameters show only for more
// than one cycle; the view follows every change of its parameter table.

#include <QWidget>

#include <memory>

namespace qdx::db {
class DataSource;
}

namespace qdx::analysisdata {
class TDMExp;
}

namespace qdx::analysisforms {

namespace Ui {
class TFormBarrierCtrls;
}

class TFormBarrierCtrls : public QWidget {
    Q_OBJECT
public:
    ~TFormBarrierCtrls() override;

    // Adapts the view to the parameter row (when the table holds one).
    void adapt();

protected:
    TFormBarrierCtrls(db::DataSource& source, const QString& caption, QWidget* parent);

private:
    db::DataSource& source_;
    std::unique_ptr<Ui::TFormBarrierCtrls> ui_;
};

class TFormBarrier0Ctrls : public TFormBarrierCtrls {
    Q_OBJECT
public:
    explicit TFormBarrier0Ctrls(analysisdata::TDMExp& data, QWidget* parent = nullptr);
};

class TFormBarrier1Ctrls : public TFormBarrierCtrls {
    Q_OBJECT
public:
    explicit TFormBarrier1Ctrls(analysisdata::TDMExp& data, QWidget* parent = nullptr);
};

} // namespace qdx::analysisforms
