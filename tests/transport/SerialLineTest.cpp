/*
 * Tests SerialLine, the raw termios conversion and the COM port map, using a pseudo-terminal from
 * PtyPair as the port. Failures come back as numeric codes, named at the top where the tests need
 * them. Through the pty's own slave end, a test reads back the settings a SerialLine applied to
 * the shared terminal. The master plays the far end for reads, writes, purge, drain and hang-up.
 * The PortMap tests change the path table through setSerialPortPath, which other tests also call.
 */
#include "platform/serial/SerialLine.h"
#include "platform/serial/PortMap.h"
#include "platform/serial/Termios.h"

#include "tests/support/TestEnvironment.h"
#include "tests/transport/PtyPair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <termios.h>

using qdx::test::bytes;
using qdx::test::PtyPair;
using namespace std::chrono_literals;

namespace {

constexpr int kFileNotFound = 2;
constexpr int kAccessDenied = 5;
constexpr int kGenFailure = 31; // what the errno map makes of ENOTTY
constexpr int kInvalidParameter = 87;

// A line control that fails as a real port without modem lines would.
class BrokenModemLines : public qdx::LineControl {
public:
    // DTR fails with EIO and RTS succeeds, so the test sees how an errno from a line control is
    // turned into a code.
    int setDtr(int, bool) override { return EIO; }
    int setRts(int, bool) override { return 0; }
};

} // namespace

TEST(SerialLine, ASecondOpenOfTheSamePortIsRefusedAsInUseEvenForRoot) {
    PtyPair pty;
    qdx::SerialLine first;
    ASSERT_EQ(first.open(pty.slavePath()), 0);
    qdx::SerialLine second;
    EXPECT_EQ(second.open(pty.slavePath()), kAccessDenied);
    first.close();
    // The object that was refused opens once first has closed, so the refusal depends on the port
    // being held, not on the object.
    EXPECT_EQ(second.open(pty.slavePath()), 0);
}

TEST(SerialLine, OpeningFailsWithTheWindowsCodeOfTheCause) {
    const auto plainFile = qdx::test::scratchDir() / "not-a-port";
    // A regular file exists, so the open finds it and fails because it is not a terminal, which
    // gives kGenFailure.
    std::ofstream(plainFile) << "x";
    qdx::SerialLine line;
    EXPECT_EQ(line.open((qdx::test::scratchDir() / "missing").string()), kFileNotFound);
    EXPECT_EQ(line.open(plainFile.string()), kGenFailure);
    // A failed open leaves the line closed.
    EXPECT_FALSE(line.isOpen());
}

TEST(SerialLine, APseudoTerminalHasNoModemLinesWhileARealPortReportsTheirFailures) {
    PtyPair pty;
    qdx::SerialLine line;
    ASSERT_EQ(line.open(pty.slavePath()), 0);
    EXPECT_TRUE(line.isPseudoTerminal());
    // With the default control, the modem-line calls on a pseudo-terminal report success.
    EXPECT_EQ(line.setDtr(true), 0);
    EXPECT_EQ(line.setRts(false), 0);
    line.close();

    // The same calls through the control of a port with modem lines: the kernel's ENOTTY.
    ASSERT_EQ(line.open(pty.slavePath(), qdx::modemLineControl()), 0);
    EXPECT_EQ(line.setDtr(true), kGenFailure);
    line.close();
    ASSERT_EQ(line.open(pty.slavePath(), std::make_unique<BrokenModemLines>()), 0);
    // The EIO from BrokenModemLines comes back as 1117.
    EXPECT_EQ(line.setDtr(false), 1117);
}

TEST(SerialLine, TheBusAndTheCirculatorFramingBecomeRawTerminalSettings) {
    struct Case {
        qdx::LineSettings settings;
        speed_t speed;
        tcflag_t framing; // CSIZE, PARENB, PARODD, CSTOPB
    };
    // 7E1 sets CS7 and PARENB without PARODD; 19200 with 7 bits, odd parity and 2 stop bits sets
    // all four framing flags.
    const Case cases[] = {
        {qdx::kLine9600_8N1, B9600, CS8},
        {qdx::kLine4800_7E1, B4800, CS7 | PARENB},
        {{19200, 7, qdx::Parity::Odd, 2}, B19200, CS7 | PARENB | PARODD | CSTOPB},
    };
    // Start from a cooked terminal with flow control on.
    termios cooked{};
    // The flags the conversion must clear are set first, so each check below shows them removed
    // rather than never set.
    cooked.c_iflag = ICRNL | IXON | IXOFF | INPCK;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_lflag = ICANON | ECHO | ISIG;
    cooked.c_cflag = CS8 | CRTSCTS | HUPCL;
    for (const Case& c : cases) {
        termios tio{};
        ASSERT_EQ(qdx::serial_detail::rawTermios(cooked, c.settings, tio), 0);
        EXPECT_EQ(::cfgetospeed(&tio), c.speed);
        EXPECT_EQ(::cfgetispeed(&tio), c.speed);
        EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), c.framing);
        // CLOCAL and CREAD must be on and CRTSCTS off, even though cooked had hardware flow
        // control.
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD | CRTSCTS), tcflag_t(CLOCAL | CREAD));
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | INPCK | ICRNL), 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        // With VMIN and VTIME at zero, a read returns at once with whatever is there, so the
        // caller's own timing decides how long to wait.
        EXPECT_EQ(tio.c_cc[VMIN], 0);
        EXPECT_EQ(tio.c_cc[VTIME], 0);
    }
    termios tio{};
    // Nine data bits, a speed of 12345 and three stop bits are each refused with EINVAL.
    EXPECT_EQ(qdx::serial_detail::rawTermios(cooked, {9600, 9, qdx::Parity::None, 1}, tio), EINVAL);
    EXPECT_EQ(qdx::serial_detail::rawTermios(cooked, {12345, 8, qdx::Parity::None, 1}, tio),
              EINVAL);
    EXPECT_EQ(qdx::serial_detail::rawTermios(cooked, {9600, 8, qdx::Parity::None, 3}, tio), EINVAL);
}

TEST(SerialLine, ConfiguringAPortSetsItsSpeedAndRefusesWhatItCannotMake) {
    PtyPair pty;
    qdx::SerialLine line;
    ASSERT_EQ(line.open(pty.slavePath()), 0);
    // A pseudo-terminal keeps 8 bits without parity whatever it is told; its speed it keeps.
    ASSERT_EQ(line.configure(qdx::kLine4800_7E1), 0);
    termios tio{};
    // The test's own slave end reads back what SerialLine set on the shared terminal.
    ASSERT_EQ(pty.slave.settings(tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B4800));
    EXPECT_EQ(tio.c_lflag & ICANON, 0u);
    // configure reports the speed that rawTermios refuses with EINVAL as kInvalidParameter.
    EXPECT_EQ(line.configure({12345, 8, qdx::Parity::None, 1}), kInvalidParameter);
}

TEST(SerialLine, APseudoTerminalOpenedAgainTakesTheFramingOfAnyLine) {
    PtyPair pty;
    // Three rounds of open, configure and close on one pty: each new line still configures, and
    // the terminal stays CS8 without parity.
    for (int open = 0; open < 3; ++open) {
        qdx::SerialLine line;
        ASSERT_EQ(line.open(pty.slavePath()), 0) << open;
        EXPECT_EQ(line.configure(qdx::kLine4800_7E1), 0) << open;
        termios tio{};
        ASSERT_EQ(pty.slave.settings(tio), 0);
        EXPECT_EQ(::cfgetospeed(&tio), speed_t(B4800));
        EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB), tcflag_t(CS8));
    }
}

TEST(SerialLine, AReadEndsAtTheGapBetweenBytesAndWaitsNoLongerThanItsTotal) {
    PtyPair pty;
    qdx::SerialLine line;
    ASSERT_EQ(line.open(pty.slavePath()), 0);
    ASSERT_EQ(line.configure(qdx::kLine9600_8N1), 0);
    std::uint8_t buffer[16] = {};

    // With nothing written, the read waits out its 50 ms total and returns zero bytes without an
    // error.
    const qdx::LineRead silent = line.read(buffer, sizeof buffer, 20, 50);
    EXPECT_EQ(silent.count, 0);
    EXPECT_EQ(silent.error, 0);

    pty.write("ab");
    // Waiting on the test's slave end makes sure "ab" is in the terminal before the timed read
    // starts.
    ASSERT_TRUE(pty.slave.waitReadable(2000));
    // Nothing follows "ab": the read ends at the 20 ms gap after it, long before its total. The
    // bound of fifty gaps leaves room for a busy machine; a read that waits a hundred fails.
    const auto start = std::chrono::steady_clock::now();
    const qdx::LineRead first = line.read(buffer, sizeof buffer, 20, 20000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the read waited past its gap";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), std::size_t(first.count)), "ab");
    pty.write("cd");
    // There is no wait here: the read's 2000 ms total covers the arrival of "cd".
    const qdx::LineRead second = line.read(buffer, sizeof buffer, 20, 2000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), std::size_t(second.count)), "cd");
}

TEST(SerialLine, PurgeDropsWhatWaitsAndDrainReturnsOnceWritten) {
    PtyPair pty;
    qdx::SerialLine line;
    ASSERT_EQ(line.open(pty.slavePath()), 0);
    ASSERT_EQ(line.configure(qdx::kLine9600_8N1), 0);
    pty.write("stale");
    ASSERT_TRUE(pty.slave.waitReadable(2000));
    // purge drops the "stale" bytes already waiting, so the next read sees silence.
    ASSERT_EQ(line.purge(), 0);
    std::uint8_t byte = 0;
    EXPECT_EQ(line.read(&byte, 1, 20, 50).count, 0);

    ASSERT_EQ(line.write("\x90\x37\x18", 3), 0);
    // drain returns once the bytes are written, and the master then reads all three.
    EXPECT_EQ(line.drain(), 0);
    EXPECT_EQ(pty.read(3, 2s), bytes("\x90\x37\x18"));
}

TEST(SerialLine, AHungUpLineFailsWritesAndReadsAsSilence) {
    PtyPair pty;
    qdx::SerialLine line;
    ASSERT_EQ(line.open(pty.slavePath()), 0);
    // Destroys the master while the line's descriptor stays open.
    pty.hangUp();
    EXPECT_NE(line.write("x", 1), 0);
    std::uint8_t byte = 0;
    const qdx::LineRead read = line.read(&byte, 1, 20, 50);
    EXPECT_EQ(read.count, 0);
    // The read returns no bytes but carries an error, unlike the silent read in the gap test.
    EXPECT_NE(read.error, 0);
}

TEST(PortMap, PortsDefaultToTheirTtySAndFollowTheRegistry) {
    // Port n defaults to /dev/ttyS with n minus 1: port 1 gives ttyS0 and port 4 gives ttyS3.
    EXPECT_EQ(qdx::serialPortPath(1), "/dev/ttyS0");
    EXPECT_EQ(qdx::serialPortPath(4), "/dev/ttyS3");
    ASSERT_TRUE(qdx::setSerialPortPath(2, "/dev/pts/7"));
    EXPECT_EQ(qdx::serialPortPath(2), "/dev/pts/7");
    // Setting port 2 leaves port 3 at its default.
    EXPECT_EQ(qdx::serialPortPath(3), "/dev/ttyS2");
}

TEST(PortMap, OnlyComNamesWithAPositiveNumberArePorts) {
    // The letters of COM may be in any case; zero, a missing number, trailing characters, another
    // prefix and a sign all give no port.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"COM1", 1},
        {"com12", 12},
        {"Com4", 4},
        {"COM0", std::nullopt},
        {"COM", std::nullopt},
        {"COM1a", std::nullopt},
        {"USB1", std::nullopt},
        {"COM-1", std::nullopt},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(qdx::comPortNumber(name), number) << name;
}
