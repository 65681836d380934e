#pragma once
// The stack machine of the sequence language: reverse-Polish code run lazily, one record of
// numbers per list expression, so an endless programme still delivers its records one by one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stack>
#include <stdexcept>
#include <string>
#include <vector>

namespace qdx::listcompiler {

// One record of a programme, handed to callers.
using TMiniResult = std::vector<double>;

// A builtin of the language; it raises a std::domain_error carrying the text to show.
using MiniFunc = double (*)(double);

// Run-time errors of a programme; the text carries "line:" and the line number.
class SequenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum RPStackTag : std::uint8_t { rptInt = 0, rptReal = 1, rptRef = 2, rptCall = 3 };

struct TRPStackItem {
    RPStackTag tag = rptInt;
    union {
        std::int32_t integer;
        double real;
        double* ref;
        MiniFunc call;
    };

    TRPStackItem() : integer(0) {}
    static TRPStackItem makeInt(std::int32_t value);
    static TRPStackItem makeReal(double value);
    static TRPStackItem makeRef(double* variable);
    static TRPStackItem makeCall(MiniFunc function);

    // The integer as a double, the double, or the referenced variable; calls have none.
    double number() const;
};

enum RPOpcode : std::uint8_t {
    rpcPush = 0,
    rpcPushRef = 1,
    rpcAssign = 2,
    rpcList = 3,
    rpcAddAssign = 4,
    rpcSubAssign = 5,
    rpcMulAssign = 6,
    rpcDivAssign = 7,
    rpcInc = 8,
    rpcDec = 9,
    rpcBinOp = 10,
    rpcUnOp = 11,
    rpcCall = 12,
    rpcJump = 13,
    rpcJumpIfAbove = 14,
};

struct TRPCode {
    RPOpcode opcode;
    TRPStackItem operand;
    std::int32_t line;
};

class TMiniEngine {
public:
    // Steps one nextRecord may run without producing a record before it gives up: a loop
    // with a step of zero or below, or one without a list, would otherwise never return.
    static constexpr std::uint64_t kDefaultStepBudget = 10'000'000;

    // Code generation. A reserve of the whole code's length spares the growing vector's copies
    // and the fresh memory each of them touches.
    void reserveCode(std::size_t length) { code_.reserve(length); }
    std::size_t codeCapacity() const { return code_.capacity(); }
    std::size_t emitCode(RPOpcode opcode, TRPStackItem operand, std::int32_t line);
    std::size_t emitCode(RPOpcode opcode, std::int32_t line) { return emitCode(opcode, {}, line); }
    std::size_t codeSize() const { return code_.size(); }
    void patchTarget(std::size_t position, std::size_t target);
    void clearRecordReady() { recordReady_ = false; }

    // Running. nextRecord raises SequenceError; after one the engine stays failed, raising the
    // same error again, until rewind.
    void rewind();
    bool nextRecord(TMiniResult* record);
    int currentLine() const { return currentLine_; }
    bool failed() const { return failure_.has_value(); }
    std::size_t stackDepth() const { return stack_.size(); }
    void setStepBudget(std::uint64_t steps) { stepBudget_ = steps; }

private:
    bool step(); // false when the position is past the end of the code
    void execute(const TRPCode& instruction);
    [[noreturn]] void fail(const std::string& text);
    TRPStackItem pop();
    double popNumber();
    double& popTarget();
    void produceRecord();

    std::vector<TRPCode> code_;
    std::stack<TRPStackItem> stack_;
    std::size_t position_ = 0;
    TMiniResult record_;
    int currentLine_ = 0;
    bool recordReady_ = false;
    std::optional<std::string> failure_;
    std::uint64_t stepBudget_ = kDefaultStepBudget;
};

// Element i (from 0) of a record; beyond its end raises "Array overflow in Sequence list".
double SequenceValue(const TMiniResult& record, std::size_t i);

} // namespace qdx::listcompiler
