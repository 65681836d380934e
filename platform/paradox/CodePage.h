#pragma once
// Text of a table in the code page its header names (iconv), to and from UTF-16. A byte the
// code page leaves undefined is read as the Latin-1 character of that value, as Windows reads
// it; text that the code page cannot hold is refused on writing, never cut or replaced.
// One object serves one thread.

#include <QByteArray>
#include <QString>

#include <iconv.h>

#include <optional>
#include <string_view>
#include <vector>

namespace qdx::paradox {

class CodePage {
public:
    // Throws ParadoxError when iconv knows no such code page.
    explicit CodePage(int number);
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    int number() const { return number_; }

    QString decode(std::string_view bytes) const;
    std::optional<QByteArray> encode(const QString& text) const;

private:
    int number_;
    iconv_t toUtf8_;
    iconv_t fromUtf8_;
    mutable std::vector<char> buffer_;
};

} // namespace qdx::paradox
