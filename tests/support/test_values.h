// Values and small checks that test files of every folder share: pi, the
// identity frame and the origin of conic and transform fixtures, the
// search of captured text and the rows of a program's listing. One
// definition each, so that the files of a folder can be compiled together
// as one unit.
#pragma once

#include <cstdlib>
#include <string>

inline constexpr double PI = 3.14159265358979323846;
// A conic frame or 3 x 3 matrix by rows.
inline constexpr double IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
inline constexpr double ORIGIN[3] = {0, 0, 0};

inline bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }
// How often part occurs in text, overlaps counted.
inline int count_of(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}
// The total of a row of a program's listing ("  Label   total ..."), -1
// when the listing has no such row.
inline int listing_row(const std::string &text, const std::string &label)
{
    const std::string head = "  " + label + " ";
    const size_t at = text.find("\n" + head);
    if (at == std::string::npos) return -1;
    return std::atoi(text.c_str() + at + 1 + head.size());
}
