// The system layer on crafted files: what ReadMovieBytes hands the refill
// from system streams with every header form, from damaged ones, and from
// video streams, which pass unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "decoder/bit_reader.h"
#include "decoder/system_stream.h"
#include "pack_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Video payload of n bytes: a picture start code, then bytes that never
// make another start code.
Bytes VideoChunk(int k, size_t n) {
    Bytes b = {0x00, 0x00, 0x01, 0x00};
    for (size_t i = 4; i < n; ++i) b.push_back(uint8_t((i * 37 + size_t(k) * 11) % 251 + 1));
    b.resize(n);
    return b;
}

// Everything ReadMovieBytes gives for the file, read in pieces of cbPiece
// bytes as the refill asks for them.
Bytes ReadAll(const Bytes& file, size_t cbPiece) {
    FILE* pf = file.empty() ? std::fopen("/dev/null", "rb")
                            : fmemopen(const_cast<uint8_t*>(file.data()), file.size(), "rb");
    EXPECT_NE(pf, nullptr);
    pfileMovie = pf;
    ResetSystemStream();
    Bytes out, piece(cbPiece);
    for (;;) {
        const size_t cb = ReadMovieBytes(piece.data(), cbPiece);
        out.insert(out.end(), piece.begin(), piece.begin() + long(cb));
        if (cb < cbPiece) break;
    }
    // After the end nothing more comes.
    EXPECT_EQ(ReadMovieBytes(piece.data(), cbPiece), 0u);
    std::fclose(pf);
    pfileMovie = nullptr;
    return out;
}

const size_t kPieces[] = {4, 12, 79996};

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(SystemStream, EveryPacketHeaderFormHandsOnItsPayload) {
    namespace h = packet_header;
    struct Case {
        const char* name;
        std::function<void(PackWriter&)> pack;
        Bytes header;
    } cases[] = {
        {"MPEG-1, no time stamps", [](PackWriter& w) { w.Mpeg1Pack(); }, h::kNone},
        {"MPEG-1, stuffing, STD, PTS", [](PackWriter& w) { w.Mpeg1Pack(); }, h::kStuffingStdPts},
        {"MPEG-1, PTS and DTS", [](PackWriter& w) { w.Mpeg1Pack(); }, h::kPtsDts},
        {"program stream, PTS", [](PackWriter& w) { w.ProgramPack(); }, h::kProgramPts},
        {"program stream, pack stuffing", [](PackWriter& w) { w.ProgramPack(7); }, h::kProgramStuffed},
    };
    for (const Case& c : cases) {
        // Enough packs that the file is larger than what is read at once,
        // with sound, padding and a private stream between the video.
        PackWriter w;
        std::vector<Bytes> video;
        for (int k = 0; k < 120; ++k) {
            c.pack(w);
            if (k == 0) w.SystemHeader();
            video.push_back(VideoChunk(k, 1000 + 997 * (k % 3)));
            w.Packet(0xE0, c.header, video.back());
            w.Packet(0xC0, h::kNone, Bytes(300 + k, 0xA5));
            if (k % 5 == 0) w.Packet(0xBE, {}, Bytes(40, 0xFF));
            if (k % 7 == 0) w.Packet(0xBD, h::kProgramPts, Bytes(20, 0x00));
        }
        w.End();
        for (size_t cb : kPieces) EXPECT_EQ(ReadAll(w.bytes, cb), Join(video)) << c.name << ", pieces of " << cb;
    }
}

TEST(SystemStream, OnlyTheFirstVideoStreamIsHandedOn) {
    PackWriter w;
    w.Mpeg1Pack().Packet(0xC0, packet_header::kNone, Bytes(50, 1));
    w.Packet(0xE1, packet_header::kNone, VideoChunk(1, 100));
    w.Packet(0xE0, packet_header::kNone, VideoChunk(2, 100));
    w.Mpeg1Pack().Packet(0xE1, packet_header::kPtsDts, VideoChunk(3, 100));
    w.End();
    EXPECT_EQ(ReadAll(w.bytes, 79996), Join({VideoChunk(1, 100), VideoChunk(3, 100)}));
}

TEST(SystemStream, PacksWithoutVideoGiveNothing) {
    PackWriter w;
    for (int k = 0; k < 10; ++k) w.Mpeg1Pack().Packet(0xC0, packet_header::kNone, Bytes(500, 0x55));
    w.End();
    EXPECT_TRUE(ReadAll(w.bytes, 79996).empty());
    EXPECT_TRUE(ReadAll(PackWriter().Mpeg1Pack().bytes, 79996).empty());
}

TEST(SystemStream, VideoStreamsPassUnchanged) {
    const Bytes sequence = {0x00, 0x00, 0x01, 0xB3, 0x02, 0xC0, 0x90, 0x13, 0xFF, 0xFF, 0xE0, 0x18};
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"sequence header first", Join({sequence, VideoChunk(0, 300)})},
        {"leading zeros", Join({Bytes(9, 0), sequence})},
        {"a sequence header before a pack start code", Join({sequence, PackWriter().Mpeg1Pack().bytes})},
        {"a group start code, then a sequence header, then a pack start code",
         Join({{0x00, 0x00, 0x01, 0xB8}, sequence, PackWriter().Mpeg1Pack().bytes})},
        {"a single zero before a pack start code", Join({{0x00, 0x01, 0xBA}, sequence})},
        {"larger than one read", Join({sequence, Bytes(300000, 0x42), sequence})},
        {"empty", {}},
        {"zeros only", Bytes(5, 0)},
    };
    for (const auto& [name, file] : cases)
        for (size_t cb : kPieces) EXPECT_EQ(ReadAll(file, cb), file) << name << ", pieces of " << cb;
}

TEST(SystemStream, WhatComesBeforeTheFirstPackIsSkipped) {
    for (const Bytes& before : {Bytes(6, 0), Bytes{0x47, 0x00, 0x00, 0x01, 0x00, 0x12}}) {
        PackWriter w;
        w.Bytes(before).ProgramPack().Packet(0xE0, packet_header::kProgramPts, VideoChunk(0, 64));
        EXPECT_EQ(ReadAll(w.bytes, 79996), VideoChunk(0, 64));
    }
}

// A file of a video CD: a header, then sectors of 2352 bytes, each with a
// sync pattern and sector header (24 bytes) before a pack of 2324 bytes and
// an error code (4 bytes) after it. The packs come through; the rest is
// junk around them.
TEST(SystemStream, PacksWrappedInCdSectorsComeThrough) {
    Bytes file = {'R', 'I', 'F', 'F', 0x24, 0x7E, 0x00, 0x00, 'C', 'D', 'X', 'A', 'f', 'm', 't', ' '};
    file.resize(44, 0x11);
    std::vector<Bytes> video;
    for (int k = 0; k < 20; ++k) {
        Bytes sector = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                        0x00, 0x04, uint8_t(k), 0x02, 0x01, 0x01, 0x62, 0x0F, 0x01, 0x01, 0x62, 0x0F};
        PackWriter w;
        w.Mpeg1Pack();
        const bool fVideo = k % 4 != 3;
        if (fVideo) video.push_back(VideoChunk(k, 2324 - 12 - 6 - 1));
        w.Packet(fVideo ? 0xE0 : 0xC0, packet_header::kNone, fVideo ? video.back() : Bytes(2305, 0x33));
        EXPECT_EQ(w.bytes.size(), 2324u);
        sector.insert(sector.end(), w.bytes.begin(), w.bytes.end());
        sector.insert(sector.end(), {0x5A, 0x00, 0x00, 0x01});
        file.insert(file.end(), sector.begin(), sector.end());
    }
    for (size_t cb : kPieces) EXPECT_EQ(ReadAll(file, cb), Join(video)) << "pieces of " << cb;
}

// A file whose reads fail for a while: the system stream's bytes still come
// whole and in order, in whole words until the end, and nothing is lost.
// The reads fail cFailures times once iFailAt bytes were read; every read
// gives at most 333 bytes, so that a failure falls inside a packet.
struct FailingFile {
    const Bytes* pData;
    size_t iFailAt;
    int cFailures;
    size_t iPos = 0;

    static ssize_t Read(void* pv, char* pb, size_t cb) {
        FailingFile* p = static_cast<FailingFile*>(pv);
        if (p->iPos >= p->iFailAt && p->cFailures > 0) {
            --p->cFailures;
            return -1;
        }
        const size_t n = std::min({cb, size_t(333), p->pData->size() - p->iPos});
        std::memcpy(pb, p->pData->data() + p->iPos, n);
        p->iPos += n;
        return ssize_t(n);
    }
};

TEST(SystemStream, FailedReadsLoseNothingAndKeepWholeWords) {
    // Larger than the system layer's input, so that failures also hit the
    // reads that come while packets are being handed on.
    PackWriter w;
    std::vector<Bytes> video;
    for (int k = 0; k < 100; ++k) {
        video.push_back(VideoChunk(k, 2001 + 7 * k));
        w.Mpeg1Pack().Packet(0xE0, packet_header::kNone, video.back());
        w.Packet(0xC0, packet_header::kNone, Bytes(501, 0x44));
    }
    w.End();
    ASSERT_GT(w.bytes.size(), 2u * 131072);
    for (size_t iFailAt : {size_t(0), size_t(5), size_t(140000), size_t(200000), size_t(262000)}) {
        SCOPED_TRACE(iFailAt);
        FailingFile file{&w.bytes, iFailAt, 3};
        FILE* pf = fopencookie(&file, "rb", {FailingFile::Read, nullptr, nullptr, nullptr});
        ASSERT_NE(pf, nullptr);
        pfileMovie = pf;
        ResetSystemStream();
        Bytes out, piece(4000);
        int cFailedReads = 0;
        for (int i = 0; i < 1000; ++i) {
            const size_t cb = ReadMovieBytes(piece.data(), piece.size());
            out.insert(out.end(), piece.begin(), piece.begin() + long(cb));
            if (std::ferror(pf)) {
                // As the refill does: the next read tries again.
                ++cFailedReads;
                std::clearerr(pf);
                EXPECT_EQ(cb % 4, 0u);
                continue;
            }
            if (cb < piece.size()) break;
        }
        std::fclose(pf);
        pfileMovie = nullptr;
        EXPECT_GT(cFailedReads, 0);
        EXPECT_EQ(out, Join(video));
    }
}

// A movie as a list of units (pack headers, packets); video chunk k is the
// payload of the video packet that carries it. The damage cases below spoil
// units and say which video comes through.
struct Unit {
    Bytes bytes;
};

std::vector<Unit> DamageMovie() {
    namespace h = packet_header;
    auto unit = [](std::function<void(PackWriter&)> f) {
        PackWriter w;
        f(w);
        return Unit{w.bytes};
    };
    return {
        unit([](PackWriter& w) { w.Mpeg1Pack().SystemHeader(); }),
        unit([](PackWriter& w) { w.Packet(0xE0, h::kNone, VideoChunk(0, 700)); }),
        unit([](PackWriter& w) { w.Packet(0xC0, h::kNone, Bytes(200, 0x00)); }),
        unit([](PackWriter& w) { w.Packet(0xE0, h::kStuffingStdPts, VideoChunk(1, 900)); }),
        unit([](PackWriter& w) { w.Mpeg1Pack(); }),
        unit([](PackWriter& w) { w.Packet(0xBE, {}, Bytes(30, 0xFF)); }),
        unit([](PackWriter& w) { w.Packet(0xE0, h::kPtsDts, VideoChunk(2, 800)); }),
        unit([](PackWriter& w) { w.Packet(0xE0, h::kNone, VideoChunk(3, 600)); }),
        unit([](PackWriter& w) { w.End(); }),
    };
}

void SetLength(Bytes& packet, int cb) {
    packet[4] = uint8_t(cb >> 8);
    packet[5] = uint8_t(cb);
}
int Length(const Bytes& packet) { return packet[4] << 8 | packet[5]; }

TEST(SystemStream, DamageLosesAtMostTheDamagedPacket) {
    const size_t acbChunk[] = {700, 900, 800, 600};
    const size_t ALL = 100000;
    struct Case {
        const char* name;
        std::function<void(std::vector<Unit>&)> damage;
        std::vector<std::pair<int, size_t>> kept;  // (video chunk, bytes of it)
    } cases[] = {
        {"video length too long", [](auto& u) { SetLength(u[3].bytes, Length(u[3].bytes) + 3); },
         {{0, ALL}, {2, ALL}, {3, ALL}}},
        {"video length past the end of the file", [](auto& u) { SetLength(u[3].bytes, 0xFFFF); },
         {{0, ALL}, {2, ALL}, {3, ALL}}},
        // Too short a length leaves bytes that look like junk after the
        // packet: what the length claims is handed on.
        {"video length too short", [](auto& u) { SetLength(u[3].bytes, Length(u[3].bytes) - 3); },
         {{0, ALL}, {1, 897}, {2, ALL}, {3, ALL}}},
        {"sound length too long", [](auto& u) { SetLength(u[2].bytes, Length(u[2].bytes) + 5); },
         {{0, ALL}, {1, ALL}, {2, ALL}, {3, ALL}}},
        {"packet start code spoilt", [](auto& u) { u[3].bytes[2] = 0x02; }, {{0, ALL}, {2, ALL}, {3, ALL}}},
        {"video packet header spoilt", [](auto& u) { u[3].bytes[11] = 0x55; }, {{0, ALL}, {2, ALL}, {3, ALL}}},
        {"pack header of neither layout", [](auto& u) { u[4].bytes[4] = 0x00; },
         {{0, ALL}, {1, ALL}, {2, ALL}, {3, ALL}}},
        {"junk between packs",
         [](auto& u) { u.insert(u.begin() + 4, Unit{{0x12, 0x00, 0x00, 0x01, 0x00, 0x47, 0x00}}); },
         {{0, ALL}, {1, ALL}, {2, ALL}, {3, ALL}}},
        {"junk at the end", [](auto& u) { u.push_back(Unit{{0x00, 0x00, 0x01}}); },
         {{0, ALL}, {1, ALL}, {2, ALL}, {3, ALL}}},
        {"file cut in a pack header",
         [](auto& u) {
             u.resize(5);
             u[4].bytes.resize(7);
         },
         {{0, ALL}, {1, ALL}}},
        {"file cut in a packet's length",
         [](auto& u) {
             u.resize(8);
             u[7].bytes.resize(5);
         },
         {{0, ALL}, {1, ALL}, {2, ALL}}},
        {"file cut in a video packet",
         [](auto& u) {
             u.resize(8);
             u[7].bytes.resize(7 + 250);
         },
         {{0, ALL}, {1, ALL}, {2, ALL}, {3, 250}}},
    };
    for (const Case& c : cases) {
        std::vector<Unit> units = DamageMovie();
        c.damage(units);
        Bytes file;
        for (const Unit& u : units) file.insert(file.end(), u.bytes.begin(), u.bytes.end());
        Bytes expected;
        for (auto [k, cb] : c.kept) {
            const Bytes chunk = VideoChunk(k, acbChunk[k]);
            expected.insert(expected.end(), chunk.begin(), chunk.begin() + long(std::min(cb, chunk.size())));
        }
        for (size_t cb : kPieces) EXPECT_EQ(ReadAll(file, cb), expected) << c.name << ", pieces of " << cb;
    }
}

}  // namespace
