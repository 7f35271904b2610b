/*
 * Turns typed set-point text into a checked value and its raw register word, scaling by the
 * quantity's divisor. It also gives each quantity the range its knob covers.
 */
#include "SetPoint.h"

#include "DisplayRefresh.h"

#include <cmath>

// Scales to register steps and lets KnobWriteValue form the word, so typed and knob values encode
// alike; with a divisor of 100, a value of 2.5 gives 250 steps.
quint16 SetPointRaw(Quantity q, double value) {
    return KnobWriteValue(value * Info(q).divisor);
}

SetPointRange KnobRange(Quantity q) {
    switch (q) {
    case Quantity::InputSetting:
        return {q, 0.0, 10.0};
    case Quantity::MaxOutput:
        return {q, 0.0, 100.0};
    case Quantity::MinOutput:
        return {q, 0.0, 40.0};
    default:
        // Any other quantity, including the run bit, gets 0 to 1.
        return {q, 0.0, 1.0};
    }
}

ParsedSetPoint ParseSetPoint(const SetPointRange& range, QStringView text, const QLocale& locale) {
    ParsedSetPoint parsed;
    const QString trimmed = text.trimmed().toString();
    if (trimmed.isEmpty()) {
        parsed.error = ParsedSetPoint::Error::Empty;
        return parsed;
    }
    bool ok = false;
    double value = locale.toDouble(trimmed, &ok);
    // The fallback to the C locale accepts a plain point even where the locale writes a comma.
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value)) {
        parsed.error = ParsedSetPoint::Error::NotANumber;
        return parsed;
    }
    const QuantityInfo& info = Info(range.quantity);
    // A value between two steps of the register would be rounded without the operator knowing.
    const double steps = value * info.divisor;
    // The tolerance is 1e-6 below one step and relative above it. With a divisor of 100, 1.234
    // gives 123.4 steps and is rejected, while 1.23 passes despite floating error.
    if (std::abs(steps - std::round(steps)) > 1e-6 * std::max(1.0, std::abs(steps))) {
        parsed.error = ParsedSetPoint::Error::TooManyDecimals;
        return parsed;
    }
    // Snapping to whole steps removes floating error before the range check and the encoding.
    value = std::round(steps) / info.divisor;
    if (value < range.min || value > range.max) {
        parsed.error = ParsedSetPoint::Error::OutOfRange;
        return parsed;
    }
    parsed.value = value;
    parsed.raw = SetPointRaw(range.quantity, value);
    return parsed;
}
