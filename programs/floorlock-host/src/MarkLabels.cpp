#include "hostprogram/MarkLabels.h"

#include <algorithm>

namespace floorlock::host {

namespace {

constexpr double kGap = 6.0;        // between two labels in a row
constexpr double kLineClear = 2.0;  // between a label and a line that passes it
constexpr double kBeside = 3.0;     // between a mark's line and its own label

bool overlaps(double a, double b, double x, double y) {
    return a < y && x < b;
}

}  // namespace

LabelLayout placeLabels(const std::vector<MarkLabel>& marks, double left, double right,
                        double charWidth) {
    LabelLayout layout;
    const double room = right - left;
    for (const MarkLabel& mark : marks) {
        PlacedLabel label;
        label.lineX = mark.lineX;
        label.text = mark.text;
        const auto widthOf = [charWidth](const std::string& text) {
            return static_cast<double>(text.size()) * charWidth;
        };
        if (widthOf(label.text) > room) {
            const auto fits = static_cast<std::size_t>(room / charWidth);
            label.text = label.text.substr(0, fits > 3 ? fits - 3 : 0) + "...";
        }
        label.width = widthOf(label.text);
        // Right of the line, or left of it where the right edge is too near, or against an
        // edge where neither side has room.
        label.x = mark.lineX + kBeside;
        if (label.x + label.width > right) {
            label.x = mark.lineX - kBeside - label.width;
        }
        label.x = std::clamp(label.x, left, right - label.width);

        const auto fitsIn = [&](std::size_t row, bool linesToo) {
            for (const PlacedLabel& other : layout.labels) {
                if (other.row == row && overlaps(label.x - kGap, label.x + label.width + kGap,
                                                 other.x, other.x + other.width)) {
                    return false;
                }
                if (!linesToo) {
                    continue;
                }
                // Another line through this label: the other mark's label is higher up.
                if (other.row < row &&
                    overlaps(label.x - kLineClear, label.x + label.width + kLineClear, other.lineX,
                             other.lineX)) {
                    return false;
                }
                // This line through another label lower down.
                if (other.row > row &&
                    overlaps(other.x - kLineClear, other.x + other.width + kLineClear, label.lineX,
                             label.lineX)) {
                    return false;
                }
            }
            return true;
        };
        std::size_t row = 0;
        while (row < layout.rows && !fitsIn(row, true)) {
            ++row;
        }
        if (row == layout.rows) {
            // No row is free of lines too: the first free of labels, or a new one at the bottom.
            row = 0;
            while (row < layout.rows && !fitsIn(row, false)) {
                ++row;
            }
        }
        label.row = row;
        layout.rows = std::max(layout.rows, row + 1);
        layout.labels.push_back(std::move(label));
    }
    return layout;
}

}  // namespace floorlock::host
