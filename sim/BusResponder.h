#pragma once
// The chain's side of the bus protocol, without any port: bytes from the bus master go in,
// reply bytes come out.
//
// A frame starts with the preamble 0xFA 0x00 (the DTR pulse around the 0x00 cannot be seen on a
// pseudo-terminal, so the bytes alone mark it) and holds one part per device: address, command
// character, argument texts each ended by ",", then 0x18. Every device acts on its part as it
// passes. The frame ends when the part of the device marked LAST has arrived, or when every
// device of the chain has had its part; read boundaries mean nothing on a serial line. The reply
// is one part per device in chain order, then "@" from the LAST device. A part for an address
// where no device sits means the bus master is searching the chain: the end mark is dropped
// then, so the search's reply has no "@".

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qdx::sim {

class BusDevice;
class Instrument;

struct BusReply {
    std::string bytes;
    std::size_t frameBytes = 0; // bytes of the frame it answers, preamble included
};

class BusResponder {
public:
    // frameStarted runs at every preamble, before any part of the frame is acted on; the
    // program lets simulated time move there.
    BusResponder(Instrument& instrument, std::function<void()> frameStarted = {});

    // Takes bytes as they came off the line; returns the replies of the frames they completed.
    std::vector<BusReply> feed(std::string_view bytes);

private:
    enum class State { Idle, Address, Command, Arguments };
    struct Answer {
        BusDevice* device;
        int address;
        std::vector<std::string> fields;
        int statusByte;
    };

    void byte(unsigned char b, std::vector<BusReply>& out);
    void startFrame();
    void partArrived(std::vector<BusReply>& out);
    std::string assemble(bool endsWithAt);

    Instrument& instrument_;
    std::function<void()> frameStarted_;
    State state_ = State::Idle;
    bool pendingFA_ = false;
    std::size_t frameBytes_ = 0;
    int address_ = 0;
    char command_ = 0;
    std::string arguments_;
    std::vector<Answer> answers_;
};

} // namespace qdx::sim
