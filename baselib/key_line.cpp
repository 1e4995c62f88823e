#include "baselib/key_line.h"

// libstdc++ 12's regex compiler trips -Wmaybe-uninitialized at -O1 inside
// its own std::function members; the warning is about the library, not us.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>

struct VKeyLineMatcher::Expression
{
    std::regex regex;
};

VKeyLineMatcher::VKeyLineMatcher(const std::string& key)
    : expression(
          new Expression{std::regex(key + "(\\t|\\s){0,}=(\\t|\\s){0,}.+", std::regex::ECMAScript)})
{
}

VKeyLineMatcher::~VKeyLineMatcher() = default;

bool VKeyLineMatcher::operator()(const std::string& line) const
{
    if (!line.empty() && line.back() == '\r')
        return std::regex_match(line.begin(), line.end() - 1, expression->regex);
    return std::regex_match(line, expression->regex);
}
#pragma GCC diagnostic pop
