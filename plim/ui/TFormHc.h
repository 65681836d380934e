#pragma once
// The height compensation dialog: a bar whose position is the offset subtracted from the
// detected signal; every move takes effect at once, and Cancel keeps it.

#include "plim/Persistenttable.h"

#include <QDialog>

#include <memory>

namespace qdx::plimui {

namespace Ui {
class TFormHc;
}

class TFormHc : public QDialog {
    Q_OBJECT
public:
    explicit TFormHc(plim::TPersistentTable& settings, QWidget* parent = nullptr);
    ~TFormHc() override;

private:
    std::unique_ptr<Ui::TFormHc> ui_;
    plim::TRegistryDefinition& heightCompensation_;
};

} // namespace qdx::plimui
