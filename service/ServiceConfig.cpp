/*
 * Reads the service's section and key=value configuration. Reader::Parse refuses text that is too
 * large, holds NUL bytes or is not UTF-8, then records each known section.key once with its line
 * number. Interpret turns those settings into a ServiceConfig, reading the fleet file and
 * resolving relative paths against the configuration's directory. Faults are gathered as
 * ConfigProblems rather than stopping at the first, and ReadServiceConfig returns a configuration
 * only when none were found. kSections is the one list of sections and keys that the parser checks
 * and quotes in its messages. ReadPasswordFile reads the broker's password on its own, after
 * checking the file's type and mode.
 */
#include "ServiceConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <tuple>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A configuration is a page of settings; anything far larger is the wrong file.
constexpr qsizetype kMaxConfigBytes = 64 * 1024;
// A password is one short line; the file is never read further.
constexpr qsizetype kMaxPasswordFileBytes = 4 * 1024;
// Counted in UTF-8 bytes by TopicPrefixFault.
constexpr qsizetype kMaxTopicPrefixBytes = 200;
// Counted in characters; only printable ASCII is accepted, so this is also a byte count.
constexpr qsizetype kMaxClientIdLength = 64;

struct SectionKeys {
    const char* section;
    // 13 is the length of mqtt's list, the longest one. Aggregate initialisation fills the unused
    // places of shorter lists with null pointers.
    std::array<const char*, 13> keys; // unused places are null
};

constexpr std::array<SectionKeys, 4> kSections = {{
    {"fleet", {"file"}},
    {"history", {"path"}},
    {"log", {"traffic"}},
    {"mqtt",
     {"host", "port", "tls", "ca_file", "cert_file", "key_file", "username", "password_file", "topic_prefix",
      "client_id", "commands", "command_allow", "homeassistant"}},
}};

// Returns null for an unknown name. ParseLine relies on current_ holding only names this function
// found.
const SectionKeys* FindSection(const QString& name) {
    for (const SectionKeys& s : kSections)
        if (name == QLatin1String(s.section))
            return &s;
    return nullptr;
}

bool HasKey(const SectionKeys& section, const QString& key) {
    for (const char* k : section.keys)
        if (k && key == QLatin1String(k))
            return true;
    return false;
}

QString KeyList(const SectionKeys& section) {
    QStringList keys;
    for (const char* k : section.keys)
        if (k)
            keys << QLatin1String(k);
    return keys.join(QStringLiteral(", "));
}

QString SectionList() {
    QStringList names;
    for (const SectionKeys& s : kSections)
        names << QStringLiteral("[%1]").arg(QLatin1String(s.section));
    return names.join(QStringLiteral(", "));
}

QString Quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

struct Setting {
    QString value;
    int line = 0;
};

// The inline comment starts at a ; or # with whitespace before it, so a value may still hold either
// character (a password file named "pw#1").
QString WithoutInlineComment(const QString& text) {
    // The search starts at index 1, so a ; or # at the very start never counts; ParseLine has
    // already skipped whole-line comments. Tracing password_file = pw#1 ; note: the # follows w
    // and is kept, the ; follows a space and is cut.
    for (qsizetype i = 1; i < text.size(); ++i)
        if ((text[i] == QLatin1Char(';') || text[i] == QLatin1Char('#')) && text[i - 1].isSpace())
            return text.left(i);
    return text;
}

class Reader {
public:
    Reader(const QString& baseDir, QList<ConfigProblem>* problems) : baseDir_(baseDir), problems_(problems) {}

    // Splits the text into settings; false when the text cannot be read as lines at all.
    bool Parse(const QByteArray& text) {
        // Checked first, so a file that is too large draws exactly one problem and no line-by-line
        // reports.
        if (text.size() > kMaxConfigBytes) {
            Problem(0, QStringLiteral("the file has %1 bytes; a configuration may have at most %2")
                           .arg(text.size())
                           .arg(kMaxConfigBytes));
            return false;
        }
        QByteArray body = text;
        if (body.startsWith("\xEF\xBB\xBF")) // a byte order mark some editors write
            body.remove(0, 3);
        // Split on \n only; the \r that a CRLF file leaves at each line's end is removed by
        // ParseLine's trim.
        const QList<QByteArray> raw = body.split('\n');
        QStringList lines;
        bool readable = true;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const int number = int(i + 1);
            // A line with a NUL byte is reported and skipped, but the remaining lines are still
            // checked so that every such line is named.
            if (raw[i].contains('\0')) {
                Problem(number, QStringLiteral("the line holds a NUL byte; a configuration is text"));
                readable = false;
                continue;
            }
            // A fresh stateless decoder for each line keeps a fault inside its own line, so the
            // next line is decoded anew.
            QStringDecoder decoder(QStringDecoder::Utf8,
                                   QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            QString line = decoder.decode(raw[i]);
            if (decoder.hasError()) {
                Problem(number, QStringLiteral("the line is not valid UTF-8"));
                readable = false;
                continue;
            }
            lines << line;
        }
        // Past a line that is not text, every reading of the rest would be a guess.
        if (!readable)
            return false;
        // Lines are interpreted only once every line has decoded; they are numbered from 1, as an
        // editor shows them.
        for (qsizetype i = 0; i < lines.size(); ++i)
            ParseLine(int(i + 1), lines[i]);
        return true;
    }

    ServiceConfig Interpret() {
        ServiceConfig config;
        InterpretFleet(config);
        if (const Setting* s = Find("history", "path"))
            config.historyPath = Path(*s);
        if (const Setting* s = Find("log", "traffic"))
            config.trafficLog = Path(*s);
        InterpretMqtt(config.mqtt);
        return config;
    }

private:
    void Problem(int line, const QString& what) { problems_->append({line, what}); }

    void ParseLine(int number, const QString& rawLine) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            return;
        const QString text = WithoutInlineComment(line).trimmed();
        if (text.startsWith(QLatin1Char('['))) {
            // A missing closing bracket, or [] with nothing inside, refuses the section. Its keys
            // are then skipped silently until the next valid section header.
            if (!text.endsWith(QLatin1Char(']')) || text.size() < 3) {
                Problem(number,
                        QStringLiteral("expected a section such as [mqtt], not %1").arg(Quoted(text)));
                current_.clear();
                inUnknownSection_ = true;
                return;
            }
            OpenSection(number, text.mid(1, text.size() - 2).trimmed());
            return;
        }
        // The key ends at the first =, so a value may itself contain =: a=b=c sets a to b=c.
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? QString() : text.left(equals).trimmed();
        // This check comes before the unknown-section skip, so a line without = is reported even
        // inside a refused section.
        if (key.isEmpty()) {
            Problem(number,
                    QStringLiteral("expected [section], key=value or a comment, not %1").arg(Quoted(text)));
            return;
        }
        const QString value = text.mid(equals + 1).trimmed();
        // The keys of a section that is refused already are not reported one by one.
        if (inUnknownSection_)
            return;
        if (current_.isEmpty()) {
            Problem(number, QStringLiteral("key %1 comes before any section; it belongs in one of %2")
                                .arg(Quoted(key), SectionList()));
            return;
        }
        // FindSection cannot fail here, because OpenSection sets current_ only after finding the
        // name.
        const SectionKeys* section = FindSection(current_);
        if (!HasKey(*section, key)) {
            Problem(number, QStringLiteral("unknown key %1 in [%2]; expected one of %3")
                                .arg(Quoted(key), current_, KeyList(*section)));
            return;
        }
        const QString id = current_ + QLatin1Char('.') + key;
        // A repeated key keeps its first value; the later line only draws a problem that points
        // back to the first.
        if (const auto it = settings_.constFind(id); it != settings_.constEnd()) {
            Problem(number, QStringLiteral("key %1 in [%2] is given again; it was set on line %3")
                                .arg(Quoted(key), current_)
                                .arg(it->line));
            return;
        }
        settings_.insert(id, {value, number});
    }

    void OpenSection(int number, const QString& name) {
        if (!FindSection(name)) {
            Problem(number,
                    QStringLiteral("unknown section [%1]; expected one of %2").arg(name, SectionList()));
            current_.clear();
            inUnknownSection_ = true;
            return;
        }
        // Only the first occurrence of each section is remembered, so every repeat refers back to
        // the same line.
        if (const auto it = sectionLines_.constFind(name); it != sectionLines_.constEnd())
            Problem(number,
                    QStringLiteral("section [%1] appears again; it began on line %2").arg(name).arg(*it));
        else
            sectionLines_.insert(name, number);
        // A repeated section is still read, so that its keys are checked as well.
        current_ = name;
        inUnknownSection_ = false;
    }

    const Setting* Find(const char* section, const char* key) const {
        const auto it = settings_.constFind(QLatin1String(section) + QLatin1Char('.') + QLatin1String(key));
        // The pointer points into settings_, which Interpret only reads; no insertion happens
        // after parsing, so it stays valid.
        return it == settings_.constEnd() ? nullptr : &*it;
    }

    // An empty value stays empty: the setting is off. No path holds a NUL: such a text is refused whole.
    QString Path(const Setting& s) const {
        // With the base /etc/z7d, the value hist/../h.db becomes /etc/z7d/h.db, while an absolute
        // path is kept as written.
        if (s.value.isEmpty() || QDir::isAbsolutePath(s.value))
            return s.value;
        return QDir::cleanPath(baseDir_ + QLatin1Char('/') + s.value);
    }

    void InterpretFleet(ServiceConfig& config) {
        const Setting* file = Find("fleet", "file");
        if (!file) {
            Problem(0,
                    QStringLiteral("[fleet] file is required: the fleet file that names the lines to poll"));
            return;
        }
        if (file->value.isEmpty()) {
            Problem(file->line, QStringLiteral("[fleet] file is empty; it must name the fleet file"));
            return;
        }
        config.fleetFile = Path(*file);
        FleetError fleetError;
        // The fleet file is read now, so its faults are reported together with the line of the
        // file key.
        const std::optional<Fleet> fleet = ReadFleetFile(config.fleetFile, &fleetError);
        if (!fleet) {
            Problem(file->line, QStringLiteral("fleet file %1: %2").arg(config.fleetFile, fleetError.Text()));
            return;
        }
        config.fleet = *fleet;
    }

    void Bool(const char* key, bool* out) {
        const Setting* s = Find("mqtt", key);
        if (!s)
            return;
        // Matched case-insensitively, so ON and Yes are accepted. A value that matches nothing
        // draws a problem and leaves the default in place.
        const QString v = s->value.toLower();
        if (v == u"true" || v == u"on" || v == u"yes" || v == u"1")
            *out = true;
        else if (v == u"false" || v == u"off" || v == u"no" || v == u"0")
            *out = false;
        else
            Problem(s->line, QStringLiteral("%1 must be true or false (also on/off, yes/no, 1/0), not %2")
                                 .arg(QLatin1String(key), Quoted(s->value)));
    }

    void InterpretMqtt(MqttSettings& mqtt) {
        if (const Setting* s = Find("mqtt", "host")) {
            if (s->value.isEmpty())
                Problem(s->line, QStringLiteral("host is empty; it must name the MQTT broker"));
            else if (std::any_of(s->value.begin(), s->value.end(), [](QChar c) { return c.isSpace(); }))
                Problem(s->line, QStringLiteral("host must be a host name or address without spaces, not %1")
                                     .arg(Quoted(s->value)));
            else
                mqtt.host = s->value;
        }
        if (const Setting* s = Find("mqtt", "port")) {
            // At most five digits keeps toInt from overflowing. 99999 passes the digit test and
            // fails the range check; 0 is refused by the range check, and +80 by the digit test.
            const bool digits =
                !s->value.isEmpty() && s->value.size() <= 5 &&
                std::all_of(s->value.begin(), s->value.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
            const int port = digits ? s->value.toInt() : 0;
            if (port < 1 || port > 65535)
                Problem(s->line, QStringLiteral("port must be a whole number from 1 to 65535, not %1")
                                     .arg(Quoted(s->value)));
            else
                mqtt.port = port;
        }
        Bool("tls", &mqtt.tls);
        Bool("commands", &mqtt.commands);
        Bool("homeassistant", &mqtt.homeAssistant);

        // tls was read just above, and all settings are gathered before any is interpreted, so the
        // check below sees tls's final value whatever the order of keys in the file.
        const Setting* ca = Find("mqtt", "ca_file");
        const Setting* cert = Find("mqtt", "cert_file");
        const Setting* key = Find("mqtt", "key_file");
        // A key present with an empty value counts as not given.
        const auto given = [](const Setting* s) { return s && !s->value.isEmpty(); };
        for (const auto& [name, s, out] :
             {std::tuple{"ca_file", ca, &mqtt.caFile}, std::tuple{"cert_file", cert, &mqtt.certFile},
              std::tuple{"key_file", key, &mqtt.keyFile}}) {
            if (!given(s))
                continue;
            *out = Path(*s);
            // The path is still resolved and stored, but the problem refuses the whole
            // configuration.
            if (!mqtt.tls)
                Problem(s->line, QStringLiteral("%1 needs tls=true; without TLS no certificate is used")
                                     .arg(QLatin1String(name)));
        }
        if (given(cert) && !given(key))
            Problem(cert->line,
                    QStringLiteral("cert_file needs key_file too: a client certificate goes with its key"));
        if (given(key) && !given(cert))
            Problem(key->line,
                    QStringLiteral("key_file needs cert_file too: a client key goes with its certificate"));

        // The username is taken as written, even when empty.
        if (const Setting* s = Find("mqtt", "username"))
            mqtt.username = s->value;
        if (const Setting* s = Find("mqtt", "password_file"); given(s)) {
            mqtt.passwordFile = Path(*s);
            // Checked after username has been read, so the order of the two keys in the file does
            // not matter.
            if (mqtt.username.isEmpty())
                Problem(s->line,
                        QStringLiteral("password_file needs a username; the broker is told no user"));
        }

        if (const Setting* s = Find("mqtt", "topic_prefix")) {
            const QString why = TopicPrefixFault(s->value);
            if (why.isEmpty())
                mqtt.topicPrefix = s->value;
            else
                Problem(s->line, QStringLiteral("topic_prefix %1 %2").arg(Quoted(s->value), why));
        }
        if (const Setting* s = Find("mqtt", "client_id")) {
            // Accepts only characters 0x21 to 0x7e, printable ASCII without the space.
            const bool printable = std::all_of(s->value.begin(), s->value.end(), [](QChar c) {
                return c.unicode() > 0x20 && c.unicode() < 0x7f;
            });
            if (s->value.isEmpty() || s->value.size() > kMaxClientIdLength || !printable)
                Problem(s->line,
                        QStringLiteral("client_id must be 1 to %1 printable ASCII characters without "
                                       "spaces, not %2")
                            .arg(kMaxClientIdLength)
                            .arg(Quoted(s->value)));
            else
                mqtt.clientId = s->value;
        }
        // Every settable quantity is allowed unless command_allow says otherwise; an empty
        // command_allow allows none.
        mqtt.commandAllow = SettableQuantities();
        if (const Setting* s = Find("mqtt", "command_allow"))
            CommandAllow(*s, &mqtt.commandAllow);
    }

    // Why a prefix cannot head the service's topics, or nothing. The wildcards would make a filter of
    // it; a $ topic is the broker's own.
    static QString TopicPrefixFault(const QString& prefix) {
        // The checks run in order and only the first fault found is reported.
        if (prefix.isEmpty())
            return QStringLiteral("is empty; the service's topics need a prefix such as z7/site1");
        if (prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#')))
            return QStringLiteral("holds the wildcard + or #, which a topic may not");
        if (std::any_of(prefix.begin(), prefix.end(),
                        [](QChar c) { return c.category() == QChar::Other_Control; }))
            return QStringLiteral("holds a control character");
        if (prefix.startsWith(QLatin1Char('$')))
            return QStringLiteral("starts with $, which marks the broker's own topics");
        if (prefix.startsWith(QLatin1Char('/')) || prefix.endsWith(QLatin1Char('/')))
            return QStringLiteral("must not start or end with /; the service adds the / after it");
        if (prefix.contains(QStringLiteral("//")))
            return QStringLiteral("has an empty level (//)");
        // MQTT sends topics as UTF-8, so 100 characters of two bytes each already reach the limit
        // of 200.
        if (const qsizetype bytes = prefix.toUtf8().size(); bytes > kMaxTopicPrefixBytes)
            return QStringLiteral("has %1 bytes; at most %2 leave room for the topics under it")
                .arg(bytes)
                .arg(kMaxTopicPrefixBytes);
        return {};
    }

    // The list is kept in the order of SettableQuantities, whatever the order written.
    void CommandAllow(const Setting& s, std::vector<Quantity>* out) {
        QStringList keys;
        for (Quantity q : SettableQuantities())
            keys << QLatin1String(Info(q).key);
        std::vector<Quantity> chosen;
        bool sound = true;
        if (!s.value.isEmpty()) {
            // Every entry is checked so that all faulty ones are reported. A single fault leaves
            // the default, the list of all quantities, in place.
            for (const QString& raw : s.value.split(QLatin1Char(','))) {
                const QString item = raw.trimmed();
                const qsizetype index = keys.indexOf(item);
                if (item.isEmpty()) {
                    Problem(s.line, QStringLiteral("command_allow has an empty entry between commas"));
                    sound = false;
                } else if (index < 0) {
                    Problem(s.line, QStringLiteral("command_allow: %1 is not a quantity a command may set; "
                                                   "expected among %2")
                                        .arg(Quoted(item), keys.join(QStringLiteral(", "))));
                    sound = false;
                } else if (std::ranges::find(chosen, SettableQuantities()[size_t(index)]) != chosen.end()) {
                    Problem(s.line, QStringLiteral("command_allow names %1 twice").arg(Quoted(item)));
                    sound = false;
                } else {
                    chosen.push_back(SettableQuantities()[size_t(index)]);
                }
            }
        }
        if (!sound)
            return;
        // Naming the second and then the first settable quantity yields the first and then the
        // second.
        out->clear();
        for (Quantity q : SettableQuantities())
            if (std::ranges::find(chosen, q) != chosen.end())
                out->push_back(q);
    }

    QString baseDir_;
    QList<ConfigProblem>* problems_;
    QHash<QString, Setting> settings_; // by "section.key"
    QHash<QString, int> sectionLines_;
    QString current_;
    bool inUnknownSection_ = false;
};

} // namespace

QString ConfigProblem::Text(const QString& fileName) const {
    // A line of 0 or less marks a fault of the whole file, so no line number is shown.
    if (line <= 0)
        return fileName + QStringLiteral(": ") + what;
    return QStringLiteral("%1:%2: %3").arg(fileName).arg(line).arg(what);
}

const std::vector<Quantity>& SettableQuantities() {
    // This order is the one CommandAllow keeps and the one in which command_allow's keys are
    // listed in messages.
    static const std::vector<Quantity> quantities = {Quantity::InputSetting, Quantity::Run,
                                                     Quantity::MaxOutput, Quantity::MinOutput};
    return quantities;
}

std::optional<ServiceConfig> ReadServiceConfig(const QByteArray& text, const QString& baseDir,
                                               QList<ConfigProblem>* problems) {
    QList<ConfigProblem> found;
    Reader reader(baseDir, &found);
    std::optional<ServiceConfig> config;
    // Interpret runs only when every line decoded; otherwise config stays empty and the problems
    // alone explain why.
    if (reader.Parse(text))
        config = reader.Interpret();
    // Top to bottom, as the operator reads the file; the faults of the whole file first.
    std::stable_sort(found.begin(), found.end(),
                     [](const ConfigProblem& a, const ConfigProblem& b) { return a.line < b.line; });
    if (problems)
        *problems = found;
    // Any problem, even in an optional key, refuses the whole configuration, although Interpret
    // has already built one.
    if (!found.isEmpty())
        return std::nullopt;
    return config;
}

std::optional<ServiceConfig> ReadServiceConfigFile(const QString& path, QList<ConfigProblem>* problems) {
    QFile file(path);
    QByteArray text;
    bool read = file.open(QIODevice::ReadOnly);
    if (read) {
        // One byte more than allowed, so that the reader can tell a file that is too large.
        text = file.read(kMaxConfigBytes + 1);
        // A read error after opening is reported the same way as an open failure.
        read = file.error() == QFileDevice::NoError;
    }
    if (!read) {
        if (problems)
            *problems = {{0, QStringLiteral("cannot read %1: %2").arg(path, file.errorString())}};
        return std::nullopt;
    }
    // Relative paths in the configuration are resolved against the absolute directory of its file.
    return ReadServiceConfig(text, QFileInfo(path).absolutePath(), problems);
}

std::optional<QByteArray> ReadPasswordFile(const QString& path, QString* error) {
    // Returns an empty optional after storing the reason when error is given; the caller may pass
    // null.
    const auto refuse = [error](const QString& what) {
        if (error)
            *error = what;
        return std::nullopt;
    };
    // A symbolic link is followed (a secret store may hand one out); what counts is the file it leads to.
    // O_NONBLOCK: a FIFO put in its place must not hold the service; it is refused below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return refuse(QStringLiteral("cannot read password file %1: %2").arg(path, qt_error_string(errno)));
    // Closes the descriptor on every return below, including the early refusals.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return refuse(QStringLiteral("cannot read password file %1: %2").arg(path, qt_error_string(errno)));
    // A FIFO, a directory or a device is refused here without being read, which is why the open
    // used O_NONBLOCK.
    if (!S_ISREG(st.st_mode))
        return refuse(QStringLiteral("password file %1 is not a regular file").arg(path));
    // Any permission bit for others refuses the file. The mode is shown as four octal digits: 0644
    // is refused, 0640 passes.
    if ((st.st_mode & S_IRWXO) != 0)
        return refuse(QStringLiteral("password file %1 can be read or written by others (mode %2); make it "
                                     "chmod 0640 or stricter")
                          .arg(path)
                          .arg(uint(st.st_mode & 07777), 4, 8, QLatin1Char('0')));

    // Reads up to 4096 bytes, looping over short reads and retrying when a signal interrupts a
    // read.
    QByteArray content(kMaxPasswordFileBytes, Qt::Uninitialized);
    qsizetype size = 0;
    while (size < content.size()) {
        const ssize_t n = ::read(fd, content.data() + size, size_t(content.size() - size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse(
                QStringLiteral("cannot read password file %1: %2").arg(path, qt_error_string(errno)));
        if (n == 0)
            break;
        size += n;
    }
    content.truncate(size);
    const qsizetype end = content.indexOf('\n');
    // Only a full buffer without a newline is refused. A shorter file without a final newline is
    // taken whole.
    if (end < 0 && size == kMaxPasswordFileBytes)
        return refuse(QStringLiteral("password file %1 has no line end in its first %2 bytes; it must hold "
                                     "the password alone")
                          .arg(path)
                          .arg(kMaxPasswordFileBytes));
    QByteArray password = end < 0 ? content : content.left(end);
    // A password written with a CRLF line end loses its \r.
    if (password.endsWith('\r'))
        password.chop(1);
    // An empty first line is refused even when later lines hold text.
    if (password.isEmpty())
        return refuse(QStringLiteral("password file %1 is empty").arg(path));
    return password;
}
