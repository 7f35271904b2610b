// z7d: the fleet polled without a screen, recorded, and published to an MQTT broker.

#include "Service.h"
#include "ServiceConfig.h"
#include "ServiceSignals.h"
#include "Z7Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace {

constexpr char kUsage[] = R"(Usage: z7d [--config FILE]
       z7d --check-config FILE
Polls the Z7 power controllers of a fleet file, records their history and publishes their readings
and events to an MQTT broker.

  --config FILE        the configuration (default /etc/z7d/z7d.conf)
  --check-config FILE  check a configuration and its fleet file, say what is wrong, exit 0 or 1
  --version            print the version
  --help               print this help

SIGTERM and SIGINT stop it cleanly, SIGHUP reads the configuration again and reopens the logs.
)";

void Print(FILE* to, const QString& text) {
    std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
}

// The fleet file's messages are written in the panel's first language; the journal reads English.
void LoadEnglish(QCoreApplication& app) {
    // The application owns the translator. The copy beside the executable is tried before the
    // built-in path; if neither loads, nothing is installed and messages stay as written.
    auto* translator = new QTranslator(&app);
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& dir :
         {here + QStringLiteral("/../share/z7panel/translations"), QStringLiteral(Z7_TRANSLATIONS_DIR)})
        if (translator->load(QStringLiteral("z7panel_en"), dir)) {
            QCoreApplication::installTranslator(translator);
            return;
        }
}

// Adds the password file's check to the configuration's own checks. It logs every fault prefixed
// with the configuration's path, and with checkOnly it prints the counts of a valid configuration.
std::optional<ServiceConfig> Read(const QString& path, bool checkOnly) {
    QList<ConfigProblem> problems;
    std::optional<ServiceConfig> config = ReadServiceConfigFile(path, &problems);
    if (config && !config->mqtt.passwordFile.isEmpty()) {
        QString why;
        if (!ReadPasswordFile(config->mqtt.passwordFile, &why)) {
            problems.append({0, why});
            config.reset();
        }
    }
    for (const ConfigProblem& p : problems)
        Service::Log(p.Text(path));
    if (config && checkOnly) {
        int devices = 0;
        for (const FleetLine& line : config->fleet.lines)
            devices += int(line.devices.size());
        // For lines of 3 and 2 devices this prints "5 devices on 2 lines".
        Print(stdout, QStringLiteral("%1: the configuration is valid: %2 devices on %3 lines")
                          .arg(path)
                          .arg(devices)
                          .arg(config->fleet.lines.size()));
    }
    return config;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("z7d"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kZ7Version));
    LoadEnglish(app);

    QString configPath = QStringLiteral("/etc/z7d/z7d.conf");
    bool checkOnly = false;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == u"--version") {
            std::printf("z7d %s\n", kZ7Version);
            return 0;
        }
        // Both options need a following value. Given more than once, the last one sets both the
        // path and whether only checking is done.
        if ((a == u"--config" || a == u"--check-config") && i + 1 < args.size()) {
            checkOnly = a == u"--check-config";
            configPath = args[++i];
            continue;
        }
        // Anything else, including either option without its value, exits 2, apart from the
        // configuration check's 0 and 1.
        Print(stderr, QStringLiteral("z7d: unknown or incomplete option %1").arg(a));
        std::fputs(kUsage, stderr);
        return 2;
    }

    std::optional<ServiceConfig> config = Read(configPath, checkOnly);
    // Checking never starts the service. An invalid configuration ends either mode with 1.
    if (checkOnly || !config)
        return config ? 0 : 1;

    std::unique_ptr<Service> service = std::make_unique<Service>(*config);
    QString error;
    if (!service->Start(&error)) {
        Service::Log(QStringLiteral("z7d cannot start: %1").arg(error));
        return 1;
    }
    // Signals are taken over only after a successful start; before this they keep their default
    // action.
    ServiceSignals handler;
    int status = 0;
    QObject::connect(&handler, &ServiceSignals::stop, &app, [&](const QString& name) {
        service->Stop(name);
        QCoreApplication::quit();
    });
    QObject::connect(&handler, &ServiceSignals::hangUp, &app, [&] {
        Service::Log(QStringLiteral("SIGHUP: reading %1 again").arg(configPath));
        // A faulty new configuration leaves the running service as it is and only reopens its
        // logs.
        std::optional<ServiceConfig> fresh = Read(configPath, false);
        if (!fresh) {
            Service::Log(QStringLiteral("the configuration stays as it was"));
            service->ReopenLogs();
            return;
        }
        // Copied before the running service is stopped and replaced, so it can be started again if
        // the new one fails.
        const ServiceConfig previous = service->Config();
        service->Stop(QStringLiteral("configuration read again"));
        service = std::make_unique<Service>(*fresh);
        if (service->Start(&error))
            return;
        Service::Log(QStringLiteral("z7d cannot start with the new configuration: %1; going on with the old")
                         .arg(error));
        service = std::make_unique<Service>(previous);
        if (!service->Start(&error)) {
            Service::Log(QStringLiteral("z7d cannot start: %1").arg(error));
            // If even the old configuration cannot start, the event loop ends and main returns 1.
            status = 1;
            QCoreApplication::quit();
        }
    });
    app.exec();
    // Destroys the service while the application and the signal handler still exist.
    service.reset();
    return status;
}
