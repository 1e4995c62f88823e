// The check that every detection class runs when it is destroyed: data that
// it still holds at that moment was never passed on and is lost, so it
// leaves a line in the log. Items left in a queue are released without any
// further processing.
//
// A class with the common rule calls CheckUnprocessedOnTeardown with its
// class name and the queues it checks (its output queue, and a second queue
// where it keeps one): one error-level line "<class>: Необработанные
// данные..." when any of them holds items, none otherwise. A class whose
// line reads differently writes it with ReportTeardownLine. Neither throws:
// they run in destructors, and a log that cannot be written loses the line.
#pragma once

void ReportUnprocessedOnTeardown(const char* className, bool holdsItems) noexcept;

template <class... Queues>
void CheckUnprocessedOnTeardown(const char* className, const Queues&... queues) noexcept
{
    ReportUnprocessedOnTeardown(className, (false || ... || !queues.empty()));
}

// Writes the text at error level when the condition holds.
void ReportTeardownLine(const wchar_t* text, bool condition) noexcept;
