// Code generation: each node emits its reverse-Polish code; every instruction carries the
// line of the node that emitted it, which run-time messages report.

#include "lbcontrol/listcompiler/MiniTree.h"

#include <vector>

namespace qdx::listcompiler {

namespace {

RPOpcode assignOpcode(char op) {
    switch (op) {
    case '+':
        return rpcAddAssign;
    case '-':
        return rpcSubAssign;
    case '*':
        return rpcMulAssign;
    default:
        return rpcDivAssign;
    }
}

} // namespace

void TMiniNodeSym::GenCode(TMiniEngine& engine) const {
    engine.emitCode(rpcPush, TRPStackItem::makeRef(&symbol->value), line());
}

void TMiniNodeNum::GenCode(TMiniEngine& engine) const {
    engine.emitCode(rpcPush,
                    isReal ? TRPStackItem::makeReal(realValue) : TRPStackItem::makeInt(intValue),
                    line());
}

void TMiniNodeAssgn::GenCode(TMiniEngine& engine) const {
    engine.emitCode(rpcPushRef, TRPStackItem::makeRef(&target->symbol->value), line());
    value->GenCode(engine);
    engine.emitCode(rpcAssign, line());
}

void TMiniNodeAssgnOp::GenCode(TMiniEngine& engine) const {
    engine.emitCode(rpcPushRef, TRPStackItem::makeRef(&target->symbol->value), line());
    value->GenCode(engine);
    engine.emitCode(assignOpcode(op), line());
}

void TMiniNodeIncDec::GenCode(TMiniEngine& engine) const {
    engine.emitCode(rpcPushRef, TRPStackItem::makeRef(&target->symbol->value), line());
    engine.emitCode(op == '+' ? rpcInc : rpcDec, line());
}

// "1+1+1+..." builds a tree as deep as the programme is long without the parser's stack
// noticing; the left spine is walked in a loop so that no length overflows the call stack.
void TMiniNodeBin::GenCode(TMiniEngine& engine) const {
    std::vector<const TMiniNodeBin*> spine{this};
    while (auto* next = dynamic_cast<const TMiniNodeBin*>(spine.back()->left)) {
        spine.push_back(next);
    }
    spine.back()->left->GenCode(engine);
    for (auto node = spine.rbegin(); node != spine.rend(); ++node) {
        (*node)->right->GenCode(engine);
        engine.emitCode(rpcBinOp, TRPStackItem::makeInt((*node)->op), (*node)->line());
    }
}

void TMiniNodeUn::GenCode(TMiniEngine& engine) const {
    operand->GenCode(engine);
    engine.emitCode(rpcUnOp, TRPStackItem::makeInt(op), line());
}

void TMiniNodeStdCall::GenCode(TMiniEngine& engine) const {
    argument->GenCode(engine);
    engine.emitCode(rpcCall, TRPStackItem::makeCall(function), line());
}

void TMiniNodeBlock::GenCode(TMiniEngine& engine) const {
    for (const TMiniNode* child : children) {
        child->GenCode(engine);
    }
}

// The first item ends on top of the stack, so the record holds the items in source order;
// the items are therefore evaluated from the last to the first.
void TMiniNodeList::GenCode(TMiniEngine& engine) const {
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        (*item)->GenCode(engine);
    }
    engine.emitCode(rpcPush, TRPStackItem::makeInt(static_cast<std::int32_t>(items.size())),
                    line());
    engine.emitCode(rpcList, line());
}

// The limit and the step are evaluated on every pass; the loop ends when the variable exceeds
// the limit, so it only counts upwards.
void TMiniNodeLoop::GenCode(TMiniEngine& engine) const {
    TRPStackItem variableRef = TRPStackItem::makeRef(&variable->symbol->value);
    engine.emitCode(rpcPushRef, variableRef, line());
    from->GenCode(engine);
    engine.emitCode(rpcAssign, line());
    std::size_t top = engine.codeSize();
    engine.emitCode(rpcPush, variableRef, line());
    to->GenCode(engine);
    std::size_t exit = engine.emitCode(rpcJumpIfAbove, TRPStackItem::makeInt(0), line());
    body->GenCode(engine);
    engine.emitCode(rpcPushRef, variableRef, line());
    step->GenCode(engine);
    engine.emitCode(rpcAddAssign, line());
    engine.emitCode(rpcJump, TRPStackItem::makeInt(static_cast<std::int32_t>(top)), line());
    engine.patchTarget(exit, engine.codeSize());
}

} // namespace qdx::listcompiler
