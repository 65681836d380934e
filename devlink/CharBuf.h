#pragma once
// An owned name made from a base name and a format such as "%s.SHM".

#include <memory>
#include <string>

namespace qdx::devlink {

class CharBuf {
public:
    CharBuf(const char* format, const std::string& base);

    const char* Get() const { return text_.get(); }

private:
    std::unique_ptr<char[]> text_;
};

} // namespace qdx::devlink
