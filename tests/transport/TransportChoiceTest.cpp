/*
 * Checks how a port name and an optional chosen USB adapter pick a transport, and what TSmartIo,
 * the adapter enumerator and FtdiDevice do when no adapter is plugged in. chooseTransport is
 * tested as a plain function of its two inputs. The TSmartIo tests point COM ports at a PtyPair
 * slave through the port map. After UsbChoice::choose, a TSmartIo made later follows the chosen
 * adapter even for a COM name.
 */
#include "devserver/transport/TSmartIo.h"
#include "devserver/transport/TUsbSerEnumerator.h"
#include "platform/ftdi/FtdiDevice.h"
#include "platform/serial/PortMap.h"

#include "tests/transport/PtyPair.h"

#include <gtest/gtest.h>

using Kind = qdx::transport::TransportChoice::Kind;
using qdx::test::bytes;
using qdx::test::PtyPair;

namespace {
// kNoPort is what Error reports when no line could be opened; kClosedPort is what Transact returns
// on such an object.
constexpr int kNoPort = 0x20000017;
constexpr int kClosedPort = 0x20000003;
// A chosen adapter's description and serial number; the serial number is what FtdiBySerialNumber
// carries.
const qdx::transport::UsbDeviceChoice kChosen{"QDX Interface", "QX000123"};
} // namespace

TEST(TransportChoice, AChosenAdapterWinsOverEveryNameAndComNamesAreSerialPorts) {
    struct Case {
        const char* portName;
        bool adapterChosen;
        qdx::transport::TransportChoice expected;
    };
    // COM names in any case are serial ports, and USB names go to the first adapter found by
    // description; once an adapter is chosen, both kinds go to that adapter by its serial number.
    const Case cases[] = {
        {"COM1", false, {Kind::SerialPort, {}}},
        {"com3", false, {Kind::SerialPort, {}}},
        {"USB1", false, {Kind::FirstFtdiByDescription, {}}},
        {"USB4", false, {Kind::FirstFtdiByDescription, {}}},
        {"COM2", true, {Kind::FtdiBySerialNumber, "QX000123"}},
        {"USB2", true, {Kind::FtdiBySerialNumber, "QX000123"}},
    };
    for (const Case& c : cases) {
        // std::optional(kChosen) deduces optional<UsbDeviceChoice>, and nullopt converts to that
        // type, so both branches agree.
        const auto chosen = c.adapterChosen ? std::optional(kChosen) : std::nullopt;
        EXPECT_EQ(qdx::transport::chooseTransport(c.portName, chosen), c.expected) << c.portName;
    }
}

TEST(TransportChoice, AComNameOpensItsSerialPort) {
    PtyPair pty;
    ASSERT_TRUE(qdx::setSerialPortPath(1, pty.slavePath().c_str()));
    qdx::transport::TSmartIo io("COM1");
    EXPECT_TRUE(io.IsOpen());
    EXPECT_EQ(io.Error(), 0);
    // A serial port carries no adapter description.
    EXPECT_TRUE(io.description().empty());
}

TEST(TransportChoice, AUsbNameWithoutAnyAdapterHasNoPort) {
    qdx::transport::TSmartIo io("USB1");
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(io.Error(), kNoPort);
    std::vector<std::uint8_t> reply(qdx::transport::kReplyBufferSize);
    int length = -1;
    // The literal is split so that the 7 is not read as part of the hex escape before it.
    EXPECT_EQ(io.Transact(bytes("\x90"
                                "7\x18"),
                          reply, length),
              kClosedPort);
    // length starts at -1, so the check shows Transact sets it to zero on a closed port.
    EXPECT_EQ(length, 0);
}

TEST(TransportChoice, OnceAnAdapterIsChosenASerialPortOpenedLaterGoesToIt) {
    PtyPair pty;
    ASSERT_TRUE(qdx::setSerialPortPath(2, pty.slavePath().c_str()));
    qdx::transport::UsbChoice::choose(kChosen);
    qdx::transport::TSmartIo io("COM2");
    // The adapter is not plugged in here, so the port has no line although COM2 exists.
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(io.Error(), kNoPort);
    // The description is the chosen adapter's even though it did not open.
    EXPECT_EQ(io.description(), "QDX Interface");
}

TEST(UsbAdapters, ListingWithoutAnyAdapterIsEmptyAndOpeningFindsNone) {
    // A stale entry shows that listFtdiDevices replaces the list rather than appending to it.
    std::vector<qdx::FtdiDeviceInfo> devices{{"stale", "x", 1, 2}};
    EXPECT_EQ(qdx::listFtdiDevices(devices), 0);
    EXPECT_TRUE(devices.empty());

    const qdx::transport::TUsbSerEnumerator adapters;
    EXPECT_EQ(adapters.count(), 0);
    EXPECT_EQ(adapters.error(), 0);

    qdx::FtdiDevice device;
    // With no adapter present, both kinds of open return 2, and the device stays closed with some
    // error text.
    EXPECT_EQ(device.openByDescription("QDX Interface"), 2);
    EXPECT_EQ(device.openBySerialNumber("QX000123"), 2);
    EXPECT_FALSE(device.isOpen());
    EXPECT_FALSE(device.errorText().empty());
    std::uint8_t byte = 0;
    // Reading, writing and setting DTR on a device that is not open each give 6.
    EXPECT_EQ(device.read(&byte, 1, 20, 50).error, 6);
    EXPECT_EQ(device.write(&byte, 1), 6);
    EXPECT_EQ(device.setDtr(true), 6);
}

TEST(UsbAdapters, TheInstrumentsProductIdsAreListedBesideTheStandardOnes) {
    const auto ids = qdx::ftdiDeviceIds();
    // Each product from EF90 through EF97 must appear exactly once, and so must 6001.
    for (std::uint16_t product = 0xEF90; product <= 0xEF97; ++product)
        EXPECT_EQ(std::count(ids.begin(), ids.end(),
                             std::pair<std::uint16_t, std::uint16_t>(0x0403, product)),
                  1)
            << std::hex << product;
    EXPECT_EQ(
        std::count(ids.begin(), ids.end(), std::pair<std::uint16_t, std::uint16_t>(0x0403, 0x6001)),
        1);
}

TEST(UsbAdapters, TheChooserKeepsTheInstrumentsAdaptersByNameOrIdentification) {
    struct Case {
        const char* description;
        std::uint32_t identification;
        bool kept;
    };
    // With an empty description, only the identification decides: 0x0403EF97 is kept, while
    // 0x0403EF98 and 0x0404EF90 are not. Case matters in the description: "QDX Trough" is kept,
    // but "qdx trough" and a bare "QDX" with the same identification are not.
    const Case cases[] = {
        {"QDX Trough", 0x04036001, true},
        {"QDX", 0x04036001, false},
        {"Quillane Box", 0, true},
        {"My Orvel link", 0, true},
        {"Grenik", 0, true},
        {"xLodrin", 0, true},
        {"Smelvar 2", 0, true},
        {"qdx trough", 0x04036001, false},
        {"FT232R USB UART", 0x04036001, false},
        {"FT232R USB UART", 0x0403EF90, true},
        {"", 0x0403EF97, true},
        {"", 0x0403EF98, false},
        {"", 0x0404EF90, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qdx::transport::usbDeviceAccepted(c.description, c.identification), c.kept)
            << c.description << " " << std::hex << c.identification;
}
