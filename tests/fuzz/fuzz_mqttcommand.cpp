// Random topics and payloads as the broker could hand them to the service: the set topic's reader
// gives a device and a quantity only for a topic of the exact form, and a command's value is a finite
// number that reads back from the payload's own text.
#include "DeviceMessages.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "command reader broke its contract: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // The first line is the topic, the rest the payload.
    const qsizetype cut = input.indexOf('\n');
    const QString topic = QString::fromUtf8(cut < 0 ? input : input.left(cut));
    const QByteArray payload = cut < 0 ? QByteArray() : input.mid(cut + 1);

    if (const std::optional<SetTopic> set = ParseSetTopic(QStringLiteral("z7/site1"), topic)) {
        Require(set->address >= 1 && set->address <= 999, "address out of range");
        Require(!set->lineId.isEmpty() && !set->quantity.isEmpty(), "empty level");
        Require(DeviceTopic(QStringLiteral("z7/site1"), set->lineId, set->address,
                            QStringLiteral("set/") + set->quantity) == topic,
                "topic does not read back");
    }
    if (const std::optional<double> value = ParseCommandValue(payload)) {
        Require(std::isfinite(*value), "not finite");
        Require(payload.size() <= 32, "payload too long");
        Require(std::abs(*value - payload.toDouble()) <= 1e-9 * std::max(1.0, std::abs(*value)),
                "value differs");
    }
    return 0;
}
