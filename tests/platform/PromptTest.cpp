/*
 * Checks the scripted prompt service. While a ScriptedPrompt exists, Prompt::instance returns it.
 * It answers questions from queued answers in order and then with the default button. It records
 * each prompt shown with its kind, caption, icon, folder, filter and texts. Nested scripted
 * prompts hand the service back in reverse order as they end. With no service set, asking a
 * question throws std::logic_error.
 */
#include "platform/prompt/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <stdexcept>

using qdx::Prompt;
using qdx::PromptButton;
using qdx::ScriptedPrompt;

TEST(Prompt, ScriptedAnswersComeInOrderThenTheDefaultButton) {
    ScriptedPrompt prompt;
    prompt.answer(PromptButton::No);
    // The queued No is used up here; the next confirm, with nothing left in the queue, gets the
    // default button, which comes out as true.
    EXPECT_FALSE(Prompt::confirm("CONFIRM", "Delete ?"));
    EXPECT_TRUE(Prompt::confirm("CONFIRM", "Delete again ?"));
    Prompt::error("ERROR", "Bad value");
    // Error messages are recorded too, so the two confirms and the error make three entries.
    ASSERT_EQ(prompt.shown().size(), 3u);
    EXPECT_EQ(prompt.shown()[2].caption, "ERROR");
    EXPECT_EQ(prompt.shown()[2].icon, qdx::PromptIcon::Error);
    EXPECT_EQ(prompt.messages(), QStringList({"Delete ?", "Delete again ?", "Bad value"}));
}

TEST(Prompt, ScriptedChoosersAnswerFilesAndTextsOrCancel) {
    ScriptedPrompt prompt;
    prompt.answerFile("/tmp/a.seq");
    prompt.answerText(QString("name"));
    auto& p = Prompt::instance();
    EXPECT_EQ(p.openFileName(nullptr, "Open", "/", "Sequence|*.seq"), "/tmp/a.seq");
    // The one queued file answers only the first chooser; the save chooser has nothing left and
    // returns an empty string, its cancel.
    EXPECT_EQ(p.saveFileName(nullptr, "Save", "/", "Sequence|*.seq"), QString());
    EXPECT_EQ(p.text(nullptr, "Name", "Name:", ""), QString("name"));
    // The text prompt returns an optional, so an empty queue gives nullopt rather than an empty
    // string, keeping a cancel apart from an empty answer.
    EXPECT_EQ(p.text(nullptr, "Name", "Name:", ""), std::nullopt);
}

// What each chooser and text prompt was asked, field by field, each with a value of its own.
TEST(Prompt, ScriptedChoosersRecordTheirFolderFilterAndInitialText) {
    ScriptedPrompt prompt;
    auto& p = Prompt::instance();
    p.openFileName(nullptr, "Open", "/data/open", "Sequence|*.seq");
    p.openFileNames(nullptr, "Import", "/data/import", "Experiment|*.abs");
    p.saveFileName(nullptr, "Save", "/data/save", "Text|*.txt");
    p.directory(nullptr, "Folder", "/data/folder");
    p.text(nullptr, "Name", "Name:", "first");
    struct Expected {
        const char* kind;
        const char* caption;
        const char* dir;
        const char* filter;
        const char* initial;
    };
    // Fields that a kind of prompt does not take are recorded empty: the folder chooser has no
    // filter, and the text prompt has no folder or filter.
    const Expected expected[] = {
        {"open", "Open", "/data/open", "Sequence|*.seq", ""},
        {"openMany", "Import", "/data/import", "Experiment|*.abs", ""},
        {"save", "Save", "/data/save", "Text|*.txt", ""},
        {"directory", "Folder", "/data/folder", "", ""},
        {"text", "Name", "", "", "first"},
    };
    ASSERT_EQ(prompt.shown().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& shown = prompt.shown()[i];
        SCOPED_TRACE(expected[i].kind);
        EXPECT_EQ(shown.kind, expected[i].kind);
        EXPECT_EQ(shown.caption, expected[i].caption);
        EXPECT_EQ(shown.dir, expected[i].dir);
        EXPECT_EQ(shown.filter, expected[i].filter);
        EXPECT_EQ(shown.initial, expected[i].initial);
    }
    // The label of the text prompt is kept in its own text field, apart from its caption.
    EXPECT_EQ(prompt.shown()[4].text, "Name:");
}

TEST(Prompt, ScriptedPromptRestoresThePreviousServiceWhenItEnds) {
    Prompt* before = &Prompt::instance();
    {
        ScriptedPrompt outer;
        {
            ScriptedPrompt inner;
            // The scripted prompt made last is the one in use; when it ends, the one before it
            // takes over again.
            EXPECT_EQ(&Prompt::instance(), &inner);
        }
        EXPECT_EQ(&Prompt::instance(), &outer);
    }
    EXPECT_EQ(&Prompt::instance(), before);
}

TEST(Prompt, AQuestionWithoutAServiceIsAnError) {
    Prompt* before = &Prompt::instance();
    // With no service, later tests would fail, so the old one is set back whatever the check
    // finds.
    Prompt::setInstance(nullptr);
    EXPECT_THROW(Prompt::confirm("CONFIRM", "Delete ?"), std::logic_error);
    Prompt::setInstance(before);
}
