#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Where the numbers of the plot's marks go: one row above the plot, each number beside the top
// of its mark's line, the list below the plot saying what each number stands for. Marks whose
// lines lie too close for a number of their own share one ("3-5"), the same instant always; no
// number overlaps another or leaves the picture, and no mark's line crosses another's number.
namespace floorlock::hostprogram {

struct MarkLabel {
    double lineX = 0.0;  // where the mark's line is
    std::string text;
};

struct PlacedLabel {
    std::vector<double> lineXs;  // the lines of the marks it names, in time order
    std::size_t first = 1;       // the number of the first of them
    std::string text;            // its number, or the first and the last
    double x = 0.0;              // where the text starts
    double width = 0.0;
};

// The numbers of the marks, given in time order, between `left` and `right`, every character
// `charWidth` wide (they are set in a monospace font).
std::vector<PlacedLabel> placeLabels(const std::vector<MarkLabel>& marks, double left, double right,
                                     double charWidth);

}  // namespace floorlock::hostprogram
