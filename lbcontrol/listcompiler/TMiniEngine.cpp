/*
 * Runs the compiled reverse-Polish code one instruction at a time, and also holds that code while
 * it is generated. Generation appends instructions with emitCode and fills in jump targets
 * afterwards with patchTarget. Running goes from nextRecord to step to execute, which pops
 * operands off the value stack and pushes results, until a list instruction fills record_ and sets
 * recordReady_. Every run-time error passes through fail, which stores the text in failure_ before
 * throwing, so later nextRecord calls repeat it until rewind. Variables are reached through the
 * double pointers held in rptRef operands.
 */
#include "lbcontrol/listcompiler/TMiniEngine.h"

#include <stdexcept>

namespace qdx::listcompiler {

namespace {

// The position that every run-time message ends with.
std::string atLine(int line) {
    // For example atLine(7) gives " at line:7", so a message reads "Divide by zero at line:7".
    return " at line:" + std::to_string(line);
}

} // namespace

TRPStackItem TRPStackItem::makeInt(std::int32_t value) {
    TRPStackItem item;
    item.tag = rptInt;
    item.integer = value;
    return item;
}

TRPStackItem TRPStackItem::makeReal(double value) {
    TRPStackItem item;
    item.tag = rptReal;
    item.real = value;
    return item;
}

TRPStackItem TRPStackItem::makeRef(double* variable) {
    TRPStackItem item;
    item.tag = rptRef;
    item.ref = variable;
    return item;
}

TRPStackItem TRPStackItem::makeCall(MiniFunc function) {
    TRPStackItem item;
    item.tag = rptCall;
    item.call = function;
    return item;
}

double TRPStackItem::number() const {
    switch (tag) {
    case rptInt:
        return integer;
    case rptReal:
        return real;
    case rptRef:
        return *ref;
    case rptCall:
        break;
    }
    // Reached for rptCall and for any tag value outside the four cases; the engine's callers check
    // the tag before asking for a number.
    throw std::logic_error("a call has no numeric value");
}

std::size_t TMiniEngine::emitCode(RPOpcode opcode, TRPStackItem operand, std::int32_t line) {
    code_.push_back({opcode, operand, line});
    // The returned index is what a jump's emitter keeps, so that patchTarget can later point the
    // jump at code emitted after it.
    return code_.size() - 1;
}

void TMiniEngine::patchTarget(std::size_t position, std::size_t target) {
    // Jump targets are stored as rptInt operands, the form rpcJump and rpcJumpIfAbove read; at()
    // throws std::out_of_range for a position past the code.
    code_.at(position).operand = TRPStackItem::makeInt(static_cast<std::int32_t>(target));
}

// Starts again at instruction 0 with an empty stack and no failure; the variables reached through
// references keep their values.
void TMiniEngine::rewind() {
    position_ = 0;
    stack_ = {};
    recordReady_ = false;
    failure_.reset();
}

bool TMiniEngine::nextRecord(TMiniResult* record) {
    // A failed engine repeats the stored text rather than going on from the instruction that
    // failed.
    if (failure_) {
        throw SequenceError(*failure_);
    }
    // The step count starts afresh on each call, so the budget limits the steps between two
    // records, not a whole run.
    for (std::uint64_t steps = 0;; ++steps) {
        // A budget of 0 fails before any instruction runs; fail throws, so this is the loop's way
        // out for a programme that never reaches a list.
        if (steps >= stepBudget_) {
            fail("No record after " + std::to_string(stepBudget_) + " steps" +
                 atLine(currentLine_));
        }
        // Past the end of the code there are no more records; position_ stays there, so later
        // calls also return false until rewind.
        if (!step()) {
            return false;
        }
        if (recordReady_) {
            // A null record is allowed: the record is still produced, just not copied out.
            if (record) {
                *record = record_;
            }
            return true;
        }
    }
}

bool TMiniEngine::step() {
    // Cleared before each instruction, so recordReady_ tells whether this very instruction was a
    // list.
    recordReady_ = false;
    if (position_ >= code_.size()) {
        return false;
    }
    const TRPCode& instruction = code_[position_];
    // Set before executing, so error texts and currentLine() name the instruction that is running.
    currentLine_ = instruction.line;
    execute(instruction);
    return true;
}

void TMiniEngine::fail(const std::string& text) {
    // Stored before the throw so the next nextRecord can raise the same text again.
    failure_ = text;
    throw SequenceError(text);
}

TRPStackItem TMiniEngine::pop() {
    if (stack_.empty()) {
        // Checked here because popping an empty std::stack is undefined behaviour.
        fail("Internal error: stack empty" + atLine(currentLine_));
    }
    TRPStackItem item = stack_.top();
    stack_.pop();
    return item;
}

double TMiniEngine::popNumber() {
    TRPStackItem item = pop();
    // rpcPush already turns a reference into its value, so a reference on the stack came from
    // rpcPushRef and may only be popped as a target.
    if (item.tag == rptRef || item.tag == rptCall) {
        fail("Internal error: operand is no value" + atLine(currentLine_));
    }
    return item.number();
}

double& TMiniEngine::popTarget() {
    TRPStackItem item = pop();
    if (item.tag != rptRef) {
        fail("Internal error: operand is no variable" + atLine(currentLine_));
    }
    // A reference into the variable itself, so the compound assignments change it in place.
    return *item.ref;
}

void TMiniEngine::produceRecord() {
    // The count lies on top. Items are then popped last-pushed first: a stack of 10, 20 with count
    // 2 on top gives record_ {20, 10}.
    TRPStackItem count = pop();
    // A count that is not an integer, or is below zero, means malformed code rather than a
    // programme error.
    if (count.tag != rptInt || count.integer < 0) {
        fail("Internal error: bad list count" + atLine(currentLine_));
    }
    record_.clear();
    for (std::int32_t i = 0; i < count.integer; ++i) {
        record_.push_back(popNumber());
    }
    recordReady_ = true;
}

void TMiniEngine::execute(const TRPCode& instruction) {
    // position_ changes only after the instruction has finished, so when fail throws, the position
    // stays at the failing instruction.
    std::size_t next = position_ + 1;
    switch (instruction.opcode) {
    case rpcPush:
        // The variable's present value is copied now, so later assignments do not change what was
        // pushed.
        stack_.push(instruction.operand.tag == rptRef
                        ? TRPStackItem::makeReal(*instruction.operand.ref)
                        : instruction.operand);
        break;
    case rpcPushRef:
        // The reference itself goes on the stack, to be popped by an assignment, increment or
        // decrement as its target.
        stack_.push(instruction.operand);
        break;
    case rpcAssign: {
        // The value lies on top and the target below it, so the target reference must be pushed
        // before the value.
        double value = popNumber();
        popTarget() = value;
        break;
    }
    case rpcList:
        produceRecord();
        break;
    case rpcAddAssign: {
        double value = popNumber();
        popTarget() += value;
        break;
    }
    case rpcSubAssign: {
        double value = popNumber();
        popTarget() -= value;
        break;
    }
    case rpcMulAssign: {
        double value = popNumber();
        popTarget() *= value;
        break;
    }
    case rpcDivAssign: {
        double value = popNumber();
        double& target = popTarget();
        // Tested before dividing, so dividing by zero stops the programme with a message instead
        // of giving an infinity.
        if (value == 0) {
            fail("Divide by zero" + atLine(instruction.line));
        }
        target /= value;
        break;
    }
    case rpcInc:
        // Increment and decrement pop only their target and push nothing.
        popTarget() += 1;
        break;
    case rpcDec:
        popTarget() -= 1;
        break;
    case rpcBinOp: {
        // The right operand was pushed last, so it is popped first: 7 - 2 pushed as 7, 2 gives
        // left 7, right 2, result 5.
        double right = popNumber();
        double left = popNumber();
        double result = 0;
        // The operator character is kept in the integer operand, e.g. '+' or '/'.
        switch (instruction.operand.integer) {
        case '+':
            result = left + right;
            break;
        case '-':
            result = left - right;
            break;
        case '*':
            result = left * right;
            break;
        case '/':
            if (right == 0) {
                fail("Divide by zero" + atLine(instruction.line));
            }
            result = left / right;
            break;
        default:
            fail("Internal error: unknown operator" + atLine(instruction.line));
        }
        // Results are always real, even from two integer constants: 3 / 2 gives 1.5.
        stack_.push(TRPStackItem::makeReal(result));
        break;
    }
    case rpcUnOp:
        // Negation is the only unary operation this instruction performs.
        stack_.push(TRPStackItem::makeReal(-popNumber()));
        break;
    case rpcCall: {
        double argument = popNumber();
        double result = 0;
        try {
            // A builtin reports its error as a std::domain_error; its text with the line appended
            // fails the engine. Other exceptions pass through without setting failure_.
            result = instruction.operand.call(argument);
        } catch (const std::domain_error& e) {
            fail(e.what() + atLine(instruction.line));
        }
        stack_.push(TRPStackItem::makeReal(result));
        break;
    }
    case rpcJump:
        // The target is an absolute index into the code.
        next = static_cast<std::size_t>(instruction.operand.integer);
        break;
    case rpcJumpIfAbove: {
        // The limit was pushed last, so it is popped first; the jump is taken only when strictly
        // above, so a value equal to the limit falls through.
        double limit = popNumber();
        double value = popNumber();
        if (value > limit) {
            next = static_cast<std::size_t>(instruction.operand.integer);
        }
        break;
    }
    default:
        fail("Internal error: unknown instruction" + atLine(instruction.line));
    }
    position_ = next;
}

double SequenceValue(const TMiniResult& record, std::size_t i) {
    // Indices run from 0: a record of 3 values accepts 0 to 2, and index 3 throws. This message
    // carries no line.
    if (i >= record.size()) {
        throw SequenceError("Array overflow in Sequence list");
    }
    return record[i];
}

} // namespace qdx::listcompiler
