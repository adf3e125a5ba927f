#include "ui/widgets/Motion.h"

#include <cmath>
#include <numbers>

namespace {

// A spring with a half-second period released from rest, at time t seconds.
double springAt(double t, double dampingFraction)
{
    const double omega = 2 * std::numbers::pi / 0.5;
    if (dampingFraction >= 1)
        return 1 - std::exp(-omega * t) * (1 + omega * t);
    const double damped = omega * std::sqrt(1 - dampingFraction * dampingFraction);
    return 1 - std::exp(-dampingFraction * omega * t) *
                   (std::cos(damped * t) + dampingFraction * omega / damped * std::sin(damped * t));
}

// Both springs are within a thousandth of rest by then; the curve is scaled to end exactly at 1.
constexpr double settleSeconds = 0.75;

qreal softSpring(qreal progress)
{
    return springAt(progress * settleSeconds, 0.85) / springAt(settleSeconds, 0.85);
}

qreal firmSpring(qreal progress)
{
    return springAt(progress * settleSeconds, 1.0) / springAt(settleSeconds, 1.0);
}

} // namespace

namespace Motion {

QEasingCurve spring(double dampingFraction)
{
    QEasingCurve curve;
    curve.setCustomType(dampingFraction >= 1 ? firmSpring : softSpring);
    return curve;
}

int springDurationMs()
{
    return int(settleSeconds * 1000);
}

} // namespace Motion
