#pragma once
// Shows the wait cursor for the lifetime of a scope and restores the cursor that was in force.

namespace qdx::analysiscommon {

class THourGlass {
public:
    THourGlass();
    ~THourGlass();
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;
};

} // namespace qdx::analysiscommon
