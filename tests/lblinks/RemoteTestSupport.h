#pragma once
// What the remote-control tests share: trough 1 as a scripted stand-in that records what the
// server pressed and wrote, wire bytes from literals, and answers read back from the wire.

#include "lbcontrol/links/RemotePacket.h"
#include "lbcontrol/links/RemoteTrough.h"

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace qdx::lblinks::testing {

template <std::size_t N> QByteArray wire(const char (&literal)[N]) {
    return QByteArray(literal, N - 1);
}

inline QByteArray framed(const QByteArray& text, std::uint32_t counter = 0) {
    QByteArray stream;
    PackPacket(text, counter, stream);
    return stream;
}

// Trough 1 without a window: flags and states the test sets, every button enabled unless
// disabled, and a parameter row that refuses what LBTr0Par's ranges refuse.
class FakeTrough : public RemoteTrough {
public:
    bool Tr0Running() const override { return running; }
    bool Tr0Paused() const override { return paused; }
    int Tr0State() const override { return state; }
    int Tr0BarrierState() override { return barrierState; }
    bool isEnabled(Trough1Button button) const override { return !disabled.count(button); }
    void click(Trough1Button button) override {
        actions.push_back({"click", button});
        if (onClick)
            onClick(button);
    }
    void showPressed(Trough1Button button) override { actions.push_back({"show", button}); }
    bool setTr0Par(const QString& field, double value) override {
        const std::map<QString, double> maxima = {
            {"TargetFwd", 1e30}, {"RateFwd", 1000}, {"Gain", 100}};
        if (value > maxima.at(field))
            return false;
        par[field] = value;
        return true;
    }

    bool running = false;
    bool paused = false;
    int state = 0;
    int barrierState = 0;
    std::set<Trough1Button> disabled;
    std::vector<std::pair<QString, Trough1Button>> actions;
    std::map<QString, double> par;
    std::function<void(Trough1Button)> onClick;
};

// One answer as the client reads it.
struct Answer {
    QString kind; // "DataResponse", "ControlResponse", "FaultResponse"
    QString id;
    QString text;
    std::vector<std::pair<QString, QString>> items; // a data answer's elements and texts
    std::uint32_t counter = 0;
    QByteArray xml;
};

inline Answer readAnswer(const QByteArray& packet) {
    Answer answer;
    const Unpacked u = UnpackPacket(packet);
    if (u.kind != Unpacked::Kind::Packet)
        return answer;
    answer.counter = std::uint32_t(quint8(packet[4])) << 24 |
                     std::uint32_t(quint8(packet[5])) << 16 |
                     std::uint32_t(quint8(packet[6])) << 8 | std::uint32_t(quint8(packet[7]));
    answer.xml = u.payload;
    QDomDocument document;
    if (!document.setContent(u.payload))
        return answer;
    const QDomElement response = document.documentElement().firstChildElement();
    answer.kind = response.tagName();
    answer.id = response.attribute(QStringLiteral("id"));
    for (QDomElement item = response.firstChildElement(); !item.isNull();
         item = item.nextSiblingElement())
        answer.items.push_back({item.tagName(), item.text()});
    if (answer.items.empty())
        answer.text = response.text();
    return answer;
}

// Every whole packet of a byte stream, in order.
inline std::vector<Answer> readAnswers(QByteArray stream) {
    std::vector<Answer> answers;
    for (Unpacked u = UnpackPacket(stream); u.kind == Unpacked::Kind::Packet;
         u = UnpackPacket(stream)) {
        answers.push_back(readAnswer(stream.left(u.consumed)));
        stream.remove(0, u.consumed);
    }
    return answers;
}

} // namespace qdx::lblinks::testing
