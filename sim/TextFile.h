#pragma once
// Files the simulator writes for others to read: written beside the old one and renamed over
// it, so a reader sees the whole old text or the whole new one, never a part.

#include <filesystem>
#include <string>

namespace qdx::sim {

// False with the reason in error when the file cannot be written or replaced.
bool replaceTextFile(const std::filesystem::path& path, const std::string& text,
                     std::string& error);

} // namespace qdx::sim
