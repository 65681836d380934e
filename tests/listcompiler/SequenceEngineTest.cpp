/*
 * Tests the engine that runs compiled programmes. compileSequenceText and CompileSequenceFile pass
 * errors to a callback and return a TMiniParser, or null on failure. Each NextRecord call runs the
 * programme until a list yields its next record. A run-time fault throws SequenceError and leaves
 * the parser failed until Rewind, which also empties the evaluation stack. The cases cover record
 * order and line numbers, the step budget, long expressions, the code reserve, file and scanner
 * errors, parallel threads and a decimal-comma locale.
 */
#include "lbcontrol/listcompiler/MiniTree.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <latch>
#include <string>
#include <thread>
#include <vector>

using qdx::listcompiler::CompileSequenceFile;
using qdx::listcompiler::compileSequenceText;
using qdx::listcompiler::SequenceError;
using qdx::listcompiler::SequenceValue;
using qdx::listcompiler::TMiniParser;
using qdx::listcompiler::TMiniResult;

namespace {

// gtest evaluates the streamed message only when the expectation fails, so front() is read only
// when there is an error. The parser is returned either way and may be null.
std::unique_ptr<TMiniParser> Compiled(const std::string& source) {
    std::vector<std::string> errors;
    auto parser = compileSequenceText(source, [&](const std::string& e) { errors.push_back(e); });
    EXPECT_TRUE(errors.empty()) << errors.front();
    return parser;
}

// A null record pointer lets the programme step without storing its record. A normal return gives
// "no error".
std::string RunTimeError(TMiniParser& parser) {
    try {
        parser.NextRecord(nullptr);
    } catch (const SequenceError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

// The record has three elements, so index 3 is the first one past its end. The inner handler
// checks the message and rethrows so EXPECT_THROW still sees the type.
TEST(SequenceValue, ReadsElementsAndRefusesOnesBeyondTheRecord) {
    TMiniResult record{1, 2.5, 3};
    EXPECT_EQ(SequenceValue(record, 1), 2.5);
    EXPECT_THROW(
        {
            try {
                SequenceValue(record, 3);
            } catch (const SequenceError& e) {
                EXPECT_STREQ(e.what(), "Array overflow in Sequence list");
                throw;
            }
        },
        SequenceError);
}

TEST(SequenceEngine, RecordsComeOneByOneWithTheLineOfTheirList) {
    auto parser = Compiled("x = 1\n\n{ x 2 }\nx = 5\n{ x }\n");
    TMiniResult record{9, 9, 9};
    ASSERT_TRUE(parser->NextRecord(&record));
    EXPECT_EQ(record, (TMiniResult{1, 2}));
    EXPECT_EQ(parser->currentLine(), 3);
    ASSERT_TRUE(parser->NextRecord(nullptr));
    EXPECT_EQ(parser->currentLine(), 5);
    EXPECT_FALSE(parser->NextRecord(&record));
    EXPECT_EQ(record, (TMiniResult{1, 2})) << "the end leaves the caller's record alone";
    EXPECT_FALSE(parser->NextRecord(&record)) << "finished until Rewind";
    parser->Rewind();
    ASSERT_TRUE(parser->NextRecord(&record));
    EXPECT_EQ(record, (TMiniResult{1, 2}));
}

// x goes from 0 to 1, so 1/(x-1) divides by zero. Variables keep their values across Rewind, so
// the second run makes x 2 and the list gives {1/(2-1) 7}, which is {1 7}.
TEST(SequenceEngine, AfterARunTimeErrorTheProgrammeStaysFailedUntilRewind) {
    // The last item is pushed before the division fails, so the stack is left holding it.
    auto parser = Compiled("x += 1\n{ (1/(x-1)) 7 }\n");
    EXPECT_EQ(RunTimeError(*parser), "Divide by zero at line:2");
    EXPECT_TRUE(parser->failed());
    EXPECT_GT(parser->engine().stackDepth(), 0u);
    EXPECT_EQ(RunTimeError(*parser), "Divide by zero at line:2") << "no step after the failure";

    parser->Rewind();
    EXPECT_FALSE(parser->failed());
    EXPECT_EQ(parser->engine().stackDepth(), 0u);
    TMiniResult record;
    ASSERT_TRUE(parser->NextRecord(&record));
    EXPECT_EQ(record, (TMiniResult{1, 7}));
    EXPECT_EQ(parser->engine().stackDepth(), 0u);
}

TEST(SequenceEngine, LoopsThatNeverReachAListRunOutOfSteps) {
    for (const char* source :
         {"x = 0\nFOR i = 1 TO 2 STEP 0 { x += 1 }", "x = 0\nFOR i = 1 TO 2 STEP -1 { x += 1 }",
          "x = 0\nFOR i = 1 TO 2 STEP 1 { i = 0 }"}) {
        SCOPED_TRACE(source);
        auto parser = Compiled(source);
        parser->engine().setStepBudget(1000);
        EXPECT_EQ(RunTimeError(*parser), "No record after 1000 steps at line:2");
        EXPECT_TRUE(parser->failed());
    }
}

// Step 0 keeps i at 1, so every record is {1}. Ten thousand records under a 1000-step budget pass
// only if the budget does not run across records.
TEST(SequenceEngine, AnEndlessProgrammeWithAListStillDeliversItsRecords) {
    auto parser = Compiled("FOR i = 1 TO 2 STEP 0 { { i } }");
    parser->engine().setStepBudget(1000);
    TMiniResult record;
    for (int n = 0; n < 10000; ++n) {
        ASSERT_TRUE(parser->NextRecord(&record));
    }
    EXPECT_EQ(record, TMiniResult{1});
}

// The chain evaluates to 1 plus 200000 ones, which is 200001. It must compile and run even though
// it is this long.
TEST(SequenceEngine, LongLeftAssociativeExpressionsCompileAndRun) {
    std::string source = "x = 1";
    for (int n = 0; n < 200000; ++n) {
        source += "+1";
    }
    auto parser = Compiled(source + "\n{ x }");
    TMiniResult record;
    ASSERT_TRUE(parser->NextRecord(&record));
    EXPECT_EQ(record, TMiniResult{200001});
}

// The code vector is reserved from the syntax tree, so a long programme is not copied while
// it grows; each variable an assignment, a step or a loop names counts one instruction more
// than it emits.
TEST(SequenceEngine, CodeOfEveryConstructFitsTheReserveMadeFromItsTree) {
    auto parser = Compiled("a = 1\n"
                           "a += 2\na -= 1\na *= 3\na /= 2\n"
                           "a++\na--\n"
                           "b = -(a + 1) * 2 / sqrt(4) - 1\n"
                           "FOR i = 1 TO 3 STEP 0.5 { { i -a } }\n"
                           "FOR j = 1 TO 2 { { j } }\n"
                           "FOR 2 { { 1 2 (b * 2) log(2) } }\n");
    // Capacity may exceed the emitted size by at most one slot per named variable, which is eleven
    // here, and may never be smaller than the size.
    const auto& engine = parser->engine();
    const std::size_t namedVariables = 11;
    EXPECT_GE(engine.codeCapacity(), engine.codeSize());
    EXPECT_LE(engine.codeCapacity(), engine.codeSize() + namedVariables);
}

// A missing file gives null and one error naming the path. An empty std::function callback is
// accepted, and the call still returns null.
TEST(CompileSequenceFile, AFileThatCannotBeOpenedIsReported) {
    std::vector<std::string> errors;
    std::string name = (qdx::test::scratchDir() / "missing.seq").string();
    EXPECT_EQ(CompileSequenceFile(name, [&](const std::string& e) { errors.push_back(e); }),
              nullptr);
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to open file : " + name});
    EXPECT_EQ(CompileSequenceFile(name, {}), nullptr) << "an empty callback drops the text";
}

// The failed read reaches the callback instead of ending the process. The next compilation shows
// the scanner works again.
TEST(CompileSequenceFile, TheScannersFatalErrorGoesToTheCallbackAndEndsNothing) {
    // A folder opens as a stream whose reading fails: the scanner's input error.
    std::vector<std::string> errors;
    auto parser = CompileSequenceFile(qdx::test::scratchDir().string(),
                                      [&](const std::string& e) { errors.push_back(e); });
    EXPECT_EQ(parser, nullptr);
    EXPECT_EQ(errors, std::vector<std::string>{"input in flex scanner failed"});
    EXPECT_NE(Compiled("{ 1 }"), nullptr) << "the next compilation works";
}

TEST(CompileSequenceText, CompilationsInSeveralThreadsKeepTheirOwnState) {
    constexpr int kThreads = 4;
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    // Every thread holds at the gate until all are ready, so their compilations overlap
    // instead of running one after the other as the threads happen to start.
    std::latch gate(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures, &gate] {
            std::string source;
            for (int line = 1; line <= 200; ++line) {
                source += "x" + std::to_string(t) + " += " + std::to_string(t + 1) + "\n";
            }
            gate.arrive_and_wait();
            for (int n = 0; n < 20; ++n) {
                std::string error;
                auto good = compileSequenceText(source + "{ x" + std::to_string(t) + " }",
                                                [&](const std::string& e) { error = e; });
                TMiniResult record;
                // Each thread writes only its own slot of failures, so the vector needs no lock.
                if (!good || !good->NextRecord(&record) || record != TMiniResult{200.0 * (t + 1)}) {
                    failures[t] = "wrong record from thread " + std::to_string(t);
                }
                auto bad = compileSequenceText(source + std::string(t + 1, '\n') + ";",
                                               [&](const std::string& e) { error = e; });
                if (bad || error != "line:" + std::to_string(201 + t + 1) + "syntax error") {
                    failures[t] = "wrong error from thread " + std::to_string(t) + ": " + error;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& failure : failures) {
        EXPECT_EQ(failure, "");
    }
}

TEST(CompileSequenceText, RealsIgnoreADecimalCommaLocale) {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    }
    auto parser = Compiled("{ 1.5 2.5e1 }");
    std::setlocale(LC_ALL, "C");
    TMiniResult record;
    ASSERT_TRUE(parser->NextRecord(&record));
    EXPECT_EQ(record, (TMiniResult{1.5, 25}));
}
