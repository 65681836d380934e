#pragma once
// A recorder in a process of its own (the db-recorder program), for tests of what other
// programs do with a file while it is recorded: the file made in recording mode under the
// recorder's lock, a template's tables copied in, rows appended one commit at a time. Started as
// a program, not forked, so it never inherits a lock another thread of the test held.

#include <QString>

#include <memory>

namespace qdx {
class ChildProcess;
}

namespace qdx::test {

struct RecordedFile {
    QString templateFile; // its tables are copied into the new file
    QString file;         // made by the recorder; must not exist
    QString table;        // the rows are appended to it; it must hold one row to follow
    QString counter;      // an integer field of that table, one higher in each new row
    int rows = 200;
    bool goOn = false; // keeps appending after the rows until stopped
};

// The recording of a file that exists: the file is moved to a scratch folder as the template
// and made again by the recorder, so whatever names it (an index row) names the recorded file.
RecordedFile rerecording(const QString& file, const QString& table, const QString& counter);

class RecorderProcess {
public:
    // Starts the recorder and waits (at most 60 s) until it has committed the rows; throws
    // std::runtime_error with what it said when it could not.
    explicit RecorderProcess(const RecordedFile& recording);
    // Kills a recorder still running.
    ~RecorderProcess();
    RecorderProcess(const RecorderProcess&) = delete;
    RecorderProcess& operator=(const RecorderProcess&) = delete;

    // Asks it to end as a recorder does (the file closed, its log folded back); true when it
    // ended within 10 s.
    bool stop();
    // Kills it at once: its log stays beside the file.
    void kill();

private:
    std::unique_ptr<ChildProcess> process_;
    int hold_ = -1; // closing it asks the recorder to stop
};

} // namespace qdx::test
