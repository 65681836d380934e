#include "platform/prompt/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <stdexcept>

using qdx::Prompt;
using qdx::PromptButton;
using qdx::ScriptedPrompt;

TEST(Prompt, ScriptedAnswersComeInOrderThenTheDefaultButton) {
    ScriptedPrompt prompt;
    prompt.answer(PromptButton::No);
    EXPECT_FALSE(Prompt::confirm("CONFIRM", "Delete ?"));
    EXPECT_TRUE(Prompt::confirm("CONFIRM", "Delete again ?"));
    Prompt::error("ERROR", "Bad value");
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
    EXPECT_EQ(p.saveFileName(nullptr, "Save", "/", "Sequence|*.seq"), QString());
    EXPECT_EQ(p.text(nullptr, "Name", "Name:", ""), QString("name"));
    EXPECT_EQ(p.text(nullptr, "Name", "Name:", ""), std::nullopt);
}

TEST(Prompt, ScriptedPromptRestoresThePreviousServiceWhenItEnds) {
    Prompt* before = &Prompt::instance();
    {
        ScriptedPrompt outer;
        {
            ScriptedPrompt inner;
            EXPECT_EQ(&Prompt::instance(), &inner);
        }
        EXPECT_EQ(&Prompt::instance(), &outer);
    }
    EXPECT_EQ(&Prompt::instance(), before);
}

TEST(Prompt, AQuestionWithoutAServiceIsAnError) {
    Prompt* before = &Prompt::instance();
    Prompt::setInstance(nullptr);
    EXPECT_THROW(Prompt::confirm("CONFIRM", "Delete ?"), std::logic_error);
    Prompt::setInstance(before);
}
