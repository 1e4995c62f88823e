// Base64 text of a byte string (the standard alphabet with '+' and '/',
// '=' padding, no line breaks). The database layer hands BLOB contents to the
// report builder in this form.
#pragma once

#include <string>

// Bytes are taken by their unsigned value; an empty input gives an empty text.
std::string EncodeBase64(const std::string& bytes);
