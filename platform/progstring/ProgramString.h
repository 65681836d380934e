#pragma once
// A program names itself to the device server's launcher with numbered strings carried in its
// own file: records in the ELF section ".qdx_strings", which the launcher reads as data
// (ProgramStringReader.h) and never runs. String 1094 registers a measurement program, 1095
// an extra program; either is "QdxOrvelApp:" followed by the title.
//
// A record is {uint32 id, uint32 length, `length` bytes of UTF-8 text without a NUL}, the text
// padded with zero bytes to a multiple of 4 (at least 4); the numbers are in the file's byte
// order. Records follow one another on 4-byte boundaries; a zero word where a record would
// begin is padding the linker put between two object files' records.
//
// In a program's main.cpp, at namespace scope:
//     QDX_PROGRAM_STRING(1094, "QdxOrvelApp:LB control software");

#include <cstddef>
#include <cstdint>

namespace qdx::progstring {

inline constexpr std::uint32_t kMeasurementProgram = 1094;
inline constexpr std::uint32_t kExtraProgram = 1095;
inline constexpr char kSectionName[] = ".qdx_strings";
inline constexpr std::size_t kRecordHeaderSize = 8;
inline constexpr std::size_t kRecordAlignment = 4;
inline constexpr std::size_t kMaxTextLength = 4096;

// Bytes a text of `length` bytes takes in its record.
constexpr std::size_t paddedLength(std::size_t length) {
    return length == 0 ? kRecordAlignment
                       : (length + kRecordAlignment - 1) / kRecordAlignment * kRecordAlignment;
}

template <std::size_t Padded> struct StringRecord {
    std::uint32_t id;
    std::uint32_t length;
    char text[Padded];
};

static_assert(offsetof(StringRecord<4>, id) == 0);
static_assert(offsetof(StringRecord<4>, length) == 4);
static_assert(offsetof(StringRecord<4>, text) == kRecordHeaderSize);
static_assert(alignof(StringRecord<4>) == kRecordAlignment);

template <std::uint32_t Id, std::size_t N>
consteval StringRecord<paddedLength(N - 1)> makeStringRecord(const char (&text)[N]) {
    static_assert(Id != 0, "a zero id reads as padding");
    static_assert(N - 1 <= kMaxTextLength, "a program string holds at most 4096 bytes");
    using Record = StringRecord<paddedLength(N - 1)>;
    static_assert(sizeof(Record) == kRecordHeaderSize + paddedLength(N - 1), "no hidden padding");
    Record record{Id, static_cast<std::uint32_t>(N - 1), {}};
    for (std::size_t i = 0; i + 1 < N; ++i)
        record.text[i] = text[i];
    return record;
}

} // namespace qdx::progstring

// `used` keeps the compiler from dropping the unreferenced record, `retain` the linker's
// section garbage collection; `aligned` pins the record to 4 bytes (no wider alignment).
#define QDX_PROGRAM_STRING(id, text)                                                               \
    [[gnu::used, gnu::retain, gnu::section(".qdx_strings"),                                        \
      gnu::aligned(4)]] constexpr auto qdxProgramString##id =                                      \
        ::qdx::progstring::makeStringRecord<id>(text)
