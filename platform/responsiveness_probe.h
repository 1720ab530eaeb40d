// A probe of the window's answers, for runs of the whole program that
// nobody watches (tests/damaged-movies): a thread of its own posts a
// message every PROBE_INTERVAL_MS to a window of the main thread, through
// the queue that carries the commands and the decoder's messages, and waits
// for the main thread to handle it. An answer later than PROBE_LIMIT_MS is
// told on standard error at once ("KAVIRO probe: no answer within 1000 ms"),
// and at the end the count and the longest wait ("KAVIRO probe: 28 answers,
// longest 14 ms, 0 late").
#pragma once

constexpr unsigned PROBE_INTERVAL_MS = 100;
constexpr unsigned PROBE_LIMIT_MS = 1000;

// Starts the probe when the variable KAVIRO_RESPONSE_PROBE is 1; once the
// main window and its message queue exist.
void StartResponsivenessProbe();
// Ends the probe (if it runs) and writes its count; before the message
// queue goes.
void StopResponsivenessProbe();
