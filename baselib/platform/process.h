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
