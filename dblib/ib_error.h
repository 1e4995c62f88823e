// Error texts of the client library, with the database's constraint names
// explained in words.
#pragma once

#include <ibase.h>

#include <map>
#include <string>
#include <vector>

// Constraint name -> explanation; built once, never changed.
const std::map<std::wstring, std::wstring>& IBConstraintMessages();

// The first word 1 and the second not 0.
bool IBStatusInError(const ISC_STATUS* status);

// Every line that the client library gives for the vector, each followed by
// one blank ("Success!" when the vector is not in error), with the constraint
// names replaced by their explanations. UTF-8.
std::string IBErrorText(const ISC_STATUS* status);

// The lines that the client library gives for the vector, each as it
// stands (UTF-8); none when it is not in error.
std::vector<std::string> IBStatusLines(const ISC_STATUS* status);

// Replaces, for every known constraint name (in ascending key order), its
// first occurrence as a whole identifier, case-insensitively. A name that is
// only part of a longer identifier (UNQ_SPEED inside UNQ_SPEED_PERIOD) stays.
std::wstring IBExplainConstraints(const std::wstring& text);
