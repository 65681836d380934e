/*
 * Drives the sequence editor window through its named children the way a user would: MEditSeq
 * holds the programme, BtCheck compiles it and fills MShowList with one line per record or
 * MShowErr with the failure, and the file buttons start, save and open programmes. A
 * ScriptedPrompt member answers the editor's file choosers and questions and records what was
 * shown, so a test can queue replies ahead and check the dialogs afterwards. The tests cover the
 * listing and error output, caret placement, the caption and modified flag, file round trips,
 * locale handling and CompileText.
 */
#include "lbcontrol/forms/TFormEditSeq.h"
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

// Declared inside Qt's namespace so that googletest finds this PrintTo by argument-dependent
// lookup and prints QString values as quoted text in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

using qdx::PromptButton;
using qdx::ScriptedPrompt;
using qdx::lbforms::TFormEditSeq;

namespace {

// Members are built in declaration order, so the prompt exists before the editor is constructed
// and is destroyed after it.
class SequenceEditor : public ::testing::Test {
protected:
    QPlainTextEdit* memoNamed(const char* name) { return editor.findChild<QPlainTextEdit*>(name); }
    QPlainTextEdit* source() { return memoNamed("MEditSeq"); }
    QStringList lines(const char* memo) {
        QString text = memoNamed(memo)->toPlainText();
        // Splitting an empty string would give one empty entry, so an empty memo becomes an empty
        // list that can be compared against QStringList().
        return text.isEmpty() ? QStringList() : text.split('\n');
    }
    void click(const char* button) { editor.findChild<QToolButton*>(button)->click(); }
    // Text blocks are numbered from 0, so adding 1 matches the 1-based numbers in the editor's
    // "line:N" messages.
    int caretLine() { return source()->textCursor().blockNumber() + 1; }
    bool caretAtLineStart() { return source()->textCursor().positionInBlock() == 0; }
    void moveCaretToEnd() {
        QTextCursor cursor = source()->textCursor();
        cursor.movePosition(QTextCursor::End);
        source()->setTextCursor(cursor);
    }
    // Simulates a real double click on the error line at this index. The caret rectangle of that
    // block gives a point in viewport coordinates, and press, release, double-click, release is
    // the order in which Qt delivers a double click. Releases carry no held button, and the events
    // go to the viewport because that widget receives a text edit's mouse input.
    void doubleClickErrorLine(int index) {
        QPlainTextEdit* memo = memoNamed("MShowErr");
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
    QString scratchFile(const QString& name) {
        return QString::fromStdString((qdx::test::scratchDir() / name.toStdString()).string());
    }

    ScriptedPrompt prompt;
    TFormEditSeq editor;
};

} // namespace

TEST_F(SequenceEditor, CheckListsEveryRecordWithTheLineOfItsList) {
    source()->setPlainText(qdx::test::kExampleProgramme);
    click("BtCheck");
    QStringList listing = lines("MShowList");
    ASSERT_EQ(listing.size(), 12);
    EXPECT_EQ(listing[0], "[Line: 3] { 1 , 5 , 10 , 2 , 5 , 10 }");
    EXPECT_EQ(listing[3], "[Line: 5] { 1 , 11 , 5 , 2 , 11 , 5 }");
    EXPECT_EQ(lines("MShowErr"), QStringList());
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(SequenceEditor, CheckOnABrokenProgrammeShowsTheErrorAndPutsTheCaretOnItsLine) {
    editor.show();
    source()->setPlainText("x = 1\ny = 2\nz = ;\nw = 4\n");
    moveCaretToEnd();
    click("BtCheck");
    EXPECT_EQ(lines("MShowErr"), QStringList{"line:3syntax error"});
    EXPECT_EQ(lines("MShowList"), QStringList());
    EXPECT_EQ(caretLine(), 3);
    EXPECT_TRUE(caretAtLineStart());
    EXPECT_EQ(editor.focusWidget(), source());
}

TEST_F(SequenceEditor, CheckingAnEmptySourceShowsLineOneAndPutsTheCaretAtTheStart) {
    click("BtCheck");
    EXPECT_EQ(lines("MShowErr"), QStringList{"line:1syntax error"});
    EXPECT_EQ(lines("MShowList"), QStringList());
    EXPECT_EQ(source()->textCursor().position(), 0);
}

TEST_F(SequenceEditor, ARunTimeErrorKeepsTheListingSoFar) {
    source()->setPlainText("FOR i = 1 TO 3 {\n  { i (6/(3-i)) }\n}\nx = 0\n");
    moveCaretToEnd();
    click("BtCheck");
    EXPECT_EQ(lines("MShowList"), (QStringList{"[Line: 2] { 1 , 3 }", "[Line: 2] { 2 , 6 }"}));
    EXPECT_EQ(lines("MShowErr"), QStringList{"Run time error: Divide by zero at line:2"});
    EXPECT_EQ(caretLine(), 2);
    EXPECT_TRUE(caretAtLineStart());
}

TEST_F(SequenceEditor, AnEndlessProgrammeIsListedUpToTheLimit) {
    // STEP 0 leaves i at 1, so the loop does not end by itself. Listing stops at
    // kMaxListedRecords, the last record still shows i = 1, and the error memo says why it
    // stopped.
    source()->setPlainText("FOR i = 1 TO 2 STEP 0 { { i 0.5 } }");
    click("BtCheck");
    QStringList listing = lines("MShowList");
    EXPECT_EQ(listing.size(), TFormEditSeq::kMaxListedRecords);
    EXPECT_EQ(listing.back(), "[Line: 1] { 1 , 0.5 }");
    EXPECT_EQ(lines("MShowErr"), QStringList{"Listing stopped after 10000 records"});
}

TEST_F(SequenceEditor, DoubleClickingAnErrorLinePutsTheCaretOnTheLineItNames) {
    editor.show();
    source()->setPlainText("a = 1\nb = 2\nc = 3\n");
    memoNamed("MShowErr")->setPlainText("no position here\nline:2syntax error");
    moveCaretToEnd();
    int end = source()->textCursor().position();
    doubleClickErrorLine(0);
    EXPECT_EQ(source()->textCursor().position(), end) << "a line without \"line:\" does nothing";
    doubleClickErrorLine(1);
    EXPECT_EQ(caretLine(), 2);
    EXPECT_TRUE(caretAtLineStart());
}

TEST_F(SequenceEditor, CaptionShowsTheFileAndTheFirstChangeMarksItModified) {
    EXPECT_EQ(editor.windowTitle(), "Edit Sequence");
    click("BtNew");
    // New gives an unnamed, unmodified programme, and editing the text afterwards adds
    // "[Modified]" to the caption.
    EXPECT_EQ(editor.windowTitle(), "Edit Sequence : Untitled");
    EXPECT_EQ(editor.fileName(), "Untitled");
    EXPECT_FALSE(editor.modified());
    source()->setPlainText("x = 1");
    source()->appendPlainText("y = 2");
    EXPECT_EQ(editor.windowTitle(), "Edit Sequence : Untitled [Modified]");
    EXPECT_TRUE(editor.modified());
}

TEST_F(SequenceEditor, SaveWritesEveryLineAndOpenReadsItBack) {
    click("BtNew");
    source()->setPlainText("x = 1 // the last line keeps its line feed");
    QString path = scratchFile("layers");
    // The chooser answer has no extension. The editor adds ".seq", as fileName and the caption
    // show.
    prompt.answerFile(path);
    click("BtSave");
    // The chooser starts at the programme's name and offers sequence files first.
    const QString filter = "Sequence macro file (*.seq)|*.seq|Text (*.txt)|*.txt|Any (*.*)|*.*";
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].kind, "save");
    EXPECT_EQ(prompt.shown()[0].caption, "Save");
    EXPECT_EQ(prompt.shown()[0].dir, "Untitled");
    EXPECT_EQ(prompt.shown()[0].filter, filter);
    EXPECT_EQ(editor.fileName(), path + ".seq");
    EXPECT_EQ(editor.windowTitle(), "Edit Sequence : layers.seq");
    EXPECT_FALSE(editor.modified());
    QFile file(path + ".seq");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved text ends with a line feed although the edited text had none.
    EXPECT_EQ(file.readAll(), "x = 1 // the last line keeps its line feed\n");

    // A second editor opens the saved file through the same prompt, which records that editor's
    // chooser as entry 1.
    TFormEditSeq other;
    prompt.answerFile(path + ".seq");
    other.findChild<QToolButton*>("BtOpen")->click();
    EXPECT_EQ(other.findChild<QPlainTextEdit*>("MEditSeq")->toPlainText(),
              "x = 1 // the last line keeps its line feed\n");
    EXPECT_EQ(other.windowTitle(), "Edit Sequence : layers.seq");
    EXPECT_FALSE(other.modified());
    EXPECT_NE(other.CompileText(), nullptr);
    // A later chooser starts at the file the window holds.
    click("BtOpen");
    // Entry 2 is this editor's own open chooser, started at the file it holds, and afterwards the
    // editor still holds the saved file.
    ASSERT_EQ(prompt.shown().size(), 3u);
    EXPECT_EQ(prompt.shown()[1].kind, "open");
    EXPECT_EQ(prompt.shown()[2].kind, "open");
    EXPECT_EQ(prompt.shown()[2].caption, "Open");
    EXPECT_EQ(prompt.shown()[2].dir, path + ".seq");
    EXPECT_EQ(prompt.shown()[2].filter, filter);
    EXPECT_EQ(editor.fileName(), path + ".seq");
}

TEST_F(SequenceEditor, AFailedSaveIsReportedAndTheProgrammeStaysModified) {
    click("BtNew");
    source()->setPlainText("x = 1\n");
    QString notAFolder = scratchFile("not-a-folder");
    // A regular file where a folder is expected makes writing layers.seq inside it fail.
    QFile(notAFolder).open(QIODevice::WriteOnly);
    QString path = notAFolder + "/layers.seq";
    prompt.answerFile(path);
    click("BtSave");
    ASSERT_EQ(prompt.shown().size(), 2u); // the save chooser, then the error
    EXPECT_EQ(prompt.shown()[1].caption, "ERROR");
    EXPECT_TRUE(prompt.shown()[1].text.startsWith("Unable to write file : " + path));
    // A failed save leaves the modified flag, the Untitled name and the caption as they were.
    EXPECT_TRUE(editor.modified());
    EXPECT_EQ(editor.fileName(), "Untitled");
    EXPECT_EQ(editor.windowTitle(), "Edit Sequence : Untitled [Modified]");
}

TEST_F(SequenceEditor, NewAsksToSaveAModifiedProgrammeAndKeepsItWhenTheSaveFails) {
    click("BtNew");
    source()->setPlainText("x = 1\n");
    // The answers are queued before New: Yes to saving, then a chooser path whose write fails, so
    // the text must survive.
    prompt.answer(PromptButton::Yes);
    QString notAFolder = scratchFile("not-a-folder");
    QFile(notAFolder).open(QIODevice::WriteOnly);
    prompt.answerFile(notAFolder + "/layers.seq");
    click("BtNew");
    EXPECT_EQ(prompt.shown()[0].caption, "File is modified");
    EXPECT_EQ(prompt.shown()[0].text, "Save Changes ?");
    EXPECT_EQ(source()->toPlainText(), "x = 1\n");

    // Declining the save lets New clear both the programme and the modified flag.
    prompt.answer(PromptButton::No);
    click("BtNew");
    EXPECT_EQ(source()->toPlainText(), "");
    EXPECT_FALSE(editor.modified());
}

TEST_F(SequenceEditor, ClosingAsksToSaveAModifiedProgramme) {
    editor.show();
    source()->setPlainText("x = 1\n");
    // Closing with a modified programme asks one question, and answering No hides the window.
    prompt.answer(PromptButton::No);
    editor.findChild<QPushButton*>("BtClose")->click();
    EXPECT_FALSE(editor.isVisible());
    ASSERT_EQ(prompt.messages(), QStringList{"Save Changes ?"});
}

TEST_F(SequenceEditor, CompileTextGivesTheProgrammeOnScreenOrSilentlyNothing) {
    source()->setPlainText("FOR 2 { { 1 5 10 2 5 10 } }");
    auto parser = editor.CompileText();
    ASSERT_NE(parser, nullptr);
    qdx::listcompiler::TMiniResult record;
    EXPECT_TRUE(parser->NextRecord(&record));
    EXPECT_EQ(record, (qdx::listcompiler::TMiniResult{1, 5, 10, 2, 5, 10}));

    // A programme with an empty loop body yields no parser, with no prompt and nothing in the
    // error memo.
    source()->setPlainText("FOR 2 { }");
    EXPECT_EQ(editor.CompileText(), nullptr);
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(lines("MShowErr"), QStringList());
}

TEST_F(SequenceEditor, ATemporaryFileThatCannotBeWrittenIsReported) {
    // A file where the folder should be: no temporary file, whoever runs the test.
    QString notAFolder = scratchFile("not-a-folder");
    QFile(notAFolder).open(QIODevice::WriteOnly);
    // TMPDIR is pointed at a regular file so that the temporary file cannot be created. It is
    // restored before the first ASSERT so that an early return cannot leave it set.
    QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", notAFolder.toLocal8Bit());
    source()->setPlainText("{ 1 }");
    EXPECT_EQ(editor.CompileText(), nullptr);
    click("BtCheck");
    qputenv("TMPDIR", tmpdir);
    ASSERT_EQ(prompt.shown().size(), 2u);
    for (const auto& shown : prompt.shown()) {
        EXPECT_EQ(shown.caption, "Internal error");
        EXPECT_EQ(shown.text, "Temporary file creation failed");
    }
}

TEST_F(SequenceEditor, ListingNumbersIgnoreADecimalCommaLocale) {
    // Qt's default locale and the C library locale both use a decimal comma here and are reset
    // right after Check. The listing must still show a decimal dot, and 1/3 to 15 significant
    // digits.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    source()->setPlainText("{ 1.5 (1/3) }");
    click("BtCheck");
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(lines("MShowList"), QStringList{"[Line: 1] { 1.5 , 0.333333333333333 }"});
}
