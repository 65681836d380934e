#pragma once
// The behaviour every tiny program shares (TinyPrograms.h).

namespace qdx::test {

int runTinyProgram(int argc, char** argv);

} // namespace qdx::test
