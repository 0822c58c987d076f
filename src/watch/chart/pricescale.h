#pragma once

// The price axis of the history chart: ticks on round steps (1, 2, 2.5 or 5 times a power of
// ten) so that a reader can tell the prices between them, and ends on whole steps with some
// room beyond the lowest and highest price, so that no marker sits on the plot's edge.
struct PriceScale
{
    double low = 0;
    double high = 1;
    double step = 1;

    int tickCount() const;
};

// The scale for prices from lowest to highest, with at most maxTicks ticks. It never goes
// below zero for prices that do not.
PriceScale priceScale(double lowest, double highest, int maxTicks = 6);
