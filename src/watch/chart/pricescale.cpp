#include "watch/chart/pricescale.h"

#include <QtGlobal>

#include <cmath>

namespace {

// A hair's width, so that a step that is a round number in decimal but not in binary (0.1,
// 2.5e-2) is not missed by a floor or a comparison.
constexpr double kSlack = 1e-9;

// The smallest round step of at least raw.
double roundStep(double raw)
{
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 2.5, 5.0}) {
        if (m * power >= raw * (1 - kSlack))
            return m * power;
    }
    return 10 * power;
}

} // namespace

int PriceScale::tickCount() const
{
    return int(std::lround((high - low) / step)) + 1;
}

PriceScale priceScale(double lowest, double highest, int maxTicks)
{
    maxTicks = qMax(maxTicks, 2);
    const bool nonNegative = lowest >= 0;
    // One price, or prices cents apart, still get a scale a reader can place them on.
    const double least = qMax(qAbs(highest) * 0.2, 0.1);
    if (highest - lowest < least) {
        const double middle = (lowest + highest) / 2;
        lowest = middle - least / 2;
        highest = middle + least / 2;
    }
    const double room = (highest - lowest) * 0.05;
    const double from = nonNegative ? qMax(0.0, lowest - room) : lowest - room;
    const double to = highest + room;

    PriceScale scale;
    scale.step = roundStep((to - from) / (maxTicks - 1));
    for (;;) {
        scale.low = std::floor(from / scale.step + kSlack) * scale.step;
        scale.high = std::ceil(to / scale.step - kSlack) * scale.step;
        if (nonNegative)
            scale.low = qMax(0.0, scale.low);
        if (scale.tickCount() <= maxTicks)
            return scale;
        scale.step = roundStep(scale.step * (1 + 1e-6));
    }
}
