#ifndef QUILLFEN_RENDER_COLORCLASSES_H
#define QUILLFEN_RENDER_COLORCLASSES_H

#include <vector>

#include "prefs/Preferences.h"

// Which of the count colours of a stepped ramp a value takes under a class rule. Colour k
// holds the values from its lower bound up to (not including) the next colour's; the first
// colour also takes everything below, the last everything above. The colour list itself
// (and whether it is reversed) is the caller's: a rule only hands out indexes.
//
// Equal: today's rule, BlockColorIndex over the grid's range (its whole-number base and
// range), so that pictures drawn before rules existed stay exactly as they were.
//
// Quantile, over the cells a layer draws (values other than 0 and not NaN): a value's
// colour is floor(count * below / cells), below being the number of cells with a smaller
// value. So each colour holds as many cells as it can, and cells of one value are never
// split: a value shared by many cells takes the colour of the first of them, and the colours
// it spans beyond that stay empty. Cells that all hold one value take the last colour, as
// under equal intervals; infinite values sort below or above every finite one.
//
// Log, over the same cells: bounds at equal ratios from the smallest positive value to the
// largest finite one. 0 is never drawn. Negative values, -inf, and the positive values below
// the first bound take the first colour, so a range that crosses 0 puts everything at or
// below 0 in the first colour with the smallest positive values; +inf takes the last. A
// single positive value gives every positive cell the last colour. Without any finite
// positive value there is nothing to take logarithms of: the rule falls back to equal
// intervals (Rule() then says Equal).
class ColorClasses {
public:
    // No colours: IndexOf gives -1.
    ColorClasses() = default;
    static ColorClasses Equal(double minimum, double maximum, int count);
    // From the values a layer draws, in any order (0 and NaN are left out here); minimum and
    // maximum are the grid's range, for the fall back to equal intervals.
    static ColorClasses FromValues(ClassRule rule, std::vector<double> values, double minimum, double maximum,
                                   int count);

    ClassRule Rule() const { return rule; }
    int Count() const { return count; }
    // 0..Count()-1 (NaN: 0), or -1 without colours.
    int IndexOf(double value) const;

    // The values colour k stands for: low <= v < high, or v <= high as well when closed
    // (the last colour); empty when no value can take it (a quantile colour that ties skip,
    // the colours below the last when every value is one). Quantile and Log only.
    struct Bounds {
        double low = 0, high = 0;
        bool closed = false;
        bool empty = true;
    };
    Bounds ClassBounds(int k) const;

private:
    ClassRule rule = ClassRule::Equal;
    int count = 0;
    double base = 0, range = 0;  // Equal: as BlockColorIndex takes them
    // Quantile and Log: lower[k] for k >= 1 is the smallest value of colour k; NaN for a
    // colour no value reaches (only at the end). lower[0] is the smallest value drawn.
    std::vector<double> lower;
    double highest = 0;  // the largest value drawn
};

#endif
