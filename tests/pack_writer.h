// A byte writer for crafting system streams in tests: pack headers of both
// layouts, system headers, packets with the header forms of MPEG-1 and
// program stream packets, and the end code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

struct PackWriter {
    std::vector<uint8_t> bytes;

    PackWriter& Bytes(const std::vector<uint8_t>& v) {
        bytes.insert(bytes.end(), v.begin(), v.end());
        return *this;
    }
    PackWriter& Code(uint8_t id) { return Bytes({0x00, 0x00, 0x01, id}); }

    // MPEG-1 pack header: '0010', system clock reference, mux rate.
    PackWriter& Mpeg1Pack() { return Code(0xBA).Bytes({0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x91}); }
    // Program stream pack header: '01', clock reference, mux rate, then
    // cStuffing bytes FF.
    PackWriter& ProgramPack(int cStuffing = 0) {
        Code(0xBA).Bytes({0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, uint8_t(0xF8 | cStuffing)});
        for (int i = 0; i < cStuffing; ++i) bytes.push_back(0xFF);
        return *this;
    }
    // System header with one video and one audio stream entry.
    PackWriter& SystemHeader() {
        return Code(0xBB).Bytes({0x00, 0x0C, 0x80, 0x1B, 0x91, 0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0x2E, 0xC0, 0xC0, 0x20});
    }
    // A packet: start code, length, then header and payload as given.
    PackWriter& Packet(uint8_t id, const std::vector<uint8_t>& header, const std::vector<uint8_t>& payload) {
        const size_t cb = header.size() + payload.size();
        Code(id).Bytes({uint8_t(cb >> 8), uint8_t(cb)});
        return Bytes(header).Bytes(payload);
    }
    PackWriter& End() { return Code(0xB9); }
};

// Header forms of a video packet.
namespace packet_header {
// MPEG-1: no time stamps.
inline const std::vector<uint8_t> kNone = {0x0F};
// MPEG-1: stuffing, STD buffer size, presentation time stamp.
inline const std::vector<uint8_t> kStuffingStdPts = {0xFF, 0xFF, 0xFF, 0x60, 0x2E, 0x21, 0x00, 0x01, 0x00, 0x01};
// MPEG-1: presentation and decoding time stamps.
inline const std::vector<uint8_t> kPtsDts = {0x31, 0x00, 0x01, 0x00, 0x01, 0x11, 0x00, 0x01, 0x00, 0x01};
// Program stream: flags, a presentation time stamp.
inline const std::vector<uint8_t> kProgramPts = {0x81, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01};
// Program stream: no optional fields, two stuffing bytes.
inline const std::vector<uint8_t> kProgramStuffed = {0x81, 0x00, 0x02, 0xFF, 0xFF};
}  // namespace packet_header
