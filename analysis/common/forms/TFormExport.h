#pragma once
// "Export Experiments": several rows of an experiment index are chosen in a grid and their
// files copied into a folder, or the rows removed from the index, or the rows deleted with
// their files. Both analysis programs use it on their own index; what differs is an
// ExportSettings. The summary counts what was done and what was not.

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

namespace qdx::db {
class DataSource;
}

namespace qdx::commonforms {

namespace Ui {
class TFormExport;
}

struct ExportSettings {
    db::DataSource* index = nullptr; // the index's browse cursor; rows carry Exp_ID, FileName
    QStringList columns;             // the grid's fields
    QStringList titles;              // their titles
    QString startFolder;             // where the export folder is chosen from
    QString headerTable;             // a file is deleted only when this table holds its Exp_ID
    // Closes what the program itself holds open of a file about to be deleted (a file still
    // open is refused); empty when the program keeps no file open.
    std::function<void(const QString& fileName)> releaseFile;
};

class TFormExport : public QDialog {
    Q_OBJECT
public:
    enum Mode { Export = 0, Remove = 1, Delete = 2 };

    explicit TFormExport(ExportSettings settings, QWidget* parent = nullptr);
    ~TFormExport() override;

    void SelectAll(bool selected);
    int CountSelected();
    // The rows (positions in the index's current order) in selection order; false when the
    // export folder was not chosen or does not exist.
    bool ProcessSelected(const QList<int>& rows, int mode);
    QList<int> selectedRows() const;

    void BtSelAllClick();
    void BtDeSelAllClick();
    void BtExportClick();
    void BtRemoveClick();
    void BtDelClick();
    void BtCloseClick();

private:
    struct Key {
        qint64 expId;
        QString fileName;
    };
    void runOperation(int mode);
    bool processOne(const Key& key, int mode, const QString& folder);
    void setButtons(bool enabled);

    std::unique_ptr<Ui::TFormExport> ui_;
    ExportSettings settings_;
    int selected_ = 0;
    bool busy_ = false;
};

} // namespace qdx::commonforms
