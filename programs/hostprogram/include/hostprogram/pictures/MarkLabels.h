#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Where the labels of the plot's marks go, in rows above the plot. Marks close together (the same
// instant, or lines nearer than a few characters) share one label, their texts in time order,
// summed up ("and 9 more") where they do not fit; a text is never cut inside a mark's words.
// Labels never overlap each other or leave the picture, and no mark's line, which runs from its
// label down to the plot, ever crosses another mark's label. If the rows allowed cannot hold
// every label so, neighbouring groups merge until they can.
namespace floorlock::hostprogram {

struct MarkLabel {
    double lineX = 0.0;  // where the mark's line is
    std::string text;
};

struct PlacedLabel {
    std::vector<double> lineXs;  // the lines of the marks it names
    double x = 0.0;              // where the label's text starts
    double width = 0.0;          // how wide it is
    std::size_t row = 0;         // 0 the top row
    std::string text;
    std::size_t marks = 0;  // how many marks it names
    std::size_t shown = 0;  // how many of them by their text, the rest counted
};

struct LabelLayout {
    std::vector<PlacedLabel> labels;
    std::size_t rows = 0;
};

// The labels of the marks, given in time order, between `left` and `right`; every character
// `charWidth` wide (the labels are set in a monospace font), in at most `mostRows` rows.
LabelLayout placeLabels(const std::vector<MarkLabel>& marks, double left, double right,
                        double charWidth, std::size_t mostRows = 8);

}  // namespace floorlock::hostprogram
