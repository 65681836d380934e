#pragma once
// A file system that refuses what a local one allows, for a forked test child: a seccomp filter
// makes chosen system calls fail with a chosen error, as NFS refuses every rename flag or a FUSE
// file system hard links. The filter holds for the rest of the calling process's life, so only
// a child installs it.

#include <vector>

namespace qdx::test {

struct SystemCallRefusal {
    long number; // SYS_...
    int error;   // the errno the call fails with
    // Refused only when this argument is not zero (a flags argument); -1: always.
    int argument = -1;
};

// renameat2 with any flag fails with EINVAL, as on NFS.
std::vector<SystemCallRefusal> renameFlagsRefused();
// Every hard link fails with EPERM, as on a file system without them.
std::vector<SystemCallRefusal> hardLinksRefused();
// Every rename fails with the error, as on a failing disk.
std::vector<SystemCallRefusal> renamesRefused(int error);

// False when the kernel does not take the filter.
bool refuseSystemCalls(const std::vector<SystemCallRefusal>& refusals);

} // namespace qdx::test
