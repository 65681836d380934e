#pragma once
// "Experimental Setup": the header of the open set (name, user, date, phases, comments),
// read only.

#include <QDialog>

#include <memory>

namespace qdx::db {
class DataSource;
}

namespace qdx::oscbrowser {

namespace Ui {
class TFormExpSetup;
}

class TFormExpSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFormExpSetup(db::DataSource& header, QWidget* parent = nullptr);
    ~TFormExpSetup() override;

private:
    std::unique_ptr<Ui::TFormExpSetup> ui_;
};

} // namespace qdx::oscbrowser
