#include "hostprogram/pictures/MarkLabels.h"

#include <algorithm>

namespace floorlock::hostprogram {

namespace {

constexpr double kGap = 6.0;     // between a number and the next mark's line or number
constexpr double kBeside = 3.0;  // between a mark's line and its own number

// The last label's text and place beside its first line, inside the picture. One that the
// right edge pushes back over the label or the lines before it takes them in, until it fits.
void fitLast(std::vector<PlacedLabel>& labels, double left, double right, double charWidth) {
    for (;;) {
        PlacedLabel& last = labels.back();
        const std::size_t final = last.first + last.lineXs.size() - 1;
        last.text = std::to_string(last.first);
        if (final != last.first) {
            last.text += '-';
            last.text += std::to_string(final);
        }
        last.width = static_cast<double>(last.text.size()) * charWidth;
        last.x = std::max(left, std::min(last.lineXs.front() + kBeside, right - last.width));
        if (labels.size() == 1) {
            return;
        }
        PlacedLabel& before = labels[labels.size() - 2];
        if (before.x + before.width + kGap <= last.x && before.lineXs.back() + kGap <= last.x) {
            return;
        }
        before.lineXs.insert(before.lineXs.end(), last.lineXs.begin(), last.lineXs.end());
        labels.pop_back();
    }
}

}  // namespace

std::vector<PlacedLabel> placeLabels(const std::vector<MarkLabel>& marks, double left, double right,
                                     double charWidth) {
    std::vector<PlacedLabel> labels;
    for (std::size_t index = 0; index < marks.size(); ++index) {
        const double line = marks[index].lineX;
        // A line under the last number, or too near it for one of its own, shares it.
        if (!labels.empty() && line < labels.back().x + labels.back().width + kGap) {
            labels.back().lineXs.push_back(line);
        } else {
            labels.push_back(PlacedLabel{{line}, index + 1, "", 0.0, 0.0});
        }
        fitLast(labels, left, right, charWidth);
    }
    return labels;
}

}  // namespace floorlock::hostprogram
