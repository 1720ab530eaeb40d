// Faults that a test arms in the file calls of this layer, so that it can
// watch the program meet a failing disk without one: a read that fails at a
// given place of a file, a file that ends early, a file that cannot be made
// or written (no room, no permission). Only files opened or written through
// this layer meet them: movies (OpenFileForReading, dos.h), whole files
// (whole_file.h: the profiles, captured bitmaps) and copies (DosCopy).
// Nothing is armed unless a test arms it; then the calls are the plain system
// calls. The calls may come from any thread.
#pragma once

#include <string>

// A file read through OpenFileForReading that reads well up to cbGood bytes.
// iErrno 0: the file ends there, as if it had been cut. Otherwise a read at
// or beyond cbGood fails with that error (the bytes before it arrive first),
// cFailures times in all, after which the file reads on as it is (0: every
// time). Each opening of the file meets it again.
struct ReadFault {
    std::string strPath;
    long long cbGood = 0;
    int iErrno = 0;
    int cFailures = 0;
};

// Where a write fault strikes: when the new file is made in its folder
// (EACCES, EROFS: a folder that refuses it), or on its first write
// (ENOSPC, EFBIG, EIO: a full disk, a failing one).
enum class WriteFaultStep { AtCreate, AtWrite };

// Every write whose file is to be named strPath fails with iErrno at step.
struct WriteFault {
    std::string strPath;
    WriteFaultStep step = WriteFaultStep::AtWrite;
    int iErrno = 0;
};

// Arming replaces what was armed of the same kind.
void ArmReadFault(const ReadFault& fault);
void ArmWriteFault(const WriteFault& fault);
// Nothing armed any more; the count of strikes starts again at 0.
void DisarmFileFaults();
// How many reads and writes an armed fault has failed or cut since arming.
int FileFaultStrikes();

// ---- For the file calls of this layer --------------------------------------------------
// The error with which a write of the file to be named pszPath fails at
// step, or 0.
int InjectedWriteError(const char* pszPath, WriteFaultStep step);
