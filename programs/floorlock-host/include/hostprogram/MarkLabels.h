#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Where the labels of the plot's marks go: in rows above the plot, each beside its mark's
// line, none over another and none past the picture's edges, in as few rows as that allows,
// and with no mark's line through another's label wherever the rows leave a choice.
namespace floorlock::host {

struct MarkLabel {
    double lineX = 0.0;  // where the mark's line is
    std::string text;
};

struct PlacedLabel {
    double lineX = 0.0;
    double x = 0.0;       // where the label's text starts
    double width = 0.0;   // how wide it is
    std::size_t row = 0;  // 0 the top row; a mark's line runs from its row down to the plot
    std::string text;     // cut, with "...", where it is wider than the room
};

struct LabelLayout {
    std::vector<PlacedLabel> labels;
    std::size_t rows = 0;
};

// The labels, in the marks' order, between `left` and `right`; every character `charWidth`
// wide (the labels are set in a monospace font).
LabelLayout placeLabels(const std::vector<MarkLabel>& marks, double left, double right,
                        double charWidth);

}  // namespace floorlock::host
