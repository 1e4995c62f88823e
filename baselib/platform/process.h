// Starting other programs.
#pragma once

#include <string>
#include <vector>

// Starts the program argv[0] (looked up on PATH when it has no "/") with the
// given arguments, each passed as it stands: no shell reads them. Does not
// wait for the program; a thread of its own reaps it when it ends, so no
// child is left behind. Returns an empty text when the program runs, else
// why it could not be started (an empty vector, a program that cannot be
// executed).
std::string StartDetachedProcess(const std::vector<std::string>& argv);

// Whether a process of that id runs now and runs this same program: its
// executable file has the name of ours (its short name when the executable
// cannot be read, as for another user's process). False for no such
// process, a zombie and a process of another program, so a process id that
// the system gave again to another program counts as not running.
bool IsRunningThisProgram(long processId);
