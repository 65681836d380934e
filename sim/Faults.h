#pragma once
// Faults a test switches on at run time to see how the other side copes with a broken line.

#include <list>
#include <string>

namespace qdx::sim {

enum class FaultKind {
    Silence,      // no reply at all (or none from one device)
    WrongAddress, // a reply part carries another address
    Flood,        // a stream of bytes without end instead of the reply
    AtInText,     // an "@" in the middle of a reply text
    CutShort      // the reply stops half way
};

enum class FaultLine { Bus, Pump, Circulator };

struct Fault {
    FaultKind kind;
    FaultLine line = FaultLine::Bus;
    int address = -1;  // bus device it hits; -1: the first part it can hit (or the whole reply)
    int remaining = 0; // replies it spoils; 0 until cleared
};

class Faults {
public:
    void add(const Fault& fault) { faults_.push_back(fault); }
    void clear() { faults_.clear(); }

    // The active fault of a kind on a line, or null.
    const Fault* find(FaultKind kind, FaultLine line) const;
    // Counts one spoiled reply; a fault whose count runs out is dropped.
    void used(const Fault* fault);

    std::string describe() const;

private:
    std::list<Fault> faults_; // a list: spoiling one reply drops faults while others are held
};

// Names used on the control channel ("silence", "wrong-address", "flood", "at-in-text",
// "cut-short"); false for an unknown name.
bool faultKindFromName(const std::string& name, FaultKind& kind);
const char* faultKindName(FaultKind kind);
const char* faultLineName(FaultLine line);

// Bytes of a flood: printable, never "@", longer than any reply buffer of the other side.
std::string floodBytes();

} // namespace qdx::sim
