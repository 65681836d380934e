#pragma once
// The sequence editor: the operator writes, opens, saves and checks sequence programmes and
// sees the records they produce. The dipper window shows it modally and then takes the
// compiled programme of the text on screen (CompileText) for the automatic alternate dipping.

#include "lbcontrol/listcompiler/MiniTree.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;
class QTemporaryFile;

namespace qdx::lbforms {

namespace Ui {
class TFormEditSeq;
}

class TFormEditSeq : public QDialog {
    Q_OBJECT
public:
    // A listing stops after this many records: a programme may never end.
    static constexpr int kMaxListedRecords = 10000;

    explicit TFormEditSeq(QWidget* parent = nullptr);
    ~TFormEditSeq() override;

    // Compiles the file, runs it to its end and lists every record; compile and run-time
    // errors go to the error memo and the caret to the line they name. True when the
    // programme compiled and ran without error.
    bool ListFile(const QString& fileName);
    // The compiled programme of the source on screen, owned by the caller; null when it does
    // not compile (silently) or the temporary file cannot be written (reported).
    std::unique_ptr<listcompiler::TMiniParser> CompileText();

    // Empty at start, "Untitled" after New, else the full path.
    QString fileName() const { return fileName_; }
    bool modified() const { return modified_; }

    // Closing asks to save a modified programme, then always closes.
    void reject() override;

private:
    void newSequence();
    void openSequence();
    bool saveSequence();
    void checkSyntax();
    void sourceChanged();

    bool askToSave();
    void clearMemos();
    void setFileName(const QString& fileName);
    void writeSource(QIODevice& file) const;
    std::unique_ptr<QTemporaryFile> writeTemporary();
    void positionFromFirstError();
    void putCaretOnLine(int line);
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::unique_ptr<Ui::TFormEditSeq> ui_;
    QString fileName_;
    bool modified_ = false;
    bool loading_ = false;
    int pickedLine_ = -1;
};

} // namespace qdx::lbforms
