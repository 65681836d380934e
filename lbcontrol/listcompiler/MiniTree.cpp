#include "lbcontrol/listcompiler/MiniTree.h"

#include "lbcontrol/listcompiler/MiniCompilation.h"

#include <cstdio>

namespace qdx::listcompiler {

TMiniSymbol* TMiniTab::lookup(const std::string& name) {
    auto& symbol = symbols_[name];
    if (!symbol) {
        symbol = std::make_unique<TMiniSymbol>();
    }
    return symbol.get();
}

void TMiniNode::Add(TMiniNode*) {}

void TMiniNode::GenCode(TMiniEngine&) const {}

TMiniNodeNum::TMiniNodeNum(int line, double value)
    : TMiniNode(line), realValue(value), intValue(0), isReal(true) {}

TMiniNodeNum::TMiniNodeNum(int line, std::int32_t value)
    : TMiniNode(line), realValue(value), intValue(value), isReal(false) {}

TMiniParser::TMiniParser() = default;

TMiniParser::~TMiniParser() = default;

TMiniSymbol* TMiniParser::anonymousSymbol() {
    return tab_.lookup(std::to_string(anonymousCount_++) + "$tmp");
}

// Every node the parser built is in the tree; a symbol node that names an assignment's or a
// loop's variable emits nothing itself, so the sum is at most one per such node too long.
std::size_t TMiniParser::codeLengthBound() const {
    std::size_t length = 0;
    for (const auto& node : nodes_) {
        length += node->ownCodeLength();
    }
    return length;
}

void TMiniParser::generateCode() {
    if (root_) {
        engine_.reserveCode(codeLengthBound());
        root_->GenCode(engine_);
    }
    engine_.clearRecordReady();
    root_ = nullptr;
    nodes_.clear();
}

namespace {

// One compilation of a programme file or text; its scanner and parser live only here.
template <class Input>
std::unique_ptr<TMiniParser> compile(Input&& input, const MiniErrorCallback& onError) {
    auto parser = std::make_unique<TMiniParser>();
    MiniCompilation compilation;
    compilation.parser = parser.get();
    compilation.onError = &onError;
    MiniScanner scanner(compilation);
    if (!scanner.ready()) {
        compilation.report("out of dynamic memory in yylex_init()");
        return nullptr;
    }
    try {
        scanner.readFrom(input);
    } catch (const MiniScannerFatal& e) {
        compilation.report(e.what());
        return nullptr;
    }
    if (miniParse(compilation) != 0 || compilation.scannerFailed) {
        return nullptr;
    }
    parser->generateCode();
    return parser;
}

// Closes the programme file whichever way the compilation ends.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

std::unique_ptr<TMiniParser> CompileSequenceFile(const std::string& fileName,
                                                 const MiniErrorCallback& onError) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "r"));
    if (!file) {
        if (onError) {
            onError("Unable to open file : " + fileName);
        }
        return nullptr;
    }
    return compile(file.get(), onError);
}

std::unique_ptr<TMiniParser> compileSequenceText(std::string_view text,
                                                 const MiniErrorCallback& onError) {
    return compile(text, onError);
}

} // namespace qdx::listcompiler
