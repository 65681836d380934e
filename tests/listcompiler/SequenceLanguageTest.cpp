/*
 * Runs the sequence language end to end from a table of cases. Each case's source is written to a
 * scratch file, compiled with CompileSequenceFile and stepped through one or more runs. The
 * resulting transcript of compile errors, formatted records, run-time errors and rewinds must
 * equal the expected one. The cases cover the scanner and grammar, number forms, builtins,
 * precedence, loops, variables across Rewind and run-time errors.
 */
#include "lbcontrol/listcompiler/MiniTree.h"
#include "tests/listcompiler/ExampleProgramme.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <string>
#include <vector>

using qdx::listcompiler::CompileSequenceFile;
using qdx::listcompiler::SequenceError;
using qdx::listcompiler::TMiniResult;

namespace {

// What a programme does, line by line: each compile error text, each record ("{1 5 10}"),
// "error: " and a run-time message, "rewind" between runs.
using Transcript = std::vector<std::string>;

// to_chars in general form with 15 significant digits prints whole values without a point. For
// example, 1e5 prints as 100000, 0.0015 stays 0.0015, e prints as 2.71828182845905 and infinity as
// inf. Items are separated by one space.
std::string FormatRecord(const TMiniResult& record) {
    std::string text = "{";
    for (double value : record) {
        char buffer[32];
        auto end =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15)
                .ptr;
        text += (text.size() > 1 ? " " : "") + std::string(buffer, end);
    }
    return text + "}";
}

// Binary mode and the string's full length keep carriage returns and NUL bytes as they are. Every
// case writes the same path, overwriting the previous one.
std::string WriteProgramme(const std::string& source) {
    auto path = qdx::test::scratchDir() / "programme.seq";
    std::ofstream(path, std::ios::binary) << source;
    return path.string();
}

// Compile errors go straight into the transcript and end it. Otherwise each run after the first
// starts with Rewind. A run stops at the end, at a SequenceError or at 100 records, and the next
// run still follows.
Transcript RunProgramme(const std::string& source, int runs = 1) {
    Transcript transcript;
    auto parser = CompileSequenceFile(WriteProgramme(source),
                                      [&](const std::string& text) { transcript.push_back(text); });
    if (!parser) {
        return transcript;
    }
    for (int run = 0; run < runs; ++run) {
        if (run > 0) {
            parser->Rewind();
            transcript.push_back("rewind");
        }
        try {
            TMiniResult record;
            // The count is tested first, so an endless programme makes at most 100 NextRecord
            // calls per run.
            for (int n = 0; n < 100 && parser->NextRecord(&record); ++n) {
                transcript.push_back(FormatRecord(record));
            }
        } catch (const SequenceError& e) {
            transcript.push_back(std::string("error: ") + e.what());
        }
    }
    return transcript;
}

struct Case {
    const char* name;
    std::string source;
    Transcript expected;
    int runs = 1;
};

// gtest prints a failing parameter with this, so the case's name appears instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// For depth 2 the line is x = ((1)) and a line feed. Six hundred levels overflow the parser stack;
// one hundred do not.
std::string Nested(int depth) {
    return "x = " + std::string(depth, '(') + "1" + std::string(depth, ')') + "\n";
}

// In the example programme, FOR 2 gives {1 5 10 2 5 10} twice. Then speed*i for i from 1 to 10,
// with speed rising by 0.5 each pass, gives 5, then 5.5*2 = 11, then 6*3 = 18, up to 9.5*10 = 95.
// An empty expected list means no record is produced. A lone line:N message means compilation
// failed and nothing ran.
const Case kCases[] = {
    // Front end: tokens and grammar.
    {"EmptyFileIsASyntaxErrorOnLineOne", "", {"line:1syntax error"}},
    {"CommentsOnlyFileFailsOnTheLineAfterTheLast", "// one\n// two\n\n", {"line:4syntax error"}},
    {"KeywordsInAnyCaseAndDoForFor",
     "for i = 1 To 2 sTeP 1 { {i} }\nDo 1 { {7} }\nfOr 1 { {8} }\n",
     {"{1}", "{2}", "{7}", "{8}"}},
    {"BuiltinsReadTheirArgument",
     "x = log(1) + sqrt(16)\n{ x exp(0) log10(100) atan(0) }\n",
     {"{4 1 2 0}"}},
    // Every builtin once, each at an argument where it differs from every other.
    {"EachBuiltinIsItsOwnFunction",
     "{ exp(1) sqrt(2) sin(0.5) cos(0.5) tan(0.5) asin(0.5) acos(0.5) atan(0.5) log(2) log10(2) }",
     {"{2.71828182845905 1.4142135623731 0.479425538604203 0.877582561890373 0.54630248984379 "
      "0.523598775598299 1.0471975511966 0.463647609000806 0.693147180559945 "
      "0.301029995663981}"}},
    {"CapitalBuiltinNameCalledInAnExpressionFailsAtTheParenthesis",
     "x = Log(1)\n",
     {"line:1syntax error"}},
    {"CapitalBuiltinNameInAListIsAVariableAndAnItem", "{ Log(1) }", {"{0 1}"}},
    {"KeywordOrBuiltinFollowedByLettersIsAnIdentifier",
     "for1 = 2 log1 = 3 Tox = 4\n{ for1 log1 Tox }\n",
     {"{2 3 4}"}},
    {"MinusBetweenListItemsNegatesTheSecond", "{ 1 -5 }", {"{1 -5}"}},
    {"TwoMinusSignsAreTheDecrementToken", "x = 5--3\n", {"line:1syntax error"}},
    {"MinusBeforeANegativeFactorSubtracts", "x = 5 - -3 {x}", {"{8}"}},
    {"RealForms", "{ 1e5 1. .5 1.5E-3 2E+2 }", {"{100000 1 0.5 0.0015 200}"}},
    {"DigitsThenEIsAnIntegerThenAnIdentifier", "{ 1E }", {"{1 0}"}},
    {"RealsOutOfRangeOverflowOrUnderflow", "{ 1e999 1e-999 }", {"{inf 0}"}},
    {"IntegersBeyond32BitsClamp",
     "{ 3000000000 99999999999999999999999 007 }",
     {"{2147483647 2147483647 7}"}},
    {"CommaBetweenListItemsIsAnError", "{ 1, 2 }", {"line:1syntax error"}},
    {"SemicolonAfterAStatementIsAnError", "x = 1\ny = 2;\n", {"line:2syntax error"}},
    {"OperatorBetweenListItemsIsAnError", "{ 1 + 2 }", {"line:1syntax error"}},
    {"EmptyListIsAnError", "{ }", {"line:1syntax error"}},
    {"EmptyLoopBodyIsAnError", "FOR 2 { }", {"line:1syntax error"}},
    {"AssignmentsInBracesAtStatementLevelAreAnError", "{ x = 1 }", {"line:1syntax error"}},
    {"LoopBodyWithoutBracesIsAnError", "FOR 2 FOR 3 { {1} }", {"line:1syntax error"}},
    {"ChainedAssignmentIsAnError", "x = y = 1", {"line:1syntax error"}},
    {"OtherCharactersAreErrors", "x = 1\n\n# 2\n", {"line:3syntax error"}},
    {"NonAsciiLetterIsAnErrorNotTheEnd", "{ 1 }\n\xc3\xa4\n{ 2 }\n", {"line:2syntax error"}},
    {"NulByteIsAnErrorNotTheEnd", std::string("{ 1 }\n\0{ 2 }\n", 13), {"line:2syntax error"}},
    {"MissingClosingBraceFailsOnTheLastLine", "{ 1 2\n\n", {"line:3syntax error"}},
    {"CommentWithoutLineFeedOnTheLastLineIsTwoSlashes", "x = 1 // c", {"line:1syntax error"}},
    {"CommentWithLineFeedOnTheLastLineIsValid", "x = 1 // c\n{x}\n// end\n", {"{1}"}},
    {"CarriageReturnsAreBlanks", "x = 1\r\n{x}\r\n", {"{1}"}},
    {"SixHundredNestedParenthesesOverflowTheParserStack",
     Nested(600),
     {"line:1yacc stack overflow"}},
    {"ModerateNestingCompiles", Nested(100) + "{x}", {"{1}"}},
    // Semantics.
    {"StatementsNeedNoSeparator", "x = 1 y = 2 { x y }", {"{1 2}"}},
    {"NamesAreCaseSensitive", "x = 1 X = 2 { x X }", {"{1 2}"}},
    {"VariableReadBeforeAssignmentIsZero", "{ y }", {"{0}"}},
    {"PrecedenceAndLeftAssociativity",
     "a = 1 + 2 * 3 - 4 / 2 b = 8 - 3 - 2 c = 8 / 4 / 2 d = -2 * 3 + 1\n{ a b c d }",
     {"{5 3 1 -5}"}},
    {"AssignmentOperators", "x = 2 x += 3 x -= 1 x *= 6 x /= 8 y++ y++ y-- { x y }", {"{3 1}"}},
    {"ExampleProgrammeGivesItsRecordsInOrder",
     qdx::test::kExampleProgramme,
     {"{1 5 10 2 5 10}", "{1 5 10 2 5 10}", "{1 5 5 2 5 5}", "{1 11 5 2 11 5}", "{1 18 5 2 18 5}",
      "{1 26 5 2 26 5}", "{1 35 5 2 35 5}", "{1 45 5 2 45 5}", "{1 56 5 2 56 5}", "{1 68 5 2 68 5}",
      "{1 81 5 2 81 5}", "{1 95 5 2 95 5}"}},
    {"LoopFromOneToThree", "FOR i = 1 TO 3 { {i} }", {"{1}", "{2}", "{3}"}},
    {"LoopFromThreeToOneRunsNever", "FOR i = 3 TO 1 { {i} }", {}},
    {"LoopWithStepOneHalf", "FOR i = 1 TO 2 STEP 0.5 { {i} }", {"{1}", "{1.5}", "{2}"}},
    {"LoopLimitIsReadOnEveryPass", "n = 2 FOR i = 1 TO n { {i} n = 3 }", {"{1}", "{2}", "{3}"}},
    {"RepeatCount", "FOR 3 { {1 2} }", {"{1 2}", "{1 2}", "{1 2}"}},
    {"NestedRepeatLoopsKeepTheirOwnCounters",
     "FOR 2 { FOR 2 { {7} } }",
     {"{7}", "{7}", "{7}", "{7}"}},
    {"VariablesKeepTheirValuesAcrossRewind", "x += 1 {x}", {"{1}", "rewind", "{2}"}, 2},
    // Run-time errors.
    {"DivisionByZero", "{ 2 }\n{ (1/0) }", {"{2}", "error: Divide by zero at line:2"}},
    {"DivideAssignByZero", "x /= 0", {"error: Divide by zero at line:1"}},
    {"SqrtOfANegativeNumber", "\n{ sqrt(-1) }", {"error: sqrt of negative number at line:2"}},
    {"LogOfZero", "{ log(0) }", {"error: log argument is <= 0 at line:1"}},
    {"Log10OfANegativeNumber", "x = log10(-1)", {"error: log10 argument is <= 0 at line:1"}},
    {"ListItemsAreEvaluatedLastToFirst",
     "{ (1/0) sqrt(-1) }",
     {"error: sqrt of negative number at line:1"}},
    {"EndlessLoopWithoutAListRunsOutOfSteps",
     "x = 1\nFOR i = 1 TO 2 STEP 0 { x += 1 }",
     {"error: No record after 10000000 steps at line:2"}},
    {"FailedProgrammeStaysFailedUntilRewind",
     "x += 1\n{ (1/(x-1)) }",
     {"error: Divide by zero at line:2", "rewind", "{1}"},
     2},
};

// The fixture is empty; each test instance gets its Case only through GetParam.
class SequenceProgramme : public ::testing::TestWithParam<Case> {};

// The whole transcript is compared, so an extra, missing or reordered record fails.
TEST_P(SequenceProgramme, GivesItsRecordsOrErrors) {
    const Case& c = GetParam();
    EXPECT_EQ(RunProgramme(c.source, c.runs), c.expected);
}

// Each test is named after its case, so the names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SequenceProgramme, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
