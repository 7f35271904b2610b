// The service's configuration: a sound file read to its values, with its defaults and its relative paths
// resolved; every fault of a faulty one reported on its line; and the password file's own rules.
#include "ServiceConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Registers MqttSettings with Qt's meta-type system, so it can be a QTest data column:
// accepted_data adds it with addColumn and accepted reads it back with QFETCH.
Q_DECLARE_METATYPE(MqttSettings)

namespace {

// A fleet with one line holding one device at address 1. accepted checks for exactly one line, and
// exampleFile compares the fleet it reads against ReadFleet of these same bytes.
const QByteArray kFleetJson = R"({"lines":[{"id":"line1","port":"/dev/ttyUSB0","devices":[{"address":1}]}]})";
// Lines 1 and 2 of most texts below; their [mqtt] section then starts on line 3, its keys on line 4.
const QByteArray kFleetSection = "[fleet]\nfile=fleet.json\n";

QByteArray Mqtt(const QByteArray& keys) {
    return kFleetSection + "[mqtt]\n" + keys + "\n";
}

// The settings a text with no [mqtt] keys must yield: a default MqttSettings whose allow list is
// SettableQuantities(). Since the "false in other words" row expects exactly these, tls, commands
// and homeAssistant must all default to false.
MqttSettings Defaults() {
    MqttSettings mqtt;
    mqtt.commandAllow = SettableQuantities();
    return mqtt;
}

// Returns true only when the open succeeds and every byte is written. Truncate makes a rewrite of
// the same path replace the old content instead of leaving a longer tail behind.
bool Write(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Renders every problem against the name "z7d.conf". It is used only to build failure messages, so
// a refused text shows all its faults at once.
QStringList Texts(const QList<ConfigProblem>& problems) {
    QStringList texts;
    for (const ConfigProblem& p : problems)
        texts << p.Text(QStringLiteral("z7d.conf"));
    return texts;
}

} // namespace

// Each "_data" slot feeds the slot of the same name one row at a time. Every slot shares one
// temporary directory, created once for the whole run.
class TestServiceConfig : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void exampleFile();
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void fleetFileFault_data();
    void fleetFileFault();
    void unreadableFile();
    void passwordFile_data();
    void passwordFile();

private:
    // Gives the absolute path a relative value must resolve to when the text is read with
    // dir_.path() as its base.
    QString Path(const QString& name) const { return dir_.filePath(name); }
    // Lives for the whole run. initTestCase writes fleet.json here before any slot that reads a
    // text, and fleetFileFault and passwordFile write their own files beside it.
    QTemporaryDir dir_;
};

void TestServiceConfig::initTestCase() {
    // Must hold before any Write, or every later path would point into a directory that does not
    // exist.
    QVERIFY(dir_.isValid());
    // Every text that starts with kFleetSection names this file, resolved against dir_, so each
    // accepted and refused row depends on it.
    QVERIFY(Write(Path("fleet.json"), kFleetJson));
}

// The example of the configuration's documentation, inline comments and all, in a directory of its own:
// relative paths resolve against the file's directory, not the working one.
void TestServiceConfig::exampleFile() {
    // mkpath creates any missing parents. Keeping the example in its own subdirectory means a path
    // resolved against the working directory or dir_ would not match.
    QVERIFY(QDir(dir_.path()).mkpath("etc/z7d"));
    const QString etc = Path("etc/z7d");
    QVERIFY(Write(etc + "/fleet.json", kFleetJson));
    QVERIFY(Write(etc + "/z7d.conf", R"(; z7d's configuration
[fleet]
file=fleet.json
[history]
path=/var/lib/z7d/history.sqlite      ; empty: no history
[log]
traffic=                              ; a traffic log file, empty: none

  # the broker
[mqtt]
host=broker.example.org
port=8883
tls=true                              ; true: verify the broker's certificate against ca_file
ca_file=certs/ca.pem
cert_file=                            ; client certificate and key, optional
key_file=
username=z7d
password_file=secrets/../password     ; never the password itself
topic_prefix=z7/site1
client_id=z7d-site1
commands=on                           ; off | on
command_allow=run, max_output_pct     # two of the four
homeassistant=yes                     ; on: Home Assistant discovery
)"));

    QList<ConfigProblem> problems;
    // Unlike ReadServiceConfig, this takes no base directory: relative paths resolve against the
    // directory of the file it reads.
    const std::optional<ServiceConfig> config = ReadServiceConfigFile(etc + "/z7d.conf", &problems);
    // On refusal, every problem is printed, each prefixed with "z7d.conf".
    QVERIFY2(config, qPrintable(Texts(problems).join('\n')));
    QVERIFY(problems.isEmpty());
    // The relative "fleet.json" comes back as an absolute path under etc.
    QCOMPARE(config->fleetFile, etc + "/fleet.json");
    QCOMPARE(config->fleet, *ReadFleet(kFleetJson, nullptr));
    QCOMPARE(config->historyPath, QStringLiteral("/var/lib/z7d/history.sqlite"));
    // "traffic=" followed only by spaces and a comment reads as an empty value, which means no
    // traffic log.
    QCOMPARE(config->trafficLog, QString());

    MqttSettings mqtt;
    mqtt.host = "broker.example.org";
    mqtt.port = 8883;
    mqtt.tls = true;
    // "certs/ca.pem" is joined to etc. The certs directory is never created, so resolving this
    // path does not require the file to exist.
    mqtt.caFile = etc + "/certs/ca.pem";
    mqtt.username = "z7d";
    // "secrets/../password" collapses to etc + "/password". The path is cleaned as text, because
    // no secrets directory exists.
    mqtt.passwordFile = etc + "/password";
    mqtt.topicPrefix = "z7/site1";
    mqtt.clientId = "z7d-site1";
    mqtt.commands = true;
    // The text lists run, then max_output_pct. The same order appears in the refusal message in
    // refused_data and in the capabilities the service publishes in tst_z7d.
    mqtt.commandAllow = {Quantity::Run, Quantity::MaxOutput};
    // "yes" counts as true here, alongside true and on.
    mqtt.homeAssistant = true;
    QCOMPARE(config->mqtt, mqtt);
}

void TestServiceConfig::accepted_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("history");
    QTest::addColumn<QString>("traffic");
    QTest::addColumn<MqttSettings>("mqtt");

    // The path historyPath takes when [history] has no path key at all. An empty path= gives no
    // history instead.
    const QString history = QStringLiteral("/var/lib/z7d/history.sqlite");
    const MqttSettings defaults = Defaults();
    MqttSettings m;

    // With only [fleet] present, every other setting takes its default.
    QTest::newRow("nothing but the fleet") << kFleetSection << history << QString() << defaults;
    QTest::newRow("empty sections") << kFleetSection + "[history]\n[log]\n[mqtt]\n"
                                    << history << QString() << defaults;
    // The comment after "path=" leaves an empty value, so there is no history. Spaces around "="
    // are trimmed, and "logs/./traffic.log" is cleaned to Path("logs/traffic.log").
    QTest::newRow("no history, relative traffic log")
        << kFleetSection + "[history]\npath=      ; empty\n[log]\ntraffic = logs/./traffic.log\n"
        << QString() << Path("logs/traffic.log") << defaults;

    m = defaults;
    // A chained assignment sets all three booleans to true.
    m.tls = m.commands = m.homeAssistant = true;
    // Booleans ignore case: YES, On and 1 all read as true.
    QTest::newRow("true in other words")
        << Mqtt("tls=YES\ncommands=On\nhomeassistant=1") << history << QString() << m;
    QTest::newRow("false in other words")
        << Mqtt("tls=False\ncommands=off\nhomeassistant=0") << history << QString() << defaults;

    m = defaults;
    m.port = 1884;
    // A ';' after a tab starts a comment just as one after a space does.
    QTest::newRow("comment after a tab")
        << Mqtt("port=1884\t; the second broker") << history << QString() << m;
    // The "\r" of each line end is dropped. Mqtt's own "\n" adds one empty line, which must be
    // accepted too.
    QTest::newRow("CRLF line ends") << Mqtt("port=1884\r\n; comment\r\n") << history << QString() << m;
    // m still holds port 1884 from the rows above; both fields are overwritten here.
    m.port = 65535;
    m.host = "10.0.0.7";
    QTest::newRow("highest port") << Mqtt("host = 10.0.0.7\nport=65535") << history << QString() << m;

    m = defaults;
    m.commandAllow = {Quantity::InputSetting, Quantity::Run};
    // Each comma-separated entry is trimmed. The expected list does not follow the text's order,
    // so order does not matter for a match.
    QTest::newRow("allow in any order, spaced")
        << Mqtt("command_allow= run ,input_setting_pct ") << history << QString() << m;
    // An empty command_allow gives an empty list. This differs from leaving the key out, which
    // gives SettableQuantities().
    m.commandAllow = {};
    QTest::newRow("allow nothing") << Mqtt("command_allow=") << history << QString() << m;

    m = defaults;
    m.tls = true;
    // A relative cert_file resolves against dir_, an absolute key_file stays as written, and
    // "./ca.pem" is cleaned to Path("ca.pem").
    m.certFile = Path("client.pem");
    m.keyFile = "/etc/z7d/client.key";
    m.caFile = Path("ca.pem");
    QTest::newRow("client certificate") << Mqtt("tls=on\ncert_file=client.pem\nkey_file=/etc/z7d/client.key\n"
                                                "ca_file=./ca.pem")
                                        << history << QString() << m;

    m = defaults;
    m.username = "z7d";
    m.passwordFile = Path("pw#1");
    // A '#' with no whitespace before it belongs to the value, which is the counterpart of the
    // refused row "# without whitespace is no comment".
    QTest::newRow("# inside a value")
        << Mqtt("username=z7d\npassword_file=pw#1") << history << QString() << m;

    m = defaults;
    // These are the upper limits. refused_data rejects a 201-byte prefix and a 65-character client
    // id.
    m.topicPrefix = QString(200, 'a');
    m.clientId = QString(64, 'x');
    QTest::newRow("longest prefix and client id")
        << Mqtt("topic_prefix=" + QByteArray(200, 'a') + "\nclient_id=" + QByteArray(64, 'x')) << history
        << QString() << m;
    // "ü" takes two bytes in UTF-8, and the prefix allows spaces even though host does not. The
    // client id allows printable ASCII punctuation such as '_', '-', '.' and '!'.
    m.topicPrefix = QString::fromUtf8("z7/halle-süd/ofen 3");
    m.clientId = "z7d_site-1.a!";
    QTest::newRow("prefix with UTF-8 and a space")
        << Mqtt("topic_prefix=z7/halle-süd/ofen 3\nclient_id=z7d_site-1.a!") << history << QString() << m;
}

void TestServiceConfig::accepted() {
    QFETCH(QByteArray, text);
    QFETCH(QString, history);
    QFETCH(QString, traffic);
    QFETCH(MqttSettings, mqtt);
    QList<ConfigProblem> problems;
    // The base directory is given explicitly, so fleet.json and every relative path resolve inside
    // dir_.
    const std::optional<ServiceConfig> config = ReadServiceConfig(text, dir_.path(), &problems);
    QVERIFY2(config, qPrintable(Texts(problems).join('\n')));
    QCOMPARE(config->fleetFile, Path("fleet.json"));
    // This is the single line of the kFleetJson file written by initTestCase.
    QCOMPARE(config->fleet.lines.size(), 1);
    QCOMPARE(config->historyPath, history);
    QCOMPARE(config->trafficLog, traffic);
    QCOMPARE(config->mqtt, mqtt);
}

void TestServiceConfig::refused_data() {
    QTest::addColumn<QByteArray>("text");
    // The expected line of each problem. 0 marks a problem that belongs to the whole text rather
    // than to one line.
    QTest::addColumn<QList<int>>("lines");
    // A fragment of each problem's text, in the order of the lines.
    QTest::addColumn<QStringList>("fragments");

    // The lambda calls newRow at once, inside the caller's statement, so a name built with
    // qPrintable is still alive when it is used.
    const auto row = [](const char* name, const QByteArray& text, QList<int> lines, QStringList fragments) {
        QTest::newRow(name) << text << lines << fragments;
    };

    // The file's form.
    row("line of no form", Mqtt("host"), {4}, {"expected [section], key=value or a comment, not \"host\""});
    row("empty key", kFleetSection + " = x\n", {3}, {"expected [section], key=value"});
    row("unclosed section, its keys not reported", kFleetSection + "[mqtt\nhost=a\nport=x\n", {3},
        {"expected a section such as [mqtt], not \"[mqtt\""});
    row("unknown section, its keys not reported", kFleetSection + "[broker]\nhost=a\nport=x\n", {3},
        {"unknown section [broker]; expected one of [fleet], [history], [log], [mqtt]"});
    row("section names are lower case", kFleetSection + "[MQTT]\n", {3}, {"unknown section [MQTT]"});
    row("unknown key", Mqtt("hots=a"), {4}, {"unknown key \"hots\" in [mqtt]; expected one of host, port"});
    row("key of another section", Mqtt("path=/x"), {4}, {"unknown key \"path\" in [mqtt]"});
    row("key before any section", "port=1\n" + kFleetSection, {1}, {"key \"port\" comes before any section"});
    row("repeated key", Mqtt("port=1\nport=1"), {5},
        {"key \"port\" in [mqtt] is given again; it was set on line 4"});
    row("repeated section", kFleetSection + "[history]\n[fleet]\n", {4},
        {"section [fleet] appears again; it "
         "began on line 1"});
    row("key repeated in a repeated section", kFleetSection + "[fleet]\nfile=fleet.json\n", {3, 4},
        {"section [fleet] appears again", "key \"file\" in [fleet] is given again; it was set on line 2"});
    // The whole "1883#x" is taken as the value, so it fails the port check instead of being cut at
    // '#'.
    row("# without whitespace is no comment", Mqtt("port=1883#x"), {4},
        {"port must be a whole number from 1 to 65535, not \"1883#x\""});

    // The text itself: the lines that are not text are all reported, and nothing read further.
    row("too large", kFleetSection + QByteArray(64 * 1024, ';'), {0},
        {"a configuration may have at most 65536"});
    row("NUL byte", Mqtt("host=a" + QByteArray(1, '\0') + "b"), {4}, {"NUL byte"});
    row("invalid UTF-8", Mqtt("username=\xff"), {4}, {"not valid UTF-8"});
    row("UTF-8 of a surrogate", Mqtt("username=\xed\xa0\x80"), {4}, {"not valid UTF-8"});
    row("overlong UTF-8", Mqtt("username=\xc0\xaf"), {4}, {"not valid UTF-8"});
    row("not text on two lines", kFleetSection + "stray\n" + QByteArray(1, '\0') + "\nhost=\xff\n", {4, 5},
        {"NUL byte", "not valid UTF-8"});

    // The fleet file's key.
    row("no fleet file", "[mqtt]\nport=1\n", {0}, {"[fleet] file is required"});
    row("empty text", "", {0}, {"[fleet] file is required"});
    row("empty fleet file", "[fleet]\nfile=   ; none\n", {2}, {"[fleet] file is empty"});

    // The kinds of the values.
    for (const char* port : {"18x3", "0", "65536", "-1", "+80", "0x50", "99999999999", ""})
        row(qPrintable(QStringLiteral("port \"%1\"").arg(port)), Mqtt("port=" + QByteArray(port)), {4},
            {QStringLiteral("port must be a whole number from 1 to 65535, not \"%1\"").arg(port)});
    row("tls maybe", Mqtt("tls=maybe"), {4},
        {"tls must be true or false (also on/off, yes/no, 1/0), not \"maybe\""});
    row("commands empty", Mqtt("commands="), {4}, {"commands must be true or false"});
    row("homeassistant 2", Mqtt("homeassistant=2"), {4}, {"homeassistant must be true or false"});
    row("host empty", Mqtt("host="), {4}, {"host is empty"});
    row("host with a space", Mqtt("host=broker one"), {4},
        {"host must be a host name or address without spaces"});
    row("allow an unknown quantity", Mqtt("command_allow=run,voltage_v"), {4},
        {"\"voltage_v\" is not a quantity a command may set; expected among input_setting_pct, run, "
         "max_output_pct, min_output_pct"});
    row("allow a quantity twice", Mqtt("command_allow=run, run"), {4}, {"command_allow names \"run\" twice"});
    row("allow with an empty entry", Mqtt("command_allow=run,,min_output_pct"), {4}, {"empty entry"});
    row("allow ending in a comma", Mqtt("command_allow=run,"), {4}, {"empty entry"});
    row("prefix empty", Mqtt("topic_prefix="), {4}, {"topic_prefix \"\" is empty"});
    row("prefix with +", Mqtt("topic_prefix=z7/+/a"), {4}, {"wildcard"});
    row("prefix with #", Mqtt("topic_prefix=z7/#"), {4}, {"wildcard"});
    row("prefix with a leading /", Mqtt("topic_prefix=/z7"), {4}, {"must not start or end with /"});
    row("prefix with a trailing /", Mqtt("topic_prefix=z7/"), {4}, {"must not start or end with /"});
    row("prefix with an empty level", Mqtt("topic_prefix=z7//a"), {4}, {"empty level"});
    // 199 bytes of 'a' plus the two bytes of "ä" is 201 bytes but only 200 characters: the limit
    // counts bytes.
    row("prefix of 201 bytes", Mqtt("topic_prefix=" + QByteArray(199, 'a') + "\xc3\xa4"), {4},
        {"has 201 bytes; at most 200"});
    row("prefix with a tab", Mqtt("topic_prefix=z7\tsite"), {4}, {"control character"});
    row("prefix of the broker's own", Mqtt("topic_prefix=$SYS/z7"), {4}, {"starts with $"});
    row("client id empty", Mqtt("client_id="), {4}, {"client_id must be 1 to 64 printable ASCII"});
    row("client id of 65", Mqtt("client_id=" + QByteArray(65, 'x')), {4}, {"client_id must be 1 to 64"});
    row("client id with a space", Mqtt("client_id=z7 d"), {4}, {"not \"z7 d\""});
    // "é" is not ASCII, so the id is refused even though it has only five characters.
    row("client id not ASCII", Mqtt("client_id=z7d-\xc3\xa9"), {4}, {"client_id must be 1 to 64"});

    // Settings that need another.
    row("CA without tls", Mqtt("ca_file=ca.pem"), {4}, {"ca_file needs tls=true"});
    row("client certificate with tls off", Mqtt("tls=off\ncert_file=c.pem\nkey_file=k.pem"), {5, 6},
        {"cert_file needs tls=true", "key_file needs tls=true"});
    // key_file= with no value counts as not given, so the problem is reported on the cert_file
    // line.
    row("certificate without key", Mqtt("tls=on\ncert_file=c.pem\nkey_file="), {5},
        {"cert_file needs key_file"});
    row("key without certificate", Mqtt("tls=on\nkey_file=k.pem"), {5}, {"key_file needs cert_file"});
    row("password without user", Mqtt("username=\npassword_file=pw"), {5},
        {"password_file needs a username"});

    row("several faults, all reported",
        "; "
        "z7d\n[mqtt]\nhots=a\nport=x\nstray\ncommand_allow=run,run\n[mqtt]\nport=2\n[log]\ntraffic="
        "a\ntraffic=b\n",
        {0, 3, 4, 5, 6, 7, 8, 11},
        {"[fleet] file is required", "unknown key \"hots\"", "port must be", "expected [section]", "twice",
         "section [mqtt] appears again", "key \"port\" in [mqtt] is given again",
         "key \"traffic\" in [log]"});
}

void TestServiceConfig::refused() {
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, lines);
    QFETCH(QStringList, fragments);
    QList<ConfigProblem> problems;
    // Any problem makes the read return no configuration at all.
    QVERIFY(!ReadServiceConfig(text, dir_.path(), &problems));
    QList<int> found;
    for (const ConfigProblem& p : problems)
        found << p.line;
    // The line numbers must match in both count and order, so the fragment checks below pair each
    // problem with its own fragment.
    QVERIFY2(found == lines, qPrintable(Texts(problems).join('\n')));
    for (qsizetype i = 0; i < problems.size(); ++i)
        QVERIFY2(problems[i].what.contains(fragments[i]), qPrintable(problems[i].what));
}

// A fleet file that cannot be used is reported on the line that names it, with the fleet file's reason.
void TestServiceConfig::fleetFileFault_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: no such file

    // Valid JSON that has no lines is still a fleet that cannot be used.
    QTest::newRow("no lines") << "empty.json" << QByteArray(R"({"lines":[]})");
    QTest::newRow("not JSON") << "broken.json" << QByteArray("{\"lines\":");
    QTest::newRow("missing") << "absent.json" << QByteArray();
    // Path(".") is dir_ itself. The expected message uses the cleaned path, which has no trailing
    // "/.".
    QTest::newRow("a directory") << "." << QByteArray();
}

void TestServiceConfig::fleetFileFault() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    // The rows whose content is null, "missing" and "a directory", write nothing.
    if (!content.isNull())
        QVERIFY(Write(Path(name), content));
    QList<ConfigProblem> problems;
    QVERIFY(!ReadServiceConfig("; the lines\n\n[fleet]\nfile=" + name.toUtf8() + "   ; the fleet\n",
                               dir_.path(), &problems));
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems[0].line, 4);
    // The message must be the cleaned path, then ": ", then a reason that is not empty.
    const QString prefix = "fleet file " + QDir::cleanPath(Path(name)) + ": ";
    QVERIFY2(problems[0].what.startsWith(prefix) && problems[0].what.size() > prefix.size(),
             qPrintable(problems[0].what));
}

void TestServiceConfig::unreadableFile() {
    QList<ConfigProblem> problems;
    // A file that cannot be read yields exactly one problem and no configuration.
    QVERIFY(!ReadServiceConfigFile(Path("absent.conf"), &problems));
    QCOMPARE(problems.size(), 1);
    QVERIFY2(
        problems[0].Text("absent.conf").startsWith("absent.conf: cannot read " + Path("absent.conf") + ": "),
        qPrintable(problems[0].Text("absent.conf")));
    // A problem with a line number is printed as "name:line: what".
    QCOMPARE((ConfigProblem{12, "port must be a whole number"}.Text("z7d.conf")),
             QStringLiteral("z7d.conf:12: port must be a whole number"));
}

void TestServiceConfig::passwordFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: the file is not written
    // Permission bits given in octal, applied with chmod after the file is written so that the
    // umask does not alter them.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("password"); // empty: refused
    QTest::addColumn<QString>("fragment");

    // The trailing newline is not part of the password.
    QTest::newRow("0600") << "pw1" << QByteArray("s3cret\n") << 0600 << QByteArray("s3cret") << QString();
    // Group read is allowed. A short file with no line end is accepted whole.
    QTest::newRow("0640 without line end")
        << "pw2" << QByteArray("s3cret") << 0640 << QByteArray("s3cret") << QString();
    // Only the first line counts. Its leading and inner spaces are kept, and its "\r" is dropped.
    QTest::newRow("CRLF, first line only")
        << "pw3" << QByteArray(" s3 cret\r\nsecond\r\n") << 0600 << QByteArray(" s3 cret") << QString();
    // Mode 0 is unused here: the target is created in passwordFile with mode 0600, and the
    // password is read through the link.
    QTest::newRow("through a symbolic link")
        << "link" << QByteArray() << 0 << QByteArray("linked") << QString();
    // Any bit for others is refused, whether read (0644), write (0606) or execute alone (0601).
    QTest::newRow("0644") << "pw4" << QByteArray("s3cret\n") << 0644 << QByteArray()
                          << "can be read or written by others (mode 0644); make it chmod 0640 or stricter";
    QTest::newRow("0606") << "pw5" << QByteArray("s3cret\n") << 0606 << QByteArray() << "(mode 0606)";
    QTest::newRow("0601") << "pw6" << QByteArray("s3cret\n") << 0601 << QByteArray() << "(mode 0601)";
    QTest::newRow("empty") << "pw7" << QByteArray("") << 0600 << QByteArray() << "is empty";
    // The first line is empty, so the password is empty even though a later line holds text.
    QTest::newRow("empty first line")
        << "pw8" << QByteArray("\r\ns3cret\n") << 0600 << QByteArray() << "is empty";
    // 5000 bytes with no newline exceed the 4096 bytes searched for a line end. The 6-byte "0640
    // without line end" row shows that a short file without a line end is accepted.
    QTest::newRow("no line end in 4 KiB")
        << "pw9" << QByteArray(5000, 'x') << 0600 << QByteArray() << "no line end in its first 4096 bytes";
    QTest::newRow("missing") << "absent" << QByteArray() << 0 << QByteArray() << "cannot read password file";
    // "." names dir_ itself, which is a directory rather than a regular file.
    QTest::newRow("a directory") << "." << QByteArray() << 0 << QByteArray() << "is not a regular file";
}

void TestServiceConfig::passwordFile() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(QByteArray, password);
    QFETCH(QString, fragment);
    const QString path = Path(name);
    if (!content.isNull()) {
        QVERIFY(Write(path, content));
        // QFile::encodeName gives the 8-bit local path that the POSIX call needs.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    }
    // The link at Path("link") points to a target file with mode 0600 that holds "linked\n".
    if (name == "link") {
        QVERIFY(Write(Path("target"), "linked\n"));
        QCOMPARE(::chmod(QFile::encodeName(Path("target")).constData(), 0600), 0);
        QVERIFY(QFile::link(Path("target"), path));
    }
    QString error;
    const std::optional<QByteArray> read = ReadPasswordFile(path, &error);
    // An empty expected password means the row must be refused. Each refusal must contain its
    // fragment and name the path.
    if (password.isEmpty()) {
        QVERIFY(!read);
        QVERIFY2(error.contains(fragment), qPrintable(error));
        QVERIFY2(error.contains(path), qPrintable(error));
    } else {
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(*read, password);
    }
}

QTEST_GUILESS_MAIN(TestServiceConfig)
#include "tst_serviceconfig.moc"
