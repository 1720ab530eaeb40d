// Where the program's own files are. Run from its build tree, or from any
// folder it was copied into together with them, the program finds its DIVE
// module and its help library beside itself. Installed, it finds them in its
// install prefix: the module in <prefix>/<libdir>/kaviro, the help library
// in <prefix>/<datadir>/kaviro. The prefix's folders are taken relative to
// the program's own directory (the folder of /proc/self/exe), so an
// installed tree works wherever it was installed; every answer is an
// absolute path, never one relative to the current directory.
#pragma once

#include <string>

// The directory of the running program file; "" when it cannot be known.
std::string RunningProgramDirectory();

// The install prefix's folders for a program in strProgramDir (absolute);
// "" when strProgramDir is empty or relative. They need not exist.
std::string InstalledModuleDirectory(const std::string& strProgramDir);
std::string InstalledDataDirectory(const std::string& strProgramDir);

// Whether a program in strProgramDir runs from an install prefix: its
// prefix's data folder exists. Such a program keeps no files of its own
// beside itself.
bool RunsFromInstallPrefix(const std::string& strProgramDir);
