#pragma once
// A real Mosquitto broker for a test, on a free loopback port, with a generated configuration: no
// anonymous clients, a password file with the users "z7d" (password "z7d-secret", all of the prefix
// "z7") and "viewer" ("viewer-secret", reads everything, may only publish set topics), and optionally
// TLS with a CA and server certificate made by openssl at the test's start. Its log (every packet)
// is kept in the test's directory.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

class TestBroker {
public:
    ~TestBroker() { Stop(); }

    // Makes the configuration (and with `tls` the certificates) and starts the broker; false with the
    // reason in Error().
    bool Start(bool tls = false) {
        m_tls = tls;
        if (!m_dir.isValid())
            return Fail(QStringLiteral("no temporary directory"));
        if (m_port == 0) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return Fail(QStringLiteral("no free port"));
            m_port = probe.serverPort();
        }
        if (!Run(QStringLiteral("mosquitto_passwd"), {"-b", "-c", Path("passwd"), "z7d", "z7d-secret"}) ||
            !Run(QStringLiteral("mosquitto_passwd"), {"-b", Path("passwd"), "viewer", "viewer-secret"}))
            return false;
        Write("acl", "user z7d\ntopic readwrite z7/#\ntopic write homeassistant/#\n\n"
                     "user viewer\ntopic read z7/#\ntopic read homeassistant/#\ntopic write z7/+/+/set/#\n");
        if (tls && !MakeCertificates())
            return false;
        const passwd* me = ::getpwuid(::geteuid());
        QByteArray conf = "per_listener_settings false\nallow_anonymous false\npersistence false\n";
        conf += "user " + QByteArray(me ? me->pw_name : "root") + "\n";
        conf += "password_file " + Path("passwd").toUtf8() + "\nacl_file " + Path("acl").toUtf8() + "\n";
        conf += "log_dest file " + Path("broker.log").toUtf8() + "\nlog_type all\nconnection_messages true\n";
        conf += "listener " + QByteArray::number(m_port) + " 127.0.0.1\n";
        if (tls)
            conf += "cafile " + Path("ca.pem").toUtf8() + "\ncertfile " + Path("server.pem").toUtf8() +
                    "\nkeyfile " + Path("server.key").toUtf8() + "\n";
        Write("mosquitto.conf", conf);
        return Launch();
    }

    // Ends the broker (as a crash would when `kill`), and starts it again on the same port.
    void Stop(bool kill = false) {
        if (m_process.state() == QProcess::NotRunning)
            return;
        kill ? m_process.kill() : m_process.terminate();
        m_process.waitForFinished(5000);
    }
    bool Restart() {
        Stop();
        return Launch();
    }

    quint16 Port() const { return m_port; }
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString Error() const { return m_error; }
    QByteArray Log() const {
        QFile f(Path("broker.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A second CA the broker's certificate does not chain to.
    bool MakeOtherCa(const QString& pem) {
        return Run(QStringLiteral("openssl"),
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Other CA",
                    "-keyout", pem + ".key", "-out", pem});
    }

private:
    bool Launch() {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(Path("broker.out"), QIODevice::Append);
        m_process.start(QStringLiteral("mosquitto"), {"-c", Path("mosquitto.conf")});
        if (!m_process.waitForStarted(5000))
            return Fail(QStringLiteral("mosquitto did not start: ") + m_process.errorString());
        for (int i = 0; i < 100; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_port);
            if (s.waitForConnected(100))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                break;
            QTest::qWait(50);
        }
        QFile out(Path("broker.out"));
        out.open(QIODevice::ReadOnly);
        return Fail(QStringLiteral("mosquitto does not listen on %1: %2")
                        .arg(m_port)
                        .arg(QString::fromLocal8Bit(out.readAll())));
    }
    bool MakeCertificates() {
        return Run(QStringLiteral("openssl"),
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Test CA",
                    "-keyout", Path("ca.key"), "-out", Path("ca.pem")}) &&
               Run(QStringLiteral("openssl"),
                   {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
                    Path("server.key"), "-out", Path("server.csr")}) &&
               (Write("san.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n"), true) &&
               Run(QStringLiteral("openssl"),
                   {"x509", "-req", "-in", Path("server.csr"), "-CA", Path("ca.pem"), "-CAkey",
                    Path("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", Path("san.ext"), "-out",
                    Path("server.pem")});
    }
    bool Run(const QString& program, const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return Fail(program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll()));
        return true;
    }
    void Write(const char* name, const QByteArray& text) {
        QFile f(Path(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
    }
    bool Fail(const QString& why) {
        m_error = why;
        return false;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_tls = false;
    QString m_error;
};
