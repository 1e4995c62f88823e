// Search of a "KEY = value" line in the lines of a tuning file.
#pragma once

#include <memory>
#include <string>

// Matches a whole line made of the key, optional blanks or tabs, '=',
// optional blanks or tabs and at least one further character. The key goes
// into the expression as it is: keys are upper-case words, digits and '_'.
// A CR left at the end of a line read from a CR LF file is not part of it.
class VKeyLineMatcher
{
public:
    explicit VKeyLineMatcher(const std::string& key);
    ~VKeyLineMatcher();
    bool operator()(const std::string& line) const;

private:
    struct Expression;
    std::unique_ptr<Expression> expression;
};

// The first line that matches, or 'last'.
template <class Iterator>
Iterator FindKeyLine(Iterator first, Iterator last, const std::string& key)
{
    const VKeyLineMatcher matches(key);
    for (; first != last; ++first)
    {
        if (matches(*first))
            return first;
    }
    return last;
}
