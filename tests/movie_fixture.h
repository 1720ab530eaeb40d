// A movie in memory for decoder tests: the bytes are served through a FILE*
// as the movie file, a message receiver stands in for the client window, and
// a fresh VideoStream is opened the way movie control opens one.
#pragma once

#include <cstdio>
#include <vector>

#include "decoder/bit_reader.h"
#include "decoder/video_stream.h"
#include "display/memory_display_buffer.h"

struct MemoryMovie {
    std::vector<uint8_t> bytes;
    FILE* pf = nullptr;
    MessageReceiver client;
    VideoStream* pStream = nullptr;

    explicit MemoryMovie(std::vector<uint8_t> data, int iBufferBytes = STREAM_BUFFER_BYTES)
        : bytes(std::move(data)) {
        // fmemopen refuses a size of 0; an empty movie is a stream at its end.
        pf = bytes.empty() ? std::fopen("/dev/null", "rb") : fmemopen(bytes.data(), bytes.size(), "rb");
        pfileMovie = pf;
        hwndClient = &client;
        ResetBitReader();
        fCheckSequenceStart = 1;
        pStream = CreateVideoStream(iBufferBytes);
    }
    ~MemoryMovie() {
        DestroyVideoStream(pStream);
        if (pf) std::fclose(pf);
        pfileMovie = nullptr;
        pCurrentStream = nullptr;
        hwndClient = nullptr;
    }
    // Makes the stream current and loads the reader, as a decode step does,
    // for tests that call the reader or a layer directly.
    void Enter() {
        fCheckSequenceStart = 0;
        pCurrentStream = pStream;
        RestoreBitReader(pStream);
    }
    // Counts and removes the posted messages of one kind.
    int Count(ULONG msg) {
        int c = 0;
        std::vector<QMSG> keep;
        QMSG q;
        while (client.Take(&q)) {
            if (q.msg == msg) ++c;
            else keep.push_back(q);
        }
        for (const QMSG& k : keep) client.Post(k);
        return c;
    }
};
