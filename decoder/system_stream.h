// The system layer: where the bit reader's refill takes the movie's bytes.
//
// A movie file is either an MPEG-1 video stream on its own or a system
// stream: packs of packets (ISO/IEC 11172-1, or the program stream packs of
// ISO/IEC 13818-1) in which video and sound are interleaved. Which one it is
// follows from which comes first: a pack start code 00 00 01 BA makes it a
// system stream, a sequence header (or neither) a video stream.
//
// ReadMovieBytes hands the refill the video stream's bytes either way. A
// video stream is read from pfileMovie as it is. Of a system stream only the
// payload of the packets of its first video stream (ids E0 to EF) is handed
// on, so the layers above see exactly that video stream; packs, system
// headers, padding, sound and private streams are stepped over. A damaged
// pack or packet loses at most that packet's bytes: reading goes on at the
// next pack or packet start code.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills pb with up to cb bytes of the video stream and returns how many it
// gave. Fewer than cb only at the end of the data or after a failed read of
// pfileMovie (whose error flag then tells which); a system stream's bytes
// come in whole words until its data ends.
size_t ReadMovieBytes(uint8_t* pb, size_t cb);

// Forgets the file: the next read looks at the first bytes again. Called
// with the bit reader's reset whenever a movie is opened.
void ResetSystemStream();
