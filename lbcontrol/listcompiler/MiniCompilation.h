#pragma once
// The state of one compilation, shared by the generated scanner and parser: nothing of it is
// global, so compilations never meet.

#include "lbcontrol/listcompiler/MiniTree.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

union YYSTYPE;

namespace qdx::listcompiler {

struct MiniCompilation {
    TMiniParser* parser = nullptr;
    const MiniErrorCallback* onError = nullptr;
    int line = 1;               // the scanner's line counter
    void* scanner = nullptr;    // the reentrant scanner's handle
    bool scannerFailed = false; // its fatal error was reported; no further message

    void report(const std::string& text) const {
        if (onError && *onError) {
            (*onError)(text);
        }
    }

    // A node built now carries the scanner's current line.
    template <class Node, class... Args> Node* make(Args&&... args) {
        return parser->newNode<Node>(line, std::forward<Args>(args)...);
    }
};

// The scanner's own fatal errors ("input in flex scanner failed", ...) travel as this
// exception to the parser's token source, which reports the text and ends the parse.
class MiniScannerFatal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The reentrant scanner of one compilation; defined beside the scanner's rules.
class MiniScanner {
public:
    explicit MiniScanner(MiniCompilation& compilation);
    ~MiniScanner();
    MiniScanner(const MiniScanner&) = delete;
    MiniScanner& operator=(const MiniScanner&) = delete;

    bool ready() const { return handle_ != nullptr; }
    // Both raise MiniScannerFatal when the scanner cannot set up its buffer.
    void readFrom(std::FILE* input);
    void readFrom(std::string_view text);

private:
    void* handle_ = nullptr;
};

// The next token of the compilation's scanner; raises MiniScannerFatal.
int miniScanToken(YYSTYPE* value, MiniCompilation* compilation);

// Runs the parser over the compilation's scanner; 0 when the programme was accepted.
int miniParse(MiniCompilation& compilation);

// Token values, locale-free. Integers clamp to the 32-bit range as the C library's
// text-to-long conversion did where long has 32 bits.
double miniReadReal(std::string_view text);
std::int32_t miniReadInteger(std::string_view text);

} // namespace qdx::listcompiler
