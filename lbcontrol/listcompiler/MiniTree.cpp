#include "lbcontrol/listcompiler/MiniTree.h"

#include "lbcontrol/listcompiler/MiniCompilation.h"

#include <cstdio>

namespace qdx {

TMiniSymbol* TMiniTab::Lookup(const std::string& name) {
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

TMiniSymbol* TMiniParser::AnonymousSymbol() {
    return tab_.Lookup(std::to_string(anonymousCount_++) + "$tmp");
}

void TMiniParser::GenerateCode() {
    if (root_) {
        root_->GenCode(engine_);
    }
    engine_.ClearRecordReady();
    root_ = nullptr;
    nodes_.clear();
}

namespace {

// One compilation of a programme file or text; its scanner and parser live only here.
template <class Input>
std::unique_ptr<TMiniParser> Compile(Input&& input, const MiniErrorCallback& onError) {
    auto parser = std::make_unique<TMiniParser>();
    MiniCompilation compilation;
    compilation.parser = parser.get();
    compilation.onError = &onError;
    MiniScanner scanner(compilation);
    if (!scanner.Ready()) {
        compilation.Report("out of dynamic memory in yylex_init()");
        return nullptr;
    }
    try {
        scanner.ReadFrom(input);
    } catch (const MiniScannerFatal& e) {
        compilation.Report(e.what());
        return nullptr;
    }
    if (MiniParse(compilation) != 0 || compilation.scannerFailed) {
        return nullptr;
    }
    parser->GenerateCode();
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
    return Compile(file.get(), onError);
}

std::unique_ptr<TMiniParser> CompileSequenceText(std::string_view text,
                                                 const MiniErrorCallback& onError) {
    return Compile(text, onError);
}

} // namespace qdx
