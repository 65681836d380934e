#pragma once
// Lets one copy per program file run: the first copy holds an flock named after its program
// file ("<file name>.$$SingleInstanceMutex" in the runtime folder) for its whole run; a second
// copy finds it held. The kernel drops the lock however the holder ends, so a killed first copy
// never blocks the next start; a renamed program file is another program.

#include "platform/ipc/FileLock.h"

#include <QString>

namespace qdx::analysiscommon {

class TOnlyOne {
public:
    // The running program's file name (the application object must exist).
    TOnlyOne();
    // A program file name given, for a program that is not the running one.
    explicit TOnlyOne(const QString& programFileName);
    virtual ~TOnlyOne();
    TOnlyOne(const TOnlyOne&) = delete;
    TOnlyOne& operator=(const TOnlyOne&) = delete;

    // The lock's name for a program file name.
    static QString lockName(const QString& programFileName);

    bool IsNotFirst() const { return !lock_.isLocked(); }
    // When not first, asks the application to quit as soon as its loop runs; true then. A
    // loop not yet running cannot be quit, so main returns on true.
    virtual bool TerminateIfNotFirst();

private:
    ipc::FileLock lock_;
};

} // namespace qdx::analysiscommon
