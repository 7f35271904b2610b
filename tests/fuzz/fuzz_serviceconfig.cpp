// Random texts for the service's configuration reader: it never stops at the first fault without a
// reason, places every fault within the text, and what it accepts lies within the settings' ranges. The
// base directory does not exist, so a relative fleet file is refused like any other fault.
#include "ServiceConfig.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "configuration reader broke its contract: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<ConfigProblem> problems;
    const std::optional<ServiceConfig> config =
        ReadServiceConfig(text, QStringLiteral("/nonexistent"), &problems);
    if (!config) {
        Require(!problems.isEmpty(), "a refusal without a reason");
        const int lines = int(text.count('\n')) + 1;
        int previous = 0;
        for (const ConfigProblem& problem : problems) {
            Require(!problem.what.isEmpty(), "a problem without a text");
            Require(problem.line >= 0 && problem.line <= lines, "a problem placed beyond the text");
            Require(problem.line >= previous, "problems out of the text's order");
            previous = problem.line;
        }
        return 0;
    }
    Require(problems.isEmpty(), "an accepted file with problems");
    const MqttSettings& mqtt = config->mqtt;
    Require(mqtt.port >= 1 && mqtt.port <= 65535, "a port out of range");
    Require(!mqtt.host.isEmpty(), "an empty host");
    Require(!mqtt.clientId.isEmpty() && mqtt.clientId.size() <= 64, "a client id out of range");
    Require(!mqtt.topicPrefix.isEmpty() && !mqtt.topicPrefix.startsWith(u'/') &&
                !mqtt.topicPrefix.endsWith(u'/'),
            "a topic prefix that makes no topic");
    Require(mqtt.certFile.isEmpty() == mqtt.keyFile.isEmpty(), "a certificate without its key");
    Require(mqtt.tls || (mqtt.caFile.isEmpty() && mqtt.certFile.isEmpty()), "a certificate without TLS");
    Require(mqtt.commandAllow.size() <= SettableQuantities().size(), "a quantity allowed twice");
    return 0;
}
