// Code generation: each node emits its reverse-Polish code; every instruction carries the
// line of the node that emitted it, which run-time messages report.

#include "lbcontrol/listcompiler/MiniTree.h"

#include <vector>

namespace qdx {

namespace {

RPOpcode AssignOpcode(char op) {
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
    engine.Emit(rpcPush, TRPStackItem::Ref(&symbol->value), Line());
}

void TMiniNodeNum::GenCode(TMiniEngine& engine) const {
    engine.Emit(rpcPush, isReal ? TRPStackItem::Real(realValue) : TRPStackItem::Int(intValue),
                Line());
}

void TMiniNodeAssgn::GenCode(TMiniEngine& engine) const {
    engine.Emit(rpcPushRef, TRPStackItem::Ref(&target->symbol->value), Line());
    value->GenCode(engine);
    engine.Emit(rpcAssign, Line());
}

void TMiniNodeAssgnOp::GenCode(TMiniEngine& engine) const {
    engine.Emit(rpcPushRef, TRPStackItem::Ref(&target->symbol->value), Line());
    value->GenCode(engine);
    engine.Emit(AssignOpcode(op), Line());
}

void TMiniNodeIncDec::GenCode(TMiniEngine& engine) const {
    engine.Emit(rpcPushRef, TRPStackItem::Ref(&target->symbol->value), Line());
    engine.Emit(op == '+' ? rpcInc : rpcDec, Line());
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
        engine.Emit(rpcBinOp, TRPStackItem::Int((*node)->op), (*node)->Line());
    }
}

void TMiniNodeUn::GenCode(TMiniEngine& engine) const {
    operand->GenCode(engine);
    engine.Emit(rpcUnOp, TRPStackItem::Int(op), Line());
}

void TMiniNodeStdCall::GenCode(TMiniEngine& engine) const {
    argument->GenCode(engine);
    engine.Emit(rpcCall, TRPStackItem::Call(function), Line());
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
    engine.Emit(rpcPush, TRPStackItem::Int(static_cast<std::int32_t>(items.size())), Line());
    engine.Emit(rpcList, Line());
}

// The limit and the step are evaluated on every pass; the loop ends when the variable exceeds
// the limit, so it only counts upwards.
void TMiniNodeLoop::GenCode(TMiniEngine& engine) const {
    TRPStackItem variableRef = TRPStackItem::Ref(&variable->symbol->value);
    engine.Emit(rpcPushRef, variableRef, Line());
    from->GenCode(engine);
    engine.Emit(rpcAssign, Line());
    std::size_t top = engine.CodeSize();
    engine.Emit(rpcPush, variableRef, Line());
    to->GenCode(engine);
    std::size_t exit = engine.Emit(rpcJumpIfAbove, TRPStackItem::Int(0), Line());
    body->GenCode(engine);
    engine.Emit(rpcPushRef, variableRef, Line());
    step->GenCode(engine);
    engine.Emit(rpcAddAssign, Line());
    engine.Emit(rpcJump, TRPStackItem::Int(static_cast<std::int32_t>(top)), Line());
    engine.PatchTarget(exit, engine.CodeSize());
}

} // namespace qdx
