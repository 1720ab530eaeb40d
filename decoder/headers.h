// Sequence, group-of-pictures and picture headers.
#pragma once

struct VideoStream;

// 1, or -1 when the first sequence header of a stream leaves no usable
// picture store (a size of 0, or too large to allocate).
int ParseSequenceHeader(VideoStream* pStream);
int ParseGroupHeader(VideoStream* pStream);
// 1, PICTURE_SKIPPED, or -1 when no picture buffer is free.
int ParsePictureHeader(VideoStream* pStream);
