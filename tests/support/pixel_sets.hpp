/*
 * Builds sets of (x, y) positions from inclusive ranges, joins, shifts and prints them, so that a
 * drawing can be compared with an exact expectation.
 */
#pragma once
// Sets of pixel positions for drawing expectations.
#include <initializer_list>
#include <set>
#include <string>
#include <utility>

namespace headless {

using pixel = std::pair<int, int>; // (x, y)
using pixels = std::set<pixel>;

// Both ends belong to the row: row(5, 2, 4) gives (2,5), (3,5) and (4,5). An end before the start
// gives an empty set.
inline pixels row(int y, int x_from, int x_to) {
    pixels out;
    for (int x = x_from; x <= x_to; ++x)
        out.insert({x, y});
    return out;
}

inline pixels column(int x, int y_from, int y_to) {
    pixels out;
    for (int y = y_from; y <= y_to; ++y)
        out.insert({x, y});
    return out;
}

inline pixels area(int x_from, int x_to, int y_from, int y_to) {
    pixels out;
    for (int x = x_from; x <= x_to; ++x)
        for (int y = y_from; y <= y_to; ++y)
            out.insert({x, y});
    return out;
}

// A position shared by several parts is kept once.
inline pixels joined(std::initializer_list<pixels> parts) {
    pixels out;
    for (const pixels& p : parts)
        out.insert(p.begin(), p.end());
    return out;
}

inline pixels shifted(const pixels& p, int dx, int dy) {
    pixels out;
    for (auto [x, y] : p)
        out.insert({x + dx, y + dy});
    return out;
}

inline std::string listed(const pixels& p) {
    std::string s;
    for (auto [x, y] : p)
        s += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
    return s;
}

} // namespace headless
