#include "hostprogram/pictures/MarkLabels.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace floorlock::hostprogram {

namespace {

constexpr double kGap = 6.0;        // between two labels in a row
constexpr double kLineClear = 2.0;  // between a label and a line that passes it
constexpr double kBeside = 3.0;     // between a mark's line and its own label
// The longest label, in characters: a group names what fits and counts the rest.
constexpr std::size_t kLongestLabel = 90;

struct Group {
    std::vector<const MarkLabel*> marks;
};

// Marks whose lines lie within `reach` of their group's first line share a group.
std::vector<Group> grouped(const std::vector<MarkLabel>& marks, double reach) {
    std::vector<Group> groups;
    for (const MarkLabel& mark : marks) {
        if (groups.empty() || mark.lineX - groups.back().marks.front()->lineX > reach) {
            groups.push_back(Group{});
        }
        groups.back().marks.push_back(&mark);
    }
    return groups;
}

std::string andMore(std::size_t count) {
    return " (and " + std::to_string(count) + " more)";
}

// The longest start of `text` that fits in `characters` with "..." after it, cut before a
// byte that continues a UTF-8 sequence; where not even "..." fits, what does of the text.
std::string shortened(const std::string& text, std::size_t characters) {
    constexpr std::string_view kEllipsis = "...";
    const bool marked = characters > kEllipsis.size();
    std::size_t keep =
        marked ? characters - kEllipsis.size() : std::max<std::size_t>(characters, 1);
    while (keep > 1 && keep < text.size() &&
           (static_cast<unsigned char>(text[keep]) & 0xC0U) == 0x80U) {
        --keep;
    }
    return text.substr(0, keep) + (marked ? std::string(kEllipsis) : std::string());
}

// The group's texts in time order, as many whole ones as fit in `characters`, the rest counted;
// `shown` says how many are named by their text. The lengths are added up before any text is
// joined, so that it costs what the label shows, not what its marks hold.
std::string labelText(const Group& group, std::size_t characters, std::size_t& shown) {
    const std::size_t count = group.marks.size();
    shown = 0;
    std::size_t joined = 0;  // the length of the first `named` texts with their commas
    for (std::size_t named = 1; named <= count; ++named) {
        joined += (named == 1 ? 0 : 2) + group.marks[named - 1]->text.size();
        if (joined > characters) {
            break;  // longer with every text more
        }
        const std::size_t tail = named < count ? andMore(count - named).size() : 0;
        if (joined + tail <= characters) {
            shown = named;
        }
    }
    if (shown > 0) {
        std::string text;
        text.reserve(characters);
        for (std::size_t index = 0; index < shown; ++index) {
            text += (index == 0 ? "" : ", ") + group.marks[index]->text;
        }
        if (shown < count) {
            text += andMore(count - shown);
        }
        return text;
    }
    // Not even one text fits whole: a single event by its name, shortened; several by their
    // count, or where that does not fit the number alone, never a word cut inside.
    if (count == 1) {
        return shortened(group.marks.front()->text, characters);
    }
    const std::string counted = std::to_string(count) + " events";
    return counted.size() <= characters ? counted : std::to_string(count);
}

bool overlaps(double a, double b, double x, double y) {
    return a < y && x < b;
}

// Whether a mark's line runs through the label, or near enough to touch it.
bool crosses(double line, const PlacedLabel& label) {
    return line >= label.x - kLineClear && line <= label.x + label.width + kLineClear;
}

// The label of a group on one side of its lines, as much of its text as fits there: up to the
// picture's edge, or in a compact layout up to the next group's line.
PlacedLabel labelBeside(const Group& group, bool onTheRight, double left, double right,
                        double charWidth) {
    PlacedLabel label;
    for (const MarkLabel* mark : group.marks) {
        label.lineXs.push_back(mark->lineX);
    }
    label.marks = group.marks.size();
    const double first = label.lineXs.front();
    const double last = label.lineXs.back();
    const double side = onTheRight ? right - (last + kBeside) : (first - kBeside) - left;
    const double characters = std::max(side, 0.0) / charWidth;
    label.text = labelText(
        group, std::min(kLongestLabel, static_cast<std::size_t>(std::max(characters, 1.0))),
        label.shown);
    label.width = static_cast<double>(label.text.size()) * charWidth;
    label.x = onTheRight ? last + kBeside : first - kBeside - label.width;
    label.x = std::clamp(label.x, left, std::max(left, right - label.width));
    return label;
}

// Each group's label beside its lines: right of them where its text fits there, else left
// where it fits, else on the side with more room. In a compact layout a label ends before the
// next group's line (and starts after the previous one's).
std::vector<PlacedLabel> labelsBeside(const std::vector<Group>& groups, double left, double right,
                                      double charWidth, bool compact) {
    std::vector<PlacedLabel> labels;
    for (std::size_t index = 0; index < groups.size(); ++index) {
        const Group& group = groups[index];
        const double rightEnd = compact && index + 1 < groups.size()
                                    ? groups[index + 1].marks.front()->lineX - kLineClear - 1.0
                                    : right;
        const double leftEnd =
            compact && index > 0 ? groups[index - 1].marks.back()->lineX + kLineClear + 1.0 : left;
        PlacedLabel onTheRight = labelBeside(group, true, left, rightEnd, charWidth);
        PlacedLabel onTheLeft = labelBeside(group, false, leftEnd, right, charWidth);
        // The side that names more marks by their text, then the one with more of its text.
        const bool rightIsBetter = onTheRight.shown != onTheLeft.shown
                                       ? onTheRight.shown > onTheLeft.shown
                                       : onTheRight.text.size() >= onTheLeft.text.size();
        labels.push_back(rightIsBetter ? std::move(onTheRight) : std::move(onTheLeft));
    }
    return labels;
}

// above[j]: the labels that some line of j passes under, which j must lie below.
std::vector<std::vector<std::size_t>> labelsAbove(const std::vector<PlacedLabel>& labels) {
    const std::size_t count = labels.size();
    std::vector<std::vector<std::size_t>> above(count);
    for (std::size_t j = 0; j < count; ++j) {
        for (std::size_t i = 0; i < count; ++i) {
            if (i == j) {
                continue;
            }
            for (const double line : labels[j].lineXs) {
                if (crosses(line, labels[i])) {
                    above[j].push_back(i);
                    break;
                }
            }
        }
    }
    return above;
}

// The highest row from `lowest` down in which the label lies beside every label placed there.
std::size_t freeRow(const PlacedLabel& label, const std::vector<PlacedLabel>& labels,
                    const std::vector<bool>& placed, std::size_t lowest) {
    for (std::size_t row = lowest;; ++row) {
        bool free = true;
        for (std::size_t i = 0; i < labels.size() && free; ++i) {
            free = !(placed[i] && labels[i].row == row &&
                     overlaps(label.x - kGap, label.x + label.width + kGap, labels[i].x,
                              labels[i].x + labels[i].width));
        }
        if (free) {
            return row;
        }
    }
}

// The labels placed in rows, none in more than `mostRows`: a mark's line runs from the top of
// its label's row down to the plot, so a label must lie in a row above every line that passes
// under it. Every label takes the highest row below all the labels its lines pass and beside
// every label already in that row. None when the sides chosen leave no such order (two labels
// each over the other's line) or need more rows.
std::optional<LabelLayout> layout(const std::vector<Group>& groups, double left, double right,
                                  double charWidth, std::size_t mostRows, bool compact) {
    std::vector<PlacedLabel> labels = labelsBeside(groups, left, right, charWidth, compact);
    const std::size_t count = labels.size();
    const std::vector<std::vector<std::size_t>> above = labelsAbove(labels);
    std::vector<std::size_t> waiting(count, 0);
    for (std::size_t j = 0; j < count; ++j) {
        waiting[j] = above[j].size();
    }
    std::vector<bool> done(count, false);
    LabelLayout result;
    for (std::size_t placedCount = 0; placedCount < count; ++placedCount) {
        // The first label, in time order, that lies below only labels already placed.
        std::size_t next = count;
        for (std::size_t j = 0; j < count && next == count; ++j) {
            if (!done[j] && waiting[j] == 0) {
                next = j;
            }
        }
        if (next == count) {
            return std::nullopt;  // each of some labels lies over another's line
        }
        PlacedLabel& label = labels[next];
        std::size_t lowest = 0;
        for (const std::size_t i : above[next]) {
            lowest = std::max(lowest, labels[i].row + 1);
        }
        label.row = freeRow(label, labels, done, lowest);
        if (label.row >= mostRows) {
            return std::nullopt;
        }
        done[next] = true;
        for (std::size_t j = 0; j < count; ++j) {
            if (std::find(above[j].begin(), above[j].end(), next) != above[j].end()) {
                --waiting[j];
            }
        }
        result.rows = std::max(result.rows, label.row + 1);
    }
    result.labels = std::move(labels);
    return result;
}

}  // namespace

LabelLayout placeLabels(const std::vector<MarkLabel>& marks, double left, double right,
                        double charWidth, std::size_t mostRows) {
    if (marks.empty()) {
        return {};
    }
    // Marks at one instant always share a label; nearer ones too, more of them as needed. Of the
    // layouts that fit, the one that names the most marks by their text, the first such.
    std::optional<LabelLayout> best;
    std::size_t bestShown = 0;
    // Labels as long as their texts first; where those need too many rows, labels that end
    // before the next group's line, which need no more than one.
    for (double reach = 2.0 * charWidth; reach <= (right - left) * 4.0; reach *= 2.0) {
        for (const bool compact : {false, true}) {
            std::optional<LabelLayout> placed =
                layout(grouped(marks, reach), left, right, charWidth, mostRows, compact);
            if (!placed) {
                continue;
            }
            std::size_t shown = 0;
            for (const PlacedLabel& label : placed->labels) {
                shown += label.shown;
            }
            if (!best || shown > bestShown) {
                best = std::move(placed);
                bestShown = shown;
            }
        }
        if (best && bestShown == marks.size()) {
            break;
        }
    }
    if (best) {
        return *best;
    }
    // One label for them all.
    return *layout(grouped(marks, (right - left) * 8.0), left, right, charWidth, mostRows, false);
}

}  // namespace floorlock::hostprogram
