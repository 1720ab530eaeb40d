// libFuzzer target: any bytes as a movie, decoded to the end with the output
// settings chosen by the first byte (see decode_harness.h).
//
// A run that is still making progress after the step cap is reported as a
// failure, so the input that keeps the decoder from reaching the end of its
// data is saved like any crash.
#include <cstdio>
#include <cstdlib>

#include "decoder/vlc_tables.h"
#include "fuzz/decode_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitDecoderTables();
    InitColorTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbData, size_t cbData) {
    const HarnessRun run = RunDecodeHarness(pbData, cbData);
    if (run.fStepCapHit) {
        std::fprintf(stderr,
                     "decode_step_fuzz: still decoding after %ld steps (%zu bytes, %dx%d, "
                     "%d pictures shown)\n",
                     run.cSteps, cbData, run.iWidth, run.iHeight, run.cPictures);
        std::abort();
    }
    return 0;
}
