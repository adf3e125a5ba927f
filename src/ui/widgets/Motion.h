#pragma once
// Spring-like motion for property animations: a curve that follows a damped spring released from
// rest, and the time it needs to settle.
#include <QEasingCurve>

namespace Motion {
// response: the spring's period in seconds; dampingFraction 1 is critically damped. Only the
// springs the screens use are available: (0.5, 0.85) and (0.5, 1.0).
QEasingCurve spring(double dampingFraction);
int springDurationMs();
} // namespace Motion
