/*
 * Runs reverse-Polish code on a stack machine. Emit appends instructions, each with its source
 * line, and PatchTarget fills in jump targets afterwards. NextRecord steps through the code until
 * an rpcList instruction yields a record or the code ends. Every error goes through Fail, which
 * stores the message so that later NextRecord calls throw it again until Rewind. Stack items are
 * tagged values: integers, reals, variable references and builtin calls.
 */
#include "lbcontrol/listcompiler/MiniEngine.h"

#include <stdexcept>

namespace qdx {

namespace {

// The position that every run-time message ends with.
std::string AtLine(int line) {
    // For example, AtLine(12) gives " at line:12".
    return " at line:" + std::to_string(line);
}

} // namespace

TRPStackItem TRPStackItem::Int(std::int32_t value) {
    TRPStackItem item;
    item.tag = rptInt;
    item.integer = value;
    return item;
}

TRPStackItem TRPStackItem::Real(double value) {
    TRPStackItem item;
    item.tag = rptReal;
    item.real = value;
    return item;
}

TRPStackItem TRPStackItem::Ref(double* variable) {
    TRPStackItem item;
    item.tag = rptRef;
    item.ref = variable;
    return item;
}

TRPStackItem TRPStackItem::Call(MiniFunc function) {
    TRPStackItem item;
    item.tag = rptCall;
    item.call = function;
    return item;
}

double TRPStackItem::Number() const {
    switch (tag) {
    case rptInt:
        return integer;
    case rptReal:
        return real;
    case rptRef:
        // Reads the variable's value at the time of the call.
        return *ref;
    case rptCall:
        break;
    }
    // Also reached for any tag outside the four.
    throw std::logic_error("a call has no numeric value");
}

std::size_t TMiniEngine::Emit(RPOpcode opcode, TRPStackItem operand, std::int32_t line) {
    code_.push_back({opcode, operand, line});
    // The index is returned so a forward jump can be patched once its target is known.
    return code_.size() - 1;
}

void TMiniEngine::PatchTarget(std::size_t position, std::size_t target) {
    // at() throws std::out_of_range for a position past the code.
    code_.at(position).operand = TRPStackItem::Int(static_cast<std::int32_t>(target));
}

void TMiniEngine::Rewind() {
    position_ = 0;
    // Variables reached through references are not reset here.
    stack_ = {};
    recordReady_ = false;
    failure_.reset();
}

bool TMiniEngine::NextRecord(TMiniResult* record) {
    // A stored failure makes every later call throw the same text until Rewind.
    if (failure_) {
        throw SequenceError(*failure_);
    }
    for (std::uint64_t steps = 0;; ++steps) {
        // The budget counts steps within this call only, so it limits the work per record. With a
        // budget of 1000, a loop that emits no record within 1000 instructions fails. A budget of
        // 0 fails at once.
        if (steps >= stepBudget_) {
            Fail("No record after " + std::to_string(stepBudget_) + " steps" +
                 AtLine(currentLine_));
        }
        if (!Step()) {
            return false;
        }
        // A null record pointer only skips the copy; the record is still consumed.
        if (recordReady_) {
            if (record) {
                *record = record_;
            }
            return true;
        }
    }
}

bool TMiniEngine::Step() {
    // Cleared on every step, so the flag is true only straight after the rpcList step.
    recordReady_ = false;
    // Running off the end gives false, and so does every call after it.
    if (position_ >= code_.size()) {
        return false;
    }
    const TRPCode& instruction = code_[position_];
    currentLine_ = instruction.line;
    Execute(instruction);
    return true;
}

void TMiniEngine::Fail(const std::string& text) {
    failure_ = text;
    throw SequenceError(text);
}

TRPStackItem TMiniEngine::Pop() {
    if (stack_.empty()) {
        Fail("Internal error: stack empty" + AtLine(currentLine_));
    }
    TRPStackItem item = stack_.top();
    stack_.pop();
    return item;
}

double TMiniEngine::PopNumber() {
    TRPStackItem item = Pop();
    // A reference is refused even though Number could read it, because rpcPush already turns a
    // pushed variable into its value.
    if (item.tag == rptRef || item.tag == rptCall) {
        Fail("Internal error: operand is no value" + AtLine(currentLine_));
    }
    return item.Number();
}

double& TMiniEngine::PopTarget() {
    TRPStackItem item = Pop();
    if (item.tag != rptRef) {
        Fail("Internal error: operand is no variable" + AtLine(currentLine_));
    }
    return *item.ref;
}

// The count lies on top and the items below it in source order. For a two-item list, b and a are
// pushed, then 2; popping gives 2, then a, then b, so the record is {a, b}.
void TMiniEngine::ProduceRecord() {
    TRPStackItem count = Pop();
    if (count.tag != rptInt || count.integer < 0) {
        Fail("Internal error: bad list count" + AtLine(currentLine_));
    }
    record_.clear();
    for (std::int32_t i = 0; i < count.integer; ++i) {
        record_.push_back(PopNumber());
    }
    recordReady_ = true;
}

void TMiniEngine::Execute(const TRPCode& instruction) {
    // Defaults to the following instruction; jumps override it.
    std::size_t next = position_ + 1;
    switch (instruction.opcode) {
    case rpcPush:
        // A plain push of a variable stores a Real copy of its current value; only rpcPushRef
        // keeps the reference as an assignment target.
        stack_.push(instruction.operand.tag == rptRef ? TRPStackItem::Real(*instruction.operand.ref)
                                                      : instruction.operand);
        break;
    case rpcPushRef:
        stack_.push(instruction.operand);
        break;
    case rpcAssign: {
        // The value is popped first because the target was pushed before it.
        double value = PopNumber();
        PopTarget() = value;
        break;
    }
    case rpcList:
        ProduceRecord();
        break;
    case rpcAddAssign: {
        double value = PopNumber();
        PopTarget() += value;
        break;
    }
    case rpcSubAssign: {
        double value = PopNumber();
        PopTarget() -= value;
        break;
    }
    case rpcMulAssign: {
        double value = PopNumber();
        PopTarget() *= value;
        break;
    }
    case rpcDivAssign: {
        double value = PopNumber();
        // The target is popped before the zero test, and on a zero divisor the variable stays
        // unchanged.
        double& target = PopTarget();
        if (value == 0) {
            Fail("Divide by zero" + AtLine(instruction.line));
        }
        target /= value;
        break;
    }
    case rpcInc:
        PopTarget() += 1;
        break;
    case rpcDec:
        PopTarget() -= 1;
        break;
    case rpcBinOp: {
        // The right operand is on top because it was generated last.
        double right = PopNumber();
        double left = PopNumber();
        double result = 0;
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
                Fail("Divide by zero" + AtLine(instruction.line));
            }
            result = left / right;
            break;
        // Fail throws, so no result is pushed for an unknown operator.
        default:
            Fail("Internal error: unknown operator" + AtLine(instruction.line));
        }
        stack_.push(TRPStackItem::Real(result));
        break;
    }
    case rpcUnOp:
        // Negation is the only unary operator; the operand's operator code is not consulted.
        stack_.push(TRPStackItem::Real(-PopNumber()));
        break;
    case rpcCall: {
        double argument = PopNumber();
        double result = 0;
        try {
            // Only std::domain_error becomes a stored sequence failure; any other exception passes
            // out without being stored.
            result = instruction.operand.call(argument);
        } catch (const std::domain_error& e) {
            Fail(e.what() + AtLine(instruction.line));
        }
        stack_.push(TRPStackItem::Real(result));
        break;
    }
    case rpcJump:
        // Targets are code indices; a target equal to the code size ends the run at the next Step.
        next = static_cast<std::size_t>(instruction.operand.integer);
        break;
    case rpcJumpIfAbove: {
        double limit = PopNumber();
        double value = PopNumber();
        // The jump happens only when the value is above the limit, so a loop from 1 to 3 runs its
        // body for 1, 2 and 3.
        if (value > limit) {
            next = static_cast<std::size_t>(instruction.operand.integer);
        }
        break;
    }
    default:
        Fail("Internal error: unknown instruction" + AtLine(instruction.line));
    }
    // Not reached when Fail throws, so position_ stays on the failing instruction.
    position_ = next;
}

double SequenceValue(const TMiniResult& record, std::size_t i) {
    // For a record of three values, index 3 throws. This error goes around Fail, so the engine
    // stores no failure.
    if (i >= record.size()) {
        throw SequenceError("Array overflow in Sequence list");
    }
    return record[i];
}

} // namespace qdx
