#include "lbcontrol/forms/SequenceEditorF.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/listcompiler/ExampleProgramme.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>

#include <gtest/gtest.h>

#include <clocale>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

using qdx::PromptButton;
using qdx::ScriptedPrompt;
using qdx::TFormEditSeq;

namespace {

class SequenceEditor : public ::testing::Test {
protected:
    QPlainTextEdit* Memo(const char* name) { return editor.findChild<QPlainTextEdit*>(name); }
    QPlainTextEdit* Source() { return Memo("MEditSeq"); }
    QStringList Lines(const char* memo) {
        QString text = Memo(memo)->toPlainText();
        return text.isEmpty() ? QStringList() : text.split('\n');
    }
    void Click(const char* button) { editor.findChild<QToolButton*>(button)->click(); }
    int CaretLine() { return Source()->textCursor().blockNumber() + 1; }
    bool CaretAtLineStart() { return Source()->textCursor().positionInBlock() == 0; }
    void MoveCaretToEnd() {
        QTextCursor cursor = Source()->textCursor();
        cursor.movePosition(QTextCursor::End);
        Source()->setTextCursor(cursor);
    }
    void DoubleClickErrorLine(int index) {
        QPlainTextEdit* memo = Memo("MShowErr");
        QTextCursor cursor(memo->document()->findBlockByNumber(index));
        QPointF at = memo->cursorRect(cursor).center();
        QPointF global = memo->viewport()->mapToGlobal(at);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, global, Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(memo->viewport(), &event);
        }
    }
    QString ScratchFile(const QString& name) {
        return QString::fromStdString((qdx::test::scratchDir() / name.toStdString()).string());
    }

    ScriptedPrompt prompt;
    TFormEditSeq editor;
};

} // namespace

TEST_F(SequenceEditor, CheckListsEveryRecordWithTheLineOfItsList) {
    Source()->setPlainText(qdx::test::kExampleProgramme);
    Click("BtCheck");
    QStringList listing = Lines("MShowList");
    ASSERT_EQ(listing.size(), 12);
    EXPECT_EQ(listing[0], "[Line: 3] { 1 , 5 , 10 , 2 , 5 , 10 }");
    EXPECT_EQ(listing[3], "[Line: 5] { 1 , 11 , 5 , 2 , 11 , 5 }");
    EXPECT_EQ(Lines("MShowErr"), QStringList());
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(SequenceEditor, CheckOnABrokenProgrammeShowsTheErrorAndPutsTheCaretOnItsLine) {
    editor.show();
    Source()->setPlainText("x = 1\ny = 2\nz = ;\nw = 4\n");
    MoveCaretToEnd();
    Click("BtCheck");
    EXPECT_EQ(Lines("MShowErr"), QStringList{"line:3syntax error"});
    EXPECT_EQ(Lines("MShowList"), QStringList());
    EXPECT_EQ(CaretLine(), 3);
    EXPECT_TRUE(CaretAtLineStart());
    EXPECT_EQ(editor.focusWidget(), Source());
}

TEST_F(SequenceEditor, CheckingAnEmptySourceShowsLineOneAndPutsTheCaretAtTheStart) {
    Click("BtCheck");
    EXPECT_EQ(Lines("MShowErr"), QStringList{"line:1syntax error"});
    EXPECT_EQ(Lines("MShowList"), QStringList());
    EXPECT_EQ(Source()->textCursor().position(), 0);
}

TEST_F(SequenceEditor, ARunTimeErrorKeepsTheListingSoFar) {
    Source()->setPlainText("FOR i = 1 TO 3 {\n  { i (6/(3-i)) }\n}\nx = 0\n");
    MoveCaretToEnd();
    Click("BtCheck");
    EXPECT_EQ(Lines("MShowList"), (QStringList{"[Line: 2] { 1 , 3 }", "[Line: 2] { 2 , 6 }"}));
    EXPECT_EQ(Lines("MShowErr"), QStringList{"Run time error: Divide by zero at line:2"});
    EXPECT_EQ(CaretLine(), 2);
    EXPECT_TRUE(CaretAtLineStart());
}

TEST_F(SequenceEditor, AnEndlessProgrammeIsListedUpToTheLimit) {
    Source()->setPlainText("FOR i = 1 TO 2 STEP 0 { { i 0.5 } }");
    Click("BtCheck");
    QStringList listing = Lines("MShowList");
    EXPECT_EQ(listing.size(), TFormEditSeq::kMaxListedRecords);
    EXPECT_EQ(listing.back(), "[Line: 1] { 1 , 0.5 }");
    EXPECT_EQ(Lines("MShowErr"), QStringList{"Listing stopped after 10000 records"});
}

TEST_F(SequenceEditor, DoubleClickingAnErrorLinePutsTheCaretOnTheLineItNames) {
    editor.show();
    Source()->setPlainText("a = 1\nb = 2\nc = 3\n");
    Memo("MShowErr")->setPlainText("no position here\nline:2syntax error");
    MoveCaretToEnd();
    int end = Source()->textCursor().position();
    DoubleClickErrorLine(0);
    EXPECT_EQ(Source()->textCursor().position(), end) << "a line without \"line:\" does nothing";
    DoubleClickErrorLine(1);
    EXPECT_EQ(CaretLine(), 2);
    EXPECT_TRUE(CaretAtLineStart());
}

TEST_F(SequenceEditor, CaptionShowsTheFileAndTheFirstChangeMarksItModified) {
    EXPECT_EQ(editor.windowTitle(), "Edit Sequence");
    Click("BtNew");
    EXPECT_EQ(editor.windowTitle(), "Edit Sequence : Untitled");
    EXPECT_EQ(editor.FileName(), "Untitled");
    EXPECT_FALSE(editor.Modified());
    Source()->setPlainText("x = 1");
    Source()->appendPlainText("y = 2");
    EXPECT_EQ(editor.windowTitle(), "Edit Sequence : Untitled [Modified]");
    EXPECT_TRUE(editor.Modified());
}

TEST_F(SequenceEditor, SaveWritesEveryLineAndOpenReadsItBack) {
    Click("BtNew");
    Source()->setPlainText("x = 1 // the last line keeps its line feed");
    QString path = ScratchFile("layers");
    prompt.answerFile(path);
    Click("BtSave");
    EXPECT_EQ(editor.FileName(), path + ".seq");
    EXPECT_EQ(editor.windowTitle(), "Edit Sequence : layers.seq");
    EXPECT_FALSE(editor.Modified());
    QFile file(path + ".seq");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "x = 1 // the last line keeps its line feed\n");

    TFormEditSeq other;
    prompt.answerFile(path + ".seq");
    other.findChild<QToolButton*>("BtOpen")->click();
    EXPECT_EQ(other.findChild<QPlainTextEdit*>("MEditSeq")->toPlainText(),
              "x = 1 // the last line keeps its line feed\n");
    EXPECT_EQ(other.windowTitle(), "Edit Sequence : layers.seq");
    EXPECT_FALSE(other.Modified());
    EXPECT_NE(other.CompileText(), nullptr);
}

TEST_F(SequenceEditor, AFailedSaveIsReportedAndTheProgrammeStaysModified) {
    Click("BtNew");
    Source()->setPlainText("x = 1\n");
    QString notAFolder = ScratchFile("not-a-folder");
    QFile(notAFolder).open(QIODevice::WriteOnly);
    QString path = notAFolder + "/layers.seq";
    prompt.answerFile(path);
    Click("BtSave");
    ASSERT_EQ(prompt.shown().size(), 2u); // the save chooser, then the error
    EXPECT_EQ(prompt.shown()[1].caption, "ERROR");
    EXPECT_TRUE(prompt.shown()[1].text.startsWith("Unable to write file : " + path));
    EXPECT_TRUE(editor.Modified());
    EXPECT_EQ(editor.FileName(), "Untitled");
    EXPECT_EQ(editor.windowTitle(), "Edit Sequence : Untitled [Modified]");
}

TEST_F(SequenceEditor, NewAsksToSaveAModifiedProgrammeAndKeepsItWhenTheSaveFails) {
    Click("BtNew");
    Source()->setPlainText("x = 1\n");
    prompt.answer(PromptButton::Yes);
    QString notAFolder = ScratchFile("not-a-folder");
    QFile(notAFolder).open(QIODevice::WriteOnly);
    prompt.answerFile(notAFolder + "/layers.seq");
    Click("BtNew");
    EXPECT_EQ(prompt.shown()[0].caption, "File is modified");
    EXPECT_EQ(prompt.shown()[0].text, "Save Changes ?");
    EXPECT_EQ(Source()->toPlainText(), "x = 1\n");

    prompt.answer(PromptButton::No);
    Click("BtNew");
    EXPECT_EQ(Source()->toPlainText(), "");
    EXPECT_FALSE(editor.Modified());
}

TEST_F(SequenceEditor, ClosingAsksToSaveAModifiedProgramme) {
    editor.show();
    Source()->setPlainText("x = 1\n");
    prompt.answer(PromptButton::No);
    editor.findChild<QPushButton*>("BtClose")->click();
    EXPECT_FALSE(editor.isVisible());
    ASSERT_EQ(prompt.messages(), QStringList{"Save Changes ?"});
}

TEST_F(SequenceEditor, CompileTextGivesTheProgrammeOnScreenOrSilentlyNothing) {
    Source()->setPlainText("FOR 2 { { 1 5 10 2 5 10 } }");
    auto parser = editor.CompileText();
    ASSERT_NE(parser, nullptr);
    qdx::TMiniResult record;
    EXPECT_TRUE(parser->NextRecord(&record));
    EXPECT_EQ(record, (qdx::TMiniResult{1, 5, 10, 2, 5, 10}));

    Source()->setPlainText("FOR 2 { }");
    EXPECT_EQ(editor.CompileText(), nullptr);
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(Lines("MShowErr"), QStringList());
}

TEST_F(SequenceEditor, ATemporaryFileThatCannotBeWrittenIsReported) {
    // A file where the folder should be: no temporary file, whoever runs the test.
    QString notAFolder = ScratchFile("not-a-folder");
    QFile(notAFolder).open(QIODevice::WriteOnly);
    QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", notAFolder.toLocal8Bit());
    Source()->setPlainText("{ 1 }");
    EXPECT_EQ(editor.CompileText(), nullptr);
    Click("BtCheck");
    qputenv("TMPDIR", tmpdir);
    ASSERT_EQ(prompt.shown().size(), 2u);
    for (const auto& shown : prompt.shown()) {
        EXPECT_EQ(shown.caption, "Internal error");
        EXPECT_EQ(shown.text, "Temporary file creation failed");
    }
}

TEST_F(SequenceEditor, ListingNumbersIgnoreADecimalCommaLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    Source()->setPlainText("{ 1.5 (1/3) }");
    Click("BtCheck");
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(Lines("MShowList"), QStringList{"[Line: 1] { 1.5 , 0.333333333333333 }"});
}
