#pragma once
// An MQTT broker for one test: mosquitto listening on a loopback port, anonymous, without
// persistence, configured in a scratch folder. The constructor returns once it accepts
// connections; the destructor stops it.

#include <memory>

namespace qdx {
class ChildProcess;
}

namespace qdx::test {

class MosquittoBroker {
public:
    // A loopback port that nothing listens on now, for a broker started later.
    static int freePort();

    // Starts on port (0: a free one); throws std::runtime_error when it does not accept
    // connections within 10 s.
    explicit MosquittoBroker(int port = 0);
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    int port() const { return port_; }
    bool running() const;
    // Stops it (SIGTERM, then SIGKILL) and reaps it; start() brings it back on the same port.
    void stop();
    void start();

private:
    bool tryStart();

    int port_;
    bool chosePort_;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace qdx::test
