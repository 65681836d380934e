#pragma once
// The front end of the sequence language: symbols, the syntax tree that the grammar builds,
// and TMiniParser, a compiled programme with its stack machine. CompileSequenceFile turns a
// "*.seq" file into one. Each compilation keeps its own scanner and parser state, so a
// programme may be compiled while another one runs.

#include "lbcontrol/listcompiler/TMiniEngine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qdx::listcompiler {

// Receives each compile error text ("line:7syntax error", "Unable to open file : x.seq").
using MiniErrorCallback = std::function<void(const std::string&)>;

// One per distinct identifier; a variable read before any assignment reads 0.
struct TMiniSymbol {
    double value = 0.0;
};

// Identifier text (case-sensitive) to its symbol; owns the symbols.
class TMiniTab {
public:
    TMiniSymbol* lookup(const std::string& name); // creates the symbol on first sight

private:
    std::map<std::string, std::unique_ptr<TMiniSymbol>> symbols_;
};

class TMiniNode {
public:
    explicit TMiniNode(int line) : line_(line) {}
    virtual ~TMiniNode() = default;
    TMiniNode(const TMiniNode&) = delete;
    TMiniNode& operator=(const TMiniNode&) = delete;

    virtual void Add(TMiniNode* child);
    virtual void GenCode(TMiniEngine& engine) const;
    // Instructions this node's GenCode emits itself, its children's not counted.
    virtual std::size_t ownCodeLength() const { return 0; }
    int line() const { return line_; }

private:
    int line_;
};

// Nodes refer to their children by plain pointers: the parser owns every node it built.

class TMiniNodeSym : public TMiniNode {
public:
    TMiniNodeSym(int line, TMiniSymbol* symbol) : TMiniNode(line), symbol(symbol) {}
    void GenCode(TMiniEngine& engine) const override;
    std::size_t ownCodeLength() const override { return 1; }
    TMiniSymbol* symbol;
};

class TMiniNodeNum : public TMiniNode {
public:
    TMiniNodeNum(int line, double value);       // a real constant
    TMiniNodeNum(int line, std::int32_t value); // an integer constant
    void GenCode(TMiniEngine& engine) const override;
    std::size_t ownCodeLength() const override { return 1; }
    double realValue;
    std::int32_t intValue;
    bool isReal;
};

class TMiniNodeAssgn : public TMiniNode {
public:
    TMiniNodeAssgn(int line, TMiniNodeSym* target, TMiniNode* value)
        : TMiniNode(line), target(target), value(value) {}
    void GenCode(TMiniEngine& engine) const override;
    std::size_t ownCodeLength() const override { return 2; }
    TMiniNodeSym* target;
    TMiniNode* value;
};

class TMiniNodeAssgnOp : public TMiniNode {
public:
    TMiniNodeAssgnOp(int line, TMiniNodeSym* target, TMiniNode* value, char op)
        : TMiniNode(line), target(target), value(value), op(op) {}
    void GenCode(TMiniEngine& engine) const override;
    std::size_t ownCodeLength() const override { return 2; }
    TMiniNodeSym* target;
    TMiniNode* value;
    char op;
};

class TMiniNodeIncDec : public TMiniNode {
public:
    TMiniNodeIncDec(int line, TMiniNodeSym* target, char op)
        : TMiniNode(line), target(target), op(op) {}
    void GenCode(TMiniEngine& engine) const override;
    std::size_t ownCodeLength() const override { return 2; }
    TMiniNodeSym* target;
    char op;
};

class TMiniNodeBin : public TMiniNode {
public:
    TMiniNodeBin(int line, TMiniNode* left, TMiniNode* right, char op)
        : TMiniNode(line), left(left), right(right), op(op) {}
    void GenCode(TMiniEngine& engine) const override;
    std::size_t ownCodeLength() const override { return 1; }
    TMiniNode* left;
    TMiniNode* right;
    char op;
};

class TMiniNodeUn : public TMiniNode {
public:
    TMiniNodeUn(int line, TMiniNode* operand, char op)
        : TMiniNode(line), operand(operand), op(op) {}
    void GenCode(TMiniEngine& engine) const override;
    std::size_t ownCodeLength() const override { return 1; }
    TMiniNode* operand;
    char op;
};

class TMiniNodeStdCall : public TMiniNode {
public:
    TMiniNodeStdCall(int line, TMiniNode* argument, MiniFunc function)
        : TMiniNode(line), argument(argument), function(function) {}
    void GenCode(TMiniEngine& engine) const override;
    std::size_t ownCodeLength() const override { return 1; }
    TMiniNode* argument;
    MiniFunc function;
};

class TMiniNodeBlock : public TMiniNode {
public:
    TMiniNodeBlock(int line, TMiniNode* first) : TMiniNode(line), children{first} {}
    void Add(TMiniNode* child) override { children.push_back(child); }
    void GenCode(TMiniEngine& engine) const override;
    std::vector<TMiniNode*> children;
};

class TMiniNodeLoop : public TMiniNode {
public:
    TMiniNodeLoop(int line, TMiniNodeSym* variable, TMiniNode* from, TMiniNode* to, TMiniNode* step,
                  TMiniNode* body)
        : TMiniNode(line), variable(variable), from(from), to(to), step(step), body(body) {}
    void GenCode(TMiniEngine& engine) const override;
    std::size_t ownCodeLength() const override { return 7; }
    TMiniNodeSym* variable;
    TMiniNode* from;
    TMiniNode* to;
    TMiniNode* step;
    TMiniNode* body;
};

class TMiniNodeList : public TMiniNode {
public:
    TMiniNodeList(int line, TMiniNode* first) : TMiniNode(line), items{first} {}
    void Add(TMiniNode* child) override { items.push_back(child); }
    void GenCode(TMiniEngine& engine) const override;
    std::size_t ownCodeLength() const override { return 2; }
    std::vector<TMiniNode*> items;
};

// A compiled programme: its symbols, its code and the machine that runs it.
class TMiniParser {
public:
    TMiniParser();
    ~TMiniParser();
    TMiniParser(const TMiniParser&) = delete;
    TMiniParser& operator=(const TMiniParser&) = delete;

    // Running (the stack machine's record stream). NextRecord raises SequenceError; after one
    // the programme stays failed until Rewind. Rewind starts again from the top but keeps the
    // variables' values.
    void Rewind() { engine_.rewind(); }
    bool NextRecord(TMiniResult* record) { return engine_.nextRecord(record); }
    int currentLine() const { return engine_.currentLine(); }
    bool failed() const { return engine_.failed(); }
    TMiniEngine& engine() { return engine_; }
    const TMiniEngine& engine() const { return engine_; }

    // Building, for the grammar's actions.
    template <class Node, class... Args> Node* newNode(Args&&... args) {
        auto node = std::make_unique<Node>(std::forward<Args>(args)...);
        Node* raw = node.get();
        nodes_.push_back(std::move(node));
        return raw;
    }
    TMiniSymbol* symbol(const std::string& name) { return tab_.lookup(name); }
    TMiniSymbol* anonymousSymbol(); // "0$tmp", "1$tmp", ...: no identifier has a "$"
    void setRoot(TMiniNode* root) { root_ = root; }
    // Emits the code of the whole programme, then frees the syntax tree.
    void generateCode();

private:
    std::size_t codeLengthBound() const;

    TMiniNode* root_ = nullptr;
    std::vector<std::unique_ptr<TMiniNode>> nodes_;
    TMiniTab tab_;
    TMiniEngine engine_;
    int anonymousCount_ = 0;
};

// Compiles a programme file; null on failure, after the texts went to onError (which may be
// empty). "Unable to open file : " + name when it cannot be opened.
std::unique_ptr<TMiniParser> CompileSequenceFile(const std::string& fileName,
                                                 const MiniErrorCallback& onError);
// The same for a programme held in memory.
std::unique_ptr<TMiniParser> compileSequenceText(std::string_view text,
                                                 const MiniErrorCallback& onError);

} // namespace qdx::listcompiler
