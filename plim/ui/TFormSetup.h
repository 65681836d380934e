#pragma once
// The controller settings dialog: seven bars for the plate and signal loops, each bound to its
// settings entry (SetupBinding), editable only once unlocked; every move takes effect at once.
// It backs the settings up to "spmbackup.spb" when shown, and on closing either commits them
// (after asking) or restores them from the backup. Configurations are saved to and loaded from
// "*.spm", "*.spu" and "*.spb" files; overwriting an ".spm" file needs UserRights above 1.

#include "plim/Persistenttable.h"

#include <QDialog>

#include <array>
#include <memory>

class QLabel;
class QSlider;

namespace qdx::plim {
class TSpmGeneratorProxy;
}

namespace qdx::plimui {

namespace Ui {
class TFormSetup;
}

class TFormSetup : public QDialog {
    Q_OBJECT
public:
    static constexpr char kBackupFile[] = "spmbackup.spb";

    // Shows the detected relative gain of the generator whenever it gets one.
    TFormSetup(plim::TPersistentTable& settings, plim::TSpmGeneratorProxy& generator,
               QWidget* parent = nullptr);
    ~TFormSetup() override;

    QSlider* bar(int tag) const { return bars_.at(std::size_t(tag)); }
    bool unlocked() const { return unlocked_; }

    void CLockedClick();
    void BSaveDefaultClick();
    void BRestoreDefaultClick();
    void BCanClick();
    // Every way of closing ends here.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PLevelChange(int tag, int position);
    void syncAll();
    void restore();
    void setEditable(bool editable);
    void error(const QString& caption, const QString& text);

    std::unique_ptr<Ui::TFormSetup> ui_;
    plim::TPersistentTable& settings_;
    std::array<QSlider*, 7> bars_{};
    std::array<QLabel*, 7> labels_{};
    std::array<plim::TRegistryDefinition*, 7> entries_{};
    plim::TRegistryDefinition& userRights_;
    // The change handler writes the entries only while this is set: never while the bars are
    // moved to the entries' values.
    bool syncing_ = false;
    bool unlocked_ = false;
};

} // namespace qdx::plimui
