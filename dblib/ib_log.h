// Where the database layer's log lines go.
//
// Every line goes to the program log (VLog). A test or a tool may install a
// sink of its own that sees the same lines with their levels as well; the
// previous sink is returned so that it can be put back.
#pragma once

#include <functional>
#include <string>

using VIBLogSink = std::function<void(int level, const std::wstring& text)>;

void IBLog(int level, const std::wstring& text);
// Narrow texts are UTF-8.
void IBLog(int level, const std::string& text);
VIBLogSink SetIBLogSink(VIBLogSink sink);
