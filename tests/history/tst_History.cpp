// The history without threads: the store's round trip, files that are not ours, the schema's migration,
// retention and minute rows, events from register-image transitions and from traffic, the CSV files, and
// the trend's reduction.
#include "EventDetector.h"
#include "HistoryCsv.h"
#include "HistoryStore.h"
#include "HistoryTestData.h"
#include "TrendData.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <grp.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

// Registers the list types so the data-driven cases can carry them in QFETCH columns.
Q_DECLARE_METATYPE(QList<BlockSample>)
Q_DECLARE_METATYPE(QList<Quantity>)

namespace {

// One day in milliseconds, the unit of every time in these cases; the 64-bit literal keeps
// products such as two years of days, used in the retention case, from overflowing an int.
constexpr qint64 kDay = 24LL * 3600 * 1000;

// Hash of a file's bytes, or an empty array when it cannot be opened; refusesFilesNotOurs compares
// it before and after the refused opens to show that no open changed the file.
QByteArray FileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// One value of a query on the file, through SQLite directly, as a user would ask it.
QString Query(const QString& path, const char* sql) {
    // The file is opened read-only, so a query never alters it; a prepare that fails or a query
    // with no row gives "error: " and SQLite's message, which makes a comparison fail with a
    // readable value.
    sqlite3* db = nullptr;
    QString result;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        else
            result = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(s);
    }
    // Closed even when the open failed, since SQLite can hand back a handle that must still be
    // freed; closing a null handle does nothing.
    sqlite3_close(db);
    return result;
}

// Turns events into "keyword detail" lines, the keyword alone when the detail is empty, so a run
// event reads "run" and an alarm "alarm-set TEMP MAX"; the cases compare these lists rather than
// whole events.
QStringList Texts(const std::vector<HistoryEvent>& events) {
    QStringList texts;
    for (const HistoryEvent& e : events)
        texts << (QString::fromLatin1(EventKindKeyword(e.kind)) + (e.detail.isEmpty() ? "" : " " + e.detail));
    return texts;
}

// Every stored block of one device, or of all devices when `deviceId` is 0, as storeRoundTrip
// reads both its devices' four blocks so; the callback answers true for each block.
QList<StoredBlock> AllBlocks(HistoryStore& store, int deviceId = 0) {
    QList<StoredBlock> blocks;
    store.ForEachBlock(deviceId, kNoLimitFrom, kNoLimitTo, [&](const StoredBlock& b) {
        blocks << b;
        return true;
    });
    return blocks;
}

// The text OpenElsewhere returns when the child ends with status 3; refusesFilesNotOurs skips the
// case on it rather than failing.
constexpr char kNoRightsToGiveUp[] = "cannot give up the superuser's rights";

// What HistoryStore::Open says in another process: "opened", "refused: " and the reason, or how that
// process ended. A crash then fails the case, not the test program. With `unprivileged`, the superuser,
// whom file permissions do not bind, gives up its rights there first.
QString OpenElsewhere(const QString& path, HistoryStore::Access access, bool unprivileged) {
    // The pipe carries the child's answer; the parent reads until end of file, which comes once
    // the child has exited and its write end is closed, and only then waits for it.
    int out[2];
    if (::pipe(out) != 0)
        return QStringLiteral("no pipe");
    const pid_t pid = ::fork();
    if (pid < 0)
        return QStringLiteral("no fork");
    if (pid == 0) {
        ::close(out[0]);
        // Groups go first, then the group id, then the user id: once the user id is no longer 0,
        // the process could no longer change its groups or group id. Any failure ends the child
        // with status 3.
        if (unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        // The store lives in an inner scope so its destructor closes the file before the answer is
        // written and the process ends.
        QByteArray said;
        {
            HistoryStore store;
            QString why;
            said = store.Open(path, access, &why) ? QByteArray("opened") : "refused: " + why.toUtf8();
        }
        // A short or failed write ends with status 4, which the parent reports as an exit status
        // instead of an empty answer; _exit skips the exit handlers the forked copy of the test
        // program would otherwise run.
        const bool written = ::write(out[1], said.constData(), size_t(said.size())) == said.size();
        ::_exit(written ? 0 : 4);
    }
    ::close(out[1]);
    QByteArray said;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A crash in the store while opening shows up as the signal's number, failing only this case.
    if (WIFSIGNALED(status))
        return QStringLiteral("killed by signal %1").arg(WTERMSIG(status));
    if (WEXITSTATUS(status) == 3)
        return QString::fromLatin1(kNoRightsToGiveUp);
    if (WEXITSTATUS(status) != 0)
        return QStringLiteral("exit status %1").arg(WEXITSTATUS(status));
    // Status 0: the bytes the child wrote, "opened" or "refused: " followed by the reason.
    return QString::fromUtf8(said);
}

// Every minute row of one device over the whole stored span; unlike AllBlocks, the callback
// returns nothing.
QList<MinuteRow> AllMinutes(HistoryStore& store, int deviceId) {
    QList<MinuteRow> rows;
    store.ForEachMinute(deviceId, kNoLimitFrom, kNoLimitTo, [&](const MinuteRow& m) { rows << m; });
    return rows;
}

} // namespace

// Each slot is a case run by QTest; each `_data` slot gives the rows on which its namesake runs
// once each.
class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void storeRoundTrip();
    void refusesFilesNotOurs_data();
    void refusesFilesNotOurs();
    void migratesVersion1();
    void retentionKeepsSpikeAsMaximum();
    void clockAheadKeepsTheHistory();
    void minuteRowsAfterCrash();
    void minuteRowKeepsUpWithLateBlocks_data();
    void minuteRowKeepsUpWithLateBlocks();
    void eventsFromTransitions_data();
    void eventsFromTransitions();
    void refusedRepliesRecordNothing_data();
    void refusedRepliesRecordNothing();
    void commandFates_data();
    void commandFates();
    void commandDetails();
    void linkLostAndRestored();
    void csvFormat_data();
    void csvFormat();
    void trendCsvHasEveryBlockKept();
    void trendDrawsBlocksWhereTheyAreKept();
    void trendColumnsFromMinuteRows_data();
    void trendColumnsFromMinuteRows();
    void docsAgreeWithTheTable();
    void reductionKeepsEveryExtreme_data();
    void reductionKeepsEveryExtreme();

private:
    // One temporary folder for all cases, removed with the object; each case writes files of its
    // own name in it, and refusesFilesNotOurs a subfolder per data row.
    QTemporaryDir m_dir;
};

// Blocks and events are written through one store, which is closed by leaving its scope, then read
// through a second store opened read-only, so every value compared has gone through the file.
void TestHistory::storeRoundTrip() {
    const QString path = m_dir.filePath(QStringLiteral("round.sqlite"));
    // A second device on a network port, so the file holds two device rows and a block 20 for each
    // of them.
    const DeviceKey other{QStringLiteral("tcp://10.0.0.5:4001"), 17};
    // Each block is given by its time, its first register and register-value pairs; the last one
    // shares time and block with the one before it and differs only by device.
    const std::vector<BlockSample> blocks = {
        Block(kT0 + 123, 0, {{0, 1234}, {1, 7}, {3, 3}, {4, 1000}, {5, 5}}),
        Block(kT0 + 1001, 10, {{10, 655}, {11, 1000}, {12, 150}, {13, 0x105}, {15, 3800}}),
        Block(kT0 + 2002, 20, {{20, 1}, {21, 22}, {22, 333}, {23, 65535}, {24, 9}}),
        Block(kT0 + 2002, 20, {{20, 5}}, other),
    };
    const std::vector<HistoryEvent> events = {
        {kT0 + 1001, kDevice, EventKind::AlarmSet, QStringLiteral("TEMP MAX")},
        {kT0 + 1500, other, EventKind::Command, QStringLiteral("register 4 value 250")},
    };
    {
        HistoryStore store;
        QString why;
        // QVERIFY2 prints the reason Open gives when it refuses.
        QVERIFY2(store.Open(path, HistoryStore::Access::ReadWrite, &why), qPrintable(why));
        QVERIFY(store.Append(blocks, events));
    }
    HistoryStore store;
    QString why;
    QVERIFY2(store.Open(path, HistoryStore::Access::ReadOnly, &why), qPrintable(why));
    QCOMPARE(store.SchemaVersion(), HistoryStore::kSchemaVersion);
    const QHash<int, DeviceKey> devices = store.Devices();
    QCOMPARE(devices.size(), 2);
    const QList<StoredBlock> read = AllBlocks(store);
    QCOMPARE(read.size(), 4);
    // Blocks come back in the order written; a quantity's raw value is the register at its offset
    // within its block, so register 13 is index 3 of block 10.
    for (int i = 0; i < 4; ++i) {
        const BlockSample& b = blocks[size_t(i)];
        QCOMPARE(read[i].utcMs, b.utcMs);
        QCOMPARE(read[i].block, b.block);
        QCOMPARE(devices.value(read[i].deviceId), b.device);
        for (const QuantityInfo& q : kQuantities)
            if (read[i].Has(q.quantity))
                QCOMPARE(read[i].raw[size_t(q.quantity)], qint32(b.registers[size_t(q.reg - q.block)]));
    }
    QList<HistoryEvent> readEvents;
    QVERIFY(store.ForEachEvent(0, kNoLimitFrom, kNoLimitTo,
                               [&](const StoredEvent& e) { readEvents << e.event; }));
    QCOMPARE(readEvents, QList<HistoryEvent>(events.begin(), events.end()));
    // The first device's id; BlockSpan is its oldest and newest block time, 123 ms and 2002 ms
    // after kT0, the other device's block not counting.
    const int id = *store.DeviceId(kDevice);
    QCOMPARE(store.BlockSpan(id), std::make_optional(std::make_pair(kT0 + 123, kT0 + 2002)));
    QCOMPARE(store.OldestBlock(id), std::make_optional(kT0 + 123));

    // The file as users query it: the views give the panel's units.
    QCOMPARE(Query(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
    // The store leaves the file in write-ahead-log mode; the readings view scales each register:
    // 1234 in register 0 reads 12.34, 3 in register 3 reads run 1 by its bit 0, 1000 in register 4
    // reads 100.0.
    QCOMPARE(Query(path, "PRAGMA journal_mode"), QStringLiteral("wal"));
    QCOMPARE(Query(path, "SELECT time || ' ' || device || ' ' || input_setting_pct || ' ' || run || ' ' || "
                         "max_output_pct FROM readings WHERE block = 0"),
             QStringLiteral("2026-12-10T08:00:00.123Z /dev/ttyUSB0#1 12.34 1 100.0"));
    // Only the first device's port begins with "/dev", which picks its block 20 over the other
    // device's; 65535 in register 23 reads 6553.5.
    QCOMPARE(Query(path, "SELECT voltage_v FROM readings WHERE block = 20 AND device LIKE '/dev%'"),
             QStringLiteral("6553.5"));
    // A quantity kept in another block is null in this block's row; the alarms column gives the
    // register as it stands, 0x105 being 261.
    QCOMPARE(
        Query(path,
              "SELECT temperature_c || ' ' || alarms || ' ' || ifnull(current_r_a, 'none') FROM readings "
              "WHERE block = 10"),
        QStringLiteral("150 261 none"));
    // Newest first: the command at 1500 ms comes before the alarm at 1001 ms; the view names a
    // device by its port and address joined by '#'.
    QCOMPARE(Query(path, "SELECT kind || ' ' || device FROM events ORDER BY time DESC"),
             QStringLiteral("command tcp://10.0.0.5:4001#17"));
}

// Each row makes one file and names the words the refusal must contain, for writing in `reason`
// and for reading in `readReason`.
void TestHistory::refusesFilesNotOurs_data() {
    QTest::addColumn<QByteArray>("setupSql"); // empty: `content` is written as plain bytes
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("damage"); // a history of ours made unusable so; `content` unused
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("readReason"); // why reading is refused too; empty: it may be read
    // Bytes that are no database are refused both ways with the same words, whether text or too
    // short for a header.
    QTest::newRow("text file") << QByteArray() << QByteArray("time,value\n1,2\n") << QString()
                               << "not an SQLite database"
                               << "not an SQLite database";
    QTest::newRow("short file") << QByteArray() << QByteArray("SQLite") << QString()
                                << "not an SQLite database"
                                << "not an SQLite database";
    // Valid SQLite files without the store's marks are told apart from files that are no database
    // at all.
    QTest::newRow("another program's database")
        << QByteArray(
               "CREATE TABLE accounts (id INTEGER, balance REAL); INSERT INTO accounts VALUES (1, 2.5);")
        << QByteArray() << QString() << "another program"
        << "another program";
    QTest::newRow("another application id") << QByteArray("PRAGMA application_id = 1234; CREATE TABLE t (x);")
                                            << QByteArray() << QString() << "another program"
                                            << "another program";
    // The application id the store accepts, but a schema version of 99: refused as the file of a
    // newer program rather than as a foreign one.
    QTest::newRow("newer schema")
        << QByteArray(
               "PRAGMA application_id = 1513574472; PRAGMA user_version = 99; CREATE TABLE reading (x);")
        << QByteArray() << QString() << "newer Z7 Panel"
        << "newer Z7 Panel";
    // Histories of ours that pass the first look but cannot be read or written.
    QTest::newRow("truncated history") << QByteArray() << QByteArray() << "truncated"
                                       << "malformed"
                                       << "malformed";
    // Without write rights on the folder, writing is refused and so is reading, each with its own
    // words.
    QTest::newRow("in a read-only folder") << QByteArray() << QByteArray() << "read-only folder"
                                           << "cannot write in the folder"
                                           << "cannot read";
    QTest::newRow("locked by another process") << QByteArray() << QByteArray() << "locked"
                                               << "database is locked"
                                               << "database is locked";
    // Only the read-only file may still be opened for reading; its empty `readReason` asks for
    // "opened".
    QTest::newRow("read-only file") << QByteArray() << QByteArray() << "read-only file"
                                    << "cannot write to" << QString();
}

// Each row is tried twice, for writing then for reading, in a child process each time, and the
// file's bytes must be unchanged afterwards.
void TestHistory::refusesFilesNotOurs() {
    QFETCH(QByteArray, setupSql);
    QFETCH(QByteArray, content);
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    QFETCH(QString, readReason);
    // Each file in a folder of its own, whose rights the case may take away.
    QVERIFY(QDir(m_dir.path()).mkpath(QString::fromLatin1(QTest::currentDataTag())));
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    const QString path = folder + QStringLiteral("/history.db");
    // Gives the owner back all rights on the folder when the case ends, even after a failed check,
    // so the temporary folder can still be removed.
    const auto restore = qScopeGuard(
        [&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    // The checks run in a process that is no superuser (see OpenElsewhere): the folders on the way must
    // let it through.
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ExeOther | QFile::ExeGroup);
    // A damaged row starts from a real history of 600 one-second blocks; "truncated" then cuts it
    // to its first 1000 bytes, so it still begins like an SQLite file while the rest is gone.
    if (!damage.isEmpty()) {
        {
            HistoryStore store;
            QVERIFY(store.Open(path, HistoryStore::Access::ReadWrite, nullptr));
            std::vector<BlockSample> blocks;
            for (int s = 0; s < 600; ++s)
                blocks.push_back(Block(kT0 + s * 1000, 20, {{20, quint16(s)}}));
            QVERIFY(store.Append(blocks, {}));
        }
        if (damage == u"truncated")
            QVERIFY(QFile::resize(path, 1000));
    } else if (setupSql.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    } else {
        // The SQL rows build their database with SQLite directly, not through the store, so it
        // carries only the marks the SQL itself sets.
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, setupSql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // The folder and the file open to everyone but for the right a case takes away.
    const QFile::Permissions all = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner |
                                   QFile::ExeGroup | QFile::ExeOther;
    const QFile::Permissions write = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // Read and execute for everyone on folder and file; write is withheld from the folder only for
    // "read-only folder" and from the file only for "read-only file".
    QVERIFY(QFile::setPermissions(folder, damage == u"read-only folder" ? all : all | write));
    QVERIFY(QFile::setPermissions(path, damage == u"read-only file" ? all : all | write));
    // Another process holds the file (a write of an exclusive connection) beyond the busy time-out.
    sqlite3* holder = nullptr;
    // An exclusive transaction on a connection in exclusive locking mode holds the lock until the
    // ROLLBACK below, so both of the child's opens meet a locked file.
    if (damage == u"locked") {
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &holder), SQLITE_OK);
        QCOMPARE(sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);
    }
    // The hash is taken after all setup, so it covers only what the refused opens might change.
    const QByteArray before = FileHash(path);
    for (HistoryStore::Access access : {HistoryStore::Access::ReadWrite, HistoryStore::Access::ReadOnly}) {
        const QString expected = access == HistoryStore::Access::ReadWrite ? reason : readReason;
        // Only the read-only rows drop the superuser's rights, as those refusals rest on file
        // permissions that bind no superuser.
        const QString result = OpenElsewhere(path, access, damage.startsWith(u"read-only"));
        // Skipped where the child could not give up the rights, since a superuser would then open
        // a read-only file for writing.
        if (result == QLatin1String(kNoRightsToGiveUp))
            QSKIP(kNoRightsToGiveUp);
        if (expected.isEmpty()) {
            QCOMPARE(result, QStringLiteral("opened"));
            continue;
        }
        // The answer must be a refusal, contain the expected words and name the file's path.
        QVERIFY2(result.startsWith(u"refused: ") && result.contains(expected) && result.contains(path),
                 qPrintable(result));
    }
    // The lock is released only after both tries, so both children met it.
    if (holder) {
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
    }
    QCOMPARE(FileHash(path), before);
    // A refused open must not even leave a write-ahead log beside the file.
    if (damage.isEmpty())
        QVERIFY(!QFile::exists(path + "-wal"));
}

// A file with version 1's schema, opened for writing, is carried to version 2, with minute rows
// computed from its blocks.
void TestHistory::migratesVersion1() {
    const QString path = m_dir.filePath(QStringLiteral("v1.sqlite"));
    {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        QString why;
        // The store's own code writes version 1's schema, so the test holds no copy of that SQL.
        QVERIFY2(HistoryStore::CreateSchemaVersion(db, 1, &why), qPrintable(why));
        // Two minutes of a version 1 recording, one block of currents every second.
        QByteArray sql = "INSERT INTO device VALUES (1, 'COM4', 1);";
        // reg20 is 100 + s, so the first minute holds 100 to 159 and the second 160 to 219; reg23
        // is 3800 in every row.
        for (int s = 0; s < 120; ++s)
            sql +=
                "INSERT INTO reading (device, block, time_ms, reg20, reg21, reg22, reg23) VALUES (1, 20, " +
                QByteArray::number(kT0 + s * 1000) + ", " + QByteArray::number(100 + s) + ", 0, 0, 3800);";
        QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    QCOMPARE(Query(path, "PRAGMA user_version"), QStringLiteral("1"));
    HistoryStore store;
    QString why;
    QVERIFY2(store.Open(path, HistoryStore::Access::ReadWrite, &why), qPrintable(why));
    QCOMPARE(store.SchemaVersion(), 2);
    QCOMPARE(AllBlocks(store).size(), 120);
    const QList<MinuteRow> minutes = AllMinutes(store, 1);
    QCOMPARE(minutes.size(), 2);
    // For the second minute: 60 blocks, low 160, high 219 and a sum of (160 + 219) × 30, sixty
    // values averaging 189.5.
    const size_t r = size_t(Quantity::CurrentR);
    QCOMPARE(minutes[1].utcMs, kT0 + 60000);
    QCOMPARE(minutes[1].counts[2], 60);
    QCOMPARE(minutes[1].min[r], 160);
    QCOMPARE(minutes[1].max[r], 219);
    QCOMPARE(minutes[1].sum[r], qint64((160 + 219) * 30));
    // Closing leaves the new version in the file's header, which Query then reads from outside.
    store.Close();
    QCOMPARE(Query(path, "PRAGMA user_version"), QStringLiteral("2"));
    // The first minute's mean of 129.5 raw, scaled by ten as register 20's current, reads 12.95 in
    // the minutes view.
    QCOMPARE(Query(path, "SELECT current_r_a_mean FROM minutes ORDER BY time LIMIT 1"),
             QStringLiteral("12.95"));
}

// After a trim removes the blocks, their minute rows still hold each minute's low, high and sum,
// so a one-second spike stays in the trend.
void TestHistory::retentionKeepsSpikeAsMaximum() {
    const QString path = m_dir.filePath(QStringLiteral("retention.sqlite"));
    HistoryStore store;
    QString why;
    QVERIFY2(store.Open(path, HistoryStore::Access::ReadWrite, &why), qPrintable(why));
    // Three minutes at 100.0 A, with a one-second spike to 250.0 A in the second; alarms TEMP MAX for
    // ten seconds of it; the device running half of the third.
    std::vector<BlockSample> blocks;
    // Each second gives three blocks: currents at t, alarms and temperature 300 ms later, run at
    // 600 ms; second 95 carries the spike, seconds 100 to 109 the alarm bit 0x10, seconds from 150
    // on the run bit.
    for (int s = 0; s < 180; ++s) {
        const qint64 t = kT0 + s * 1000;
        blocks.push_back(Block(t, 20, {{20, quint16(s == 95 ? 2500 : 1000)}, {23, 3800}}));
        blocks.push_back(Block(t + 300, 10, {{13, quint16(s >= 100 && s < 110 ? 0x10 : 0)}, {12, 40}}));
        blocks.push_back(Block(t + 600, 0, {{3, quint16(s >= 150 ? 1 : 0)}}));
    }
    // One more, 15 days on: blocks before it by more than 14 days go at the next trim.
    blocks.push_back(Block(kT0 + 15 * kDay, 20, {{20, 1000}}));
    // One event is written so the two-year trim below can show events going too.
    QVERIFY(store.Append(blocks, {{kT0, kDevice, EventKind::PortOpen, "/dev/ttyUSB0"}}));
    // Writes the rows of the minutes no later block has closed yet.
    QVERIFY(store.CatchUpMinutes());
    const int id = *store.DeviceId(kDevice);

    // Trimming at the newest block's time keeps only blocks within 14 days of it, here that one
    // block; the three minutes keep their rows, with the new block's minute four rows.
    QVERIFY(store.Trim(kT0 + 15 * kDay));
    QCOMPARE(store.LastTrimMs(), kT0 + 15 * kDay);
    QList<StoredBlock> left = AllBlocks(store);
    QCOMPARE(left.size(), 1);
    QCOMPARE(left[0].utcMs, kT0 + 15 * kDay);
    const QList<MinuteRow> minutes = AllMinutes(store, id);
    QCOMPARE(minutes.size(), 4);
    const size_t r = size_t(Quantity::CurrentR);
    QCOMPARE(minutes[1].min[r], 1000);
    QCOMPARE(minutes[1].max[r], 2500);
    // 59 seconds at 1000 and one at 2500; alarmsAny is 0x10 and alarmsAll 0, since only ten of the
    // minute's sixty blocks carried the bit.
    QCOMPARE(minutes[1].sum[r], qint64(59 * 1000 + 2500));
    QCOMPARE(minutes[0].max[r], 1000);
    QCOMPARE(minutes[1].alarmsAny, 0x10);
    QCOMPARE(minutes[1].alarmsAll, 0);
    QCOMPARE(minutes[2].alarmsAny, 0);
    const size_t run = size_t(Quantity::Run);
    // Run was 1 for seconds 150 to 179, half of the third minute: sum 30, low 0, high 1.
    QCOMPARE(minutes[2].sum[run], qint64(30));
    QCOMPARE(minutes[2].min[run], 0);
    QCOMPARE(minutes[2].max[run], 1);

    // The trend over those minutes, at any width, still reaches 250.0 A, and shows the alarm.
    for (int columns : {1, 2, 3, 500}) {
        const TrendData trend = QueryTrend(store, id, kT0, kT0 + 3 * 60000, columns, {Quantity::CurrentR});
        QVERIFY(trend.anyMinuteRows);
        double highest = 0;
        for (const QPointF& p : trend.series[0].Points())
            highest = std::max(highest, p.y());
        QCOMPARE(highest, 250.0);
        QVERIFY(std::any_of(trend.alarms.begin(), trend.alarms.end(), [](quint16 a) { return a == 0x10; }));
    }

    // Two years on, the minute rows and events go too.
    QVERIFY(store.Append({Block(kT0 + 2 * 365 * kDay + kDay, 20, {{20, 1000}})}, {}));
    QVERIFY(store.Trim(kT0 + 2 * 365 * kDay + kDay));
    QCOMPARE(AllMinutes(store, id).size(), 2); // the block's 15 days on, and the new one's
    int events = 0;
    store.ForEachEvent(0, kNoLimitFrom, kNoLimitTo, [&](const StoredEvent&) { ++events; });
    QCOMPARE(events, 0);
    QCOMPARE(Query(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
}

void TestHistory::clockAheadKeepsTheHistory() {
    // The trim counts back from the newest record, not from a clock set years ahead at start.
    const QString path = m_dir.filePath(QStringLiteral("clock-ahead.sqlite"));
    HistoryStore store;
    QVERIFY(store.Open(path, HistoryStore::Access::ReadWrite, nullptr));
    std::vector<BlockSample> blocks;
    for (int day = 0; day < 20; ++day)
        blocks.push_back(Block(kT0 + day * kDay, 20, {{20, quint16(day)}}));
    QVERIFY(store.Append(blocks, {{kT0, kDevice, EventKind::PortOpen, "/dev/ttyUSB0"}}));
    const qint64 newest = kT0 + 19 * kDay;
    // First a "now" ten years past the newest block, then the newest block's own time: both trims
    // must keep the same rows.
    for (qint64 now : {newest + 10 * 365 * kDay, newest}) {
        QVERIFY(store.Trim(now));
        // The newest 14 days of blocks (days 5 to 19), every minute row and the event.
        const QList<StoredBlock> left = AllBlocks(store);
        // Day 5 lies exactly 14 days before day 19 and is kept; days 0 to 4 go, while all 20
        // minute rows and the event stay.
        QCOMPARE(left.size(), 15);
        QCOMPARE(left.first().utcMs, kT0 + 5 * kDay);
        QCOMPARE(AllMinutes(store, 1).size(), 20);
        int events = 0;
        store.ForEachEvent(0, kNoLimitFrom, kNoLimitTo, [&](const StoredEvent&) { ++events; });
        QCOMPARE(events, 1);
    }
}

void TestHistory::minuteRowsAfterCrash() {
    // A recording that ended without writing the minute rows of its last minutes (a crash) gets them
    // when the file is next opened for writing and trimmed.
    const QString path = m_dir.filePath(QStringLiteral("crash-minutes.sqlite"));
    {
        HistoryStore store;
        QVERIFY(store.Open(path, HistoryStore::Access::ReadWrite, nullptr));
        // The second block, 61 s on, falls in the next minute and closes the first minute's row;
        // its own minute is left without a row when the store goes out of scope.
        QVERIFY(store.Append({Block(kT0, 20, {{20, 10}}), Block(kT0 + 61000, 20, {{20, 30}})}, {}));
    }
    HistoryStore store;
    QVERIFY(store.Open(path, HistoryStore::Access::ReadWrite, nullptr));
    QCOMPARE(AllMinutes(store, 1).size(), 1); // the first minute, closed by the second's block
    // Trim writes the missing row, whose high is that block's 30.
    QVERIFY(store.Trim(kT0 + 62000));
    const QList<MinuteRow> minutes = AllMinutes(store, 1);
    QCOMPARE(minutes.size(), 2);
    QCOMPARE(minutes[1].max[size_t(Quantity::CurrentR)], 30);
}

void TestHistory::minuteRowKeepsUpWithLateBlocks_data() {
    QTest::addColumn<bool>("reopen");
    // A block for a minute whose row is written: the clock set back while recording, or a recording
    // started again within the minute the last one closed (and killed before it left that minute).
    QTest::newRow("clock set back") << false;
    QTest::newRow("recording again in the same minute") << true;
}

void TestHistory::minuteRowKeepsUpWithLateBlocks() {
    QFETCH(bool, reopen);
    const QString path = m_dir.filePath(QStringLiteral("late-%1.sqlite").arg(reopen));
    HistoryStore store;
    QVERIFY(store.Open(path, HistoryStore::Access::ReadWrite, nullptr));
    std::vector<BlockSample> blocks;
    // Without a reopen, 90 blocks close minute 0 with 60 of them; with one, 30 blocks and
    // CatchUpMinutes write minute 0's row early, and the store is opened again over the same file.
    for (int s = 0; s < (reopen ? 30 : 90); ++s)
        blocks.push_back(Block(kT0 + s * 1000, 20, {{20, 1000}}));
    QVERIFY(store.Append(blocks, {}));
    if (reopen) {
        QVERIFY(store.CatchUpMinutes());
        QVERIFY(store.Open(path, HistoryStore::Access::ReadWrite, nullptr));
    }
    QCOMPARE(AllMinutes(store, 1).value(0).max[size_t(Quantity::CurrentR)], 1000);
    // A block 40.5 s into minute 0, whose row is already written; the row must take it in, with
    // one more block and a high of 2500.
    QVERIFY(store.Append({Block(kT0 + 40500, 20, {{20, 2500}})}, {}));
    store.Close();
    // Reopened read-only so the row is read back from the file.
    QVERIFY(store.Open(path, HistoryStore::Access::ReadOnly, nullptr));
    const MinuteRow row = AllMinutes(store, 1).value(0);
    QCOMPARE(row.utcMs, kT0);
    // The count at index 2 is compared, block 20 being the only block here: 60 or 30 blocks
    // before, plus the late one.
    QCOMPARE(row.counts[2], (reopen ? 30 : 60) + 1);
    QCOMPARE(row.max[size_t(Quantity::CurrentR)], 2500);
}

void TestHistory::eventsFromTransitions_data() {
    QTest::addColumn<QList<BlockSample>>("blocks");
    QTest::addColumn<QStringList>("events");
    const DeviceKey second{QStringLiteral("/dev/ttyUSB0"), 2};
    // A block 10 whose register 13, the alarm register, holds `bits`, for the device each row
    // chooses.
    const auto alarms = [](quint16 bits, const DeviceKey& d = kDevice) {
        return Block(kT0, 10, {{13, bits}}, d);
    };
    // A block 0 whose register 3 holds the run switch, read by its bit 0.
    const auto run = [](quint16 reg3) { return Block(kT0, 0, {{3, reg3}}); };
    QTest::newRow("quiet at first sight") << QList<BlockSample>{alarms(0), run(0)} << QStringList{};
    // A device's first block gives "state-at-start" events for what is already on, 0x105 being
    // bits 0, 2 and 8; a quiet first block gives none.
    QTest::newRow("alarms at first sight")
        << QList<BlockSample>{alarms(0x105)}
        << QStringList{"state-at-start PWER", "state-at-start S", "state-at-start CUUR SHO"};
    QTest::newRow("set then cleared") << QList<BlockSample>{alarms(0), alarms(0x10), alarms(0x10), alarms(0)}
                                      << QStringList{"alarm-set TEMP MAX", "alarm-clear TEMP MAX"};
    // 0x001 then 0x0C2: bit 0 clears and bits 1, 6 and 7 set, the events in bit order.
    QTest::newRow("several at once") << QList<BlockSample>{alarms(0x001), alarms(0x0C2)}
                                     << QStringList{"state-at-start PWER", "alarm-clear PWER", "alarm-set R",
                                                    "alarm-set CUUR MAX", "alarm-set CUUR PLO"};
    // 0x1FF sets bits 0 to 8, one event per alarm name; bits 9 to 15, 0xFE00 in the next row, have
    // no names and give nothing.
    QTest::newRow("every name") << QList<BlockSample>{alarms(0), alarms(0x1FF)}
                                << QStringList{
                                       "alarm-set PWER",     "alarm-set R",        "alarm-set S",
                                       "alarm-set T",        "alarm-set TEMP MAX", "alarm-set TEMP LOA",
                                       "alarm-set CUUR MAX", "alarm-set CUUR PLO", "alarm-set CUUR SHO"};
    QTest::newRow("bits above the LEDs") << QList<BlockSample>{alarms(0), alarms(0xFE00)} << QStringList{};
    QTest::newRow("run and stop") << QList<BlockSample>{run(0), run(1), run(1), run(0)}
                                  << QStringList{"run", "stop"};
    QTest::newRow("running at first sight") << QList<BlockSample>{run(1), run(1), run(0), run(1)}
                                            << QStringList{"state-at-start run", "stop", "run"};
    // Only bit 0 counts: 2 reads as stopped, 3 as running, 0xFFFE as stopped again.
    QTest::newRow("only bit 0 runs") << QList<BlockSample>{run(0), run(2), run(3), run(0xFFFE)}
                                     << QStringList{"run", "stop"};
    // Blocks 20 and 0 holding 0x10 in their first register change no alarm state, so the second
    // alarms(0x10) is no transition.
    QTest::newRow("other blocks leave the state")
        << QList<BlockSample>{alarms(0x10), Block(kT0, 20, {{20, 0x10}}), Block(kT0, 0, {{0, 0x10}}),
                              alarms(0x10)}
        << QStringList{"state-at-start TEMP MAX"};
    // Each device keeps its own state: the second device's first block gives a start state too,
    // though the first device showed the same bit.
    QTest::newRow("each device its own state")
        << QList<BlockSample>{alarms(0x10), alarms(0x10, second), alarms(0, second), alarms(0x10, second)}
        << QStringList{"state-at-start TEMP MAX", "state-at-start TEMP MAX", "alarm-clear TEMP MAX",
                       "alarm-set TEMP MAX"};
}

// Each block is made into the traffic record of its read and fed in order; every record must come
// back as the block it was made from, and each event must carry that block's time and device.
void TestHistory::eventsFromTransitions() {
    QFETCH(QList<BlockSample>, blocks);
    QFETCH(QStringList, events);
    EventDetector detector;
    std::vector<HistoryEvent> seen;
    for (const BlockSample& b : blocks) {
        const EventDetector::Output out = detector.OnTraffic(ReadRecord(b), b.device.port);
        QVERIFY(out.block.has_value());
        QCOMPARE(out.block->registers, b.registers);
        QCOMPARE(out.block->device, b.device);
        for (const HistoryEvent& e : out.events) {
            QCOMPARE(e.utcMs, b.utcMs);
            QCOMPARE(e.device, b.device);
        }
        seen.insert(seen.end(), out.events.begin(), out.events.end());
    }
    QCOMPARE(Texts(seen), events);
}

// One block-10 reply per row; only an accepted reply that starts at register 10 and keeps all 25
// bytes is recorded.
void TestHistory::refusedRepliesRecordNothing_data() {
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("firstRegister");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("accepted") << int(Verdict::Accepted) << 10 << 25 << true;
    for (Verdict v : {Verdict::Crc, Verdict::Address, Verdict::Function, Verdict::Count, Verdict::Short,
                      Verdict::Exception, Verdict::Unexpected, Verdict::Oversize})
        QTest::newRow(VerdictKeyword(v)) << int(v) << 10 << 25 << false;
    QTest::newRow("not a block's start") << int(Verdict::Accepted) << 5 << 25 << false;
    QTest::newRow("cut short") << int(Verdict::Accepted) << 10 << 24 << false;
}

void TestHistory::refusedRepliesRecordNothing() {
    QFETCH(int, verdict);
    QFETCH(int, firstRegister);
    QFETCH(int, length);
    QFETCH(bool, recorded);
    EventDetector detector;
    // The block carries alarm bit 0x10, so a recorded first block gives exactly one start-state
    // event and an unrecorded one none.
    TrafficRecord r = ReadRecord(Block(kT0, 10, {{13, 0x10}}), Verdict(verdict));
    r.firstRegister = quint16(firstRegister);
    // Cut to `length` bytes; 24 drops the last byte of the full reply.
    r.bytes.truncate(length);
    const EventDetector::Output out = detector.OnTraffic(r, kDevice.port);
    QCOMPARE(out.block.has_value(), recorded);
    QCOMPARE(out.events.size(), size_t(recorded ? 1 : 0));
}

namespace {

// One thing the line or the port does on the way of a command, as the detector is told of it.
struct FateStep {
    // The record handed to OnTraffic; unused when `closePort` is set.
    TrafficRecord record;
    // When set, the step is a port closing passed to OnPort instead of a record.
    bool closePort = false;
};

// A record of the write of `value` to `reg` handed to the port at `sentUs` (steady clock): the request
// itself, or its answer.
FateStep Write(TrafficDirection direction, Verdict verdict, quint16 value, qint64 sentUs, quint8 reg = 4) {
    // Function 0x06, a single-register write of `value` to `reg`; `sentUs` is kept as requestUs,
    // and only reads asked after it may decide the write, as the row "a read asked before the
    // write" shows.
    TrafficRecord r = Record(direction, verdict, 0x06, reg, value, kT0);
    r.requestUs = sentUs;
    return {r};
}

// An answer to the read of `block` requested at `requestUs`.
FateStep Read(quint8 block, std::initializer_list<std::pair<int, quint16>> regs, qint64 requestUs,
              Verdict verdict = Verdict::Accepted, quint8 address = 1) {
    // A read reply of `block` from `address`, requested at `requestUs` on the steady clock.
    TrafficRecord r = ReadRecord(Block(kT0, block, regs, DeviceKey{kDevice.port, address}), verdict);
    r.requestUs = requestUs;
    return {r};
}

} // namespace

// Registers the step list so rows can carry it.
Q_DECLARE_METATYPE(QList<FateStep>)

void TestHistory::commandFates_data() {
    QTest::addColumn<QList<FateStep>>("steps");
    QTest::addColumn<QStringList>("events");
    using D = TrafficDirection;
    using V = Verdict;
    // A write of 250 to register 4 handed to the port at 100 µs, then the same write with its
    // answer missing.
    const FateStep sent = Write(D::Tx, V::Sent, 250, 100);
    const FateStep lost = Write(D::Missing, V::NoReply, 250, 100);
    const QString unconfirmed = QStringLiteral("command-unconfirmed register 4 value 250 reason noreply");
    const QString heldByDevice =
        QStringLiteral("command-confirmed register 4 value 250 reason read held 250");
    // An exception answer with code 2, shown in the event as "02".
    FateStep exception = Write(D::Rx, V::Exception, 250, 100);
    exception.record.exceptionCode = 2;
    // A step with no record, only a port closing.
    FateStep closed;
    closed.closePort = true;

    // Answered at once: what a later read holds changes nothing.
    QTest::newRow("clean echo") << QList<FateStep>{sent, Write(D::Rx, V::Confirmed, 250, 100),
                                                   Read(0, {{4, 240}}, 200)}
                                << QStringList{"command-confirmed register 4 value 250"};
    // An exception answer refuses the command at once; the later read holding 250 changes nothing.
    QTest::newRow("exception") << QList<FateStep>{sent, exception, Read(0, {{4, 250}}, 200)}
                               << QStringList{"command-refused register 4 value 250 reason exception 02"};
    // The port refusing the write decides it as well, with no answer and no read.
    QTest::newRow("port refused") << QList<FateStep>{Write(D::Tx, V::Refused, 250, 100),
                                                     Read(0, {{4, 250}}, 200)}
                                  << QStringList{"command-refused register 4 value 250 reason port"};

    // Echo lost or garbled: the next read of the register decides.
    QTest::newRow("lost echo, read holds the value")
        << QList<FateStep>{sent, lost, Read(0, {{4, 250}}, 200)} << QStringList{unconfirmed, heldByDevice};
    // A lost echo leaves the command unconfirmed; the next read of block 0 asked after the write
    // decides: 250 held confirms it, 240 refuses it naming the value held.
    QTest::newRow("lost echo, read holds another value")
        << QList<FateStep>{sent, lost, Read(0, {{4, 240}}, 200)}
        << QStringList{unconfirmed, "command-refused register 4 value 250 reason read held 240"};
    QTest::newRow("garbled echo, read holds the value")
        << QList<FateStep>{sent, Write(D::Rx, V::Crc, 250, 100), Read(0, {{4, 250}}, 200)}
        << QStringList{"command-unconfirmed register 4 value 250 reason crc", heldByDevice};
    QTest::newRow("garbled echo, read holds another value")
        << QList<FateStep>{sent, Write(D::Rx, V::Function, 250, 100), Read(0, {{4, 0}}, 200)}
        << QStringList{"command-unconfirmed register 4 value 250 reason function",
                       "command-refused register 4 value 250 reason read held 0"};
    QTest::newRow("echo of another value")
        << QList<FateStep>{sent, Write(D::Rx, V::Echo, 250, 100), Read(0, {{4, 250}}, 200)}
        << QStringList{"command-unconfirmed register 4 value 250 reason echo", heldByDevice};
    // A clean echo after a garbled one confirms without waiting for a read; the read of 240 then
    // changes nothing.
    QTest::newRow("garbled, then the clean echo")
        << QList<FateStep>{sent, Write(D::Rx, V::Crc, 250, 100), Write(D::Rx, V::Confirmed, 250, 100),
                           Read(0, {{4, 240}}, 200)}
        << QStringList{"command-unconfirmed register 4 value 250 reason crc",
                       "command-confirmed register 4 value 250"};

    // What does not settle it.
    QTest::newRow("reads of other blocks")
        << QList<FateStep>{sent, lost, Read(10, {{10, 250}}, 200), Read(20, {{20, 250}}, 300),
                           Read(0, {{4, 250}}, 400)}
        << QStringList{unconfirmed, heldByDevice};
    // A read asked at 50 µs, before the write at 100 µs, decides nothing even though it holds
    // another value; only the later read does.
    QTest::newRow("a read asked before the write")
        << QList<FateStep>{sent, lost, Read(0, {{4, 240}}, 50), Read(0, {{4, 250}}, 200)}
        << QStringList{unconfirmed, heldByDevice};
    // A read refused by its CRC check decides nothing either.
    QTest::newRow("a refused read") << QList<FateStep>{sent, lost, Read(0, {{4, 240}}, 200, V::Crc),
                                                       Read(0, {{4, 250}}, 300)}
                                    << QStringList{unconfirmed, heldByDevice};
    // A read from address 2 is another device's and leaves address 1's command open.
    QTest::newRow("another slave's read")
        << QList<FateStep>{sent, lost, Read(0, {{4, 240}}, 200, V::Accepted, 2), Read(0, {{4, 250}}, 300)}
        << QStringList{unconfirmed, heldByDevice};
    // A newer write to the same register at 150 µs takes the register over; its clean echo
    // confirms 260, and the older command gets no later event.
    QTest::newRow("a newer command to the register")
        << QList<FateStep>{sent, lost, Write(D::Tx, V::Sent, 260, 150), Write(D::Rx, V::Confirmed, 260, 150),
                           Read(0, {{4, 260}}, 200)}
        << QStringList{unconfirmed, "command-confirmed register 4 value 260"};
    // Closing the port ends the open command with no verdict; the read after it decides nothing.
    QTest::newRow("the port closed") << QList<FateStep>{sent, lost, closed, Read(0, {{4, 250}}, 200)}
                                     << QStringList{unconfirmed, "port-close /dev/ttyUSB0"};

    // Several at once, each by its own register; the run switch by bit 0 as the panel shows it, where a
    // stop (1) done shows the plant stopped (0) and a start (0) done shows it running (1).
    QTest::newRow("each register its own fate")
        << QList<FateStep>{sent,
                           lost,
                           Write(D::Tx, V::Sent, 1, 150, 3),
                           Write(D::Rx, V::Short, 1, 150, 3),
                           Write(D::Tx, V::Sent, 7, 160, 5),
                           Write(D::Missing, V::NoReply, 7, 160, 5),
                           Read(0, {{3, 0}, {4, 250}, {5, 7}}, 200)}
        << QStringList{unconfirmed,
                       "command-unconfirmed register 3 value 1 reason short",
                       "command-unconfirmed register 5 value 7 reason noreply",
                       heldByDevice,
                       "command-confirmed register 3 value 1 reason read held 0",
                       "command-confirmed register 5 value 7 reason read held 7"};
    // 0x0101 is 257 with bit 0 set, so a stop is refused and a start confirmed by the same read,
    // which, as the device's first block 0, also gives the start state "run".
    QTest::newRow("stop not done, by bit 0")
        << QList<FateStep>{Write(D::Tx, V::Sent, 1, 100, 3), Write(D::Missing, V::NoReply, 1, 100, 3),
                           Read(0, {{3, 0x0101}}, 200)}
        << QStringList{"command-unconfirmed register 3 value 1 reason noreply",
                       "command-refused register 3 value 1 reason read held 257", "state-at-start run"};
    QTest::newRow("start done, by bit 0")
        << QList<FateStep>{Write(D::Tx, V::Sent, 0, 100, 3), Write(D::Missing, V::NoReply, 0, 100, 3),
                           Read(0, {{3, 0x0101}}, 200)}
        << QStringList{"command-unconfirmed register 3 value 0 reason noreply",
                       "command-confirmed register 3 value 0 reason read held 257", "state-at-start run"};
}

void TestHistory::commandFates() {
    QFETCH(QList<FateStep>, steps);
    QFETCH(QStringList, events);
    EventDetector detector;
    std::vector<HistoryEvent> seen;
    for (int i = 0; i < steps.size(); ++i) {
        // Each step at a time of its own: an event carries the time of the step that decided it.
        const qint64 at = kT0 + 1000 * i;
        std::vector<HistoryEvent> out;
        if (steps[i].closePort) {
            out = {detector.OnPort(PortChange::Closed, kDevice, at)};
        } else {
            TrafficRecord r = steps[i].record;
            r.utcMs = at;
            const EventDetector::Output o = detector.OnTraffic(r, kDevice.port);
            // A step gives a block only for an accepted read, function 0x03; writes, refusals and
            // missing answers give none.
            QCOMPARE(o.block.has_value(), r.function == 0x03 && r.verdict == Verdict::Accepted);
            out = o.events;
        }
        for (const HistoryEvent& e : out) {
            QCOMPARE(e.utcMs, at);
            QCOMPARE(e.device, kDevice);
        }
        seen.insert(seen.end(), out.begin(), out.end());
    }
    QCOMPARE(Texts(seen), events);
}

void TestHistory::commandDetails() {
    // The operator's command, sent or held back by the communication box.
    EventDetector detector;
    // OnCommand gives one event for the operator's command; a command held back adds "reason
    // commoff", and a sender's name follows "by".
    QCOMPARE(Texts(detector.OnCommand(kDevice, 4, 250, true, kT0)),
             QStringList{"command register 4 value 250"});
    QCOMPARE(Texts(detector.OnCommand(kDevice, 3, 1, false, kT0)),
             QStringList{"command register 3 value 1 reason commoff"});
    QCOMPARE(Texts(detector.OnCommand(kDevice, 4, 800, true, kT0, QStringLiteral("mqtt:alice"))),
             QStringList{"command register 4 value 800 by mqtt:alice"});

    // Every detail reads back as it was written, to the last field.
    using R = CommandDetail::Reason;
    // Fields in the order the rows fill them: register and value, then reason and verdict, then an
    // exception code, a held value and a sender's name; Text then Parse must give the same detail
    // back.
    const QList<CommandDetail> details = {
        {0, 595},
        {3, 1, R::CommOff},
        {65535, 65535, R::Port},
        {4, 250, R::Answer, Verdict::NoReply},
        {4, 250, R::Answer, Verdict::Crc},
        {5, 12, R::Answer, Verdict::Exception, 0xAB},
        {4, 250, R::Read, Verdict::Confirmed, 0, 240},
        {4, 800, R::None, Verdict::Confirmed, 0, 0, QStringLiteral("mqtt:alice")},
        {5, 12, R::Answer, Verdict::Exception, 0x02, 0, QStringLiteral("mqtt")},
    };
    for (const CommandDetail& d : details)
        QCOMPARE(CommandDetail::Parse(d.Text()), std::optional<CommandDetail>(d));
    // Details of earlier panels keep what follows the command; anything else is no command's.
    const std::optional<CommandDetail> old = CommandDetail::Parse(u"register 4 value 250; answer: crc");
    QVERIFY(old);
    QCOMPARE(old->reason, R::None);
    QCOMPARE(old->rest, QStringLiteral("; answer: crc"));
    QCOMPARE(old->Text(), QStringLiteral("register 4 value 250; answer: crc"));
    // A reason that does not parse fully is kept whole in `rest`, leading space included.
    QCOMPARE(CommandDetail::Parse(u"register 4 value 250 reason read held x")->rest,
             QStringLiteral(" reason read held x"));
    // Texts without "register N value M" in that order, a register above 65535, or an empty text
    // are no command's details.
    for (const char* text : {"TEMP MAX", "register 4", "register 70000 value 1", "value 4 register 250", ""})
        QVERIFY2(!CommandDetail::Parse(QString::fromLatin1(text)), text);
}

void TestHistory::linkLostAndRestored() {
    EventDetector detector;
    QStringList seen;
    const auto feed = [&](const TrafficRecord& r) {
        seen << Texts(detector.OnTraffic(r, kDevice.port).events);
    };
    // A read poll of address 1 with no answer.
    const auto miss = [&] { feed(Record(TrafficDirection::Missing, Verdict::NoReply, 0x03, 0, 10, kT0)); };
    // An accepted read reply from address 1.
    const auto answer = [&] { feed(ReadRecord(Block(kT0, 0, {}))); };
    miss();
    miss();
    answer(); // two in a row are not yet a lost link
    miss();
    // Another slave's missing answers do not count.
    feed(Record(TrafficDirection::Missing, Verdict::NoReply, 0x03, 0, 10, kT0, 2));
    feed(Record(TrafficDirection::Missing, Verdict::NoReply, 0x03, 0, 10, kT0, 2));
    // The answer before began the count again, and address 2's misses do not count: this miss is
    // the second.
    miss();
    QVERIFY(seen.isEmpty());
    // A refused answer is a poll without an accepted reply, as a missing one is.
    feed(ReadRecord(Block(kT0, 0, {}), Verdict::Crc));
    // The third unanswered poll in a row gives one link-lost event naming the count.
    QCOMPARE(seen, QStringList{"link-lost 3 polls unanswered"});
    miss();
    miss();
    miss();
    // More misses while the link is lost add nothing.
    QCOMPARE(seen.size(), 1);
    answer();
    answer();
    // Two accepted answers give a single link-restored event.
    QCOMPARE(seen, (QStringList{"link-lost 3 polls unanswered", "link-restored"}));
    // Port changes and recording start and stop come straight from their methods, with the port or
    // the text passed as the detail.
    const HistoryEvent port = detector.OnPort(PortChange::Vanished, kDevice, kT0);
    QCOMPARE(Texts({port}), QStringList{"port-vanished /dev/ttyUSB0"});
    QCOMPARE(Texts({detector.OnRecording(true, kDevice, "z7panel 1.0", kT0),
                    detector.OnRecording(false, kDevice, "SIGTERM", kT0)}),
             (QStringList{"recording-started z7panel 1.0", "recording-stopped SIGTERM"}));
    // Every kind is read back from its keyword.
    for (int k = 0; k < kEventKindCount; ++k)
        QCOMPARE(EventKindFromKeyword(QString::fromLatin1(EventKindKeyword(EventKind(k)))),
                 std::optional<EventKind>(EventKind(k)));
}

void TestHistory::csvFormat_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << "C";
    QTest::newRow("comma decimal") << "de_DE";
}

void TestHistory::csvFormat() {
    QFETCH(QString, locale);
    // The default QLocale and the C library's locale are saved and both restored by the guard
    // below, so later cases format numbers as before.
    const QLocale saved;
    QLocale::setDefault(QLocale(locale));
    const QByteArray savedC = std::setlocale(LC_ALL, nullptr);
    // Where the system has the locale, the C library's formatting uses a comma too.
    std::setlocale(LC_ALL, (locale + ".UTF-8").toLatin1().constData());
    const auto restore = qScopeGuard([&] {
        QLocale::setDefault(saved);
        std::setlocale(LC_ALL, savedC.constData());
    });
    // Checks the default locale took effect; the CSV below must be the same bytes in both rows,
    // with decimal points whatever the locale.
    QCOMPARE(QLocale().toString(1.5), locale == "C" ? QStringLiteral("1.5") : QStringLiteral("1,5"));

    const QString path = m_dir.filePath(QStringLiteral("csv-%1.sqlite").arg(locale));
    HistoryStore store;
    QVERIFY(store.Open(path, HistoryStore::Access::ReadWrite, nullptr));
    // A device key holding a comma and quotes, which the CSV must quote with each quote doubled.
    const DeviceKey odd{QStringLiteral("tcp://host,\"a\""), 9};
    QVERIFY(
        store.Append({Block(kT0 + 123, 0, {{0, 1234}, {3, 3}, {4, 1000}, {5, 5}}),
                      Block(kT0 + 1001, 10, {{10, 655}, {11, 1000}, {12, 150}, {13, 0x105}, {15, 3800}}),
                      Block(kT0 + 2002, 20, {{20, 1}, {21, 22}, {22, 333}, {23, 65535}}),
                      Block(kT0 + 3000, 20, {{20, 7}}, odd)},
                     {{kT0 + 5, kDevice, EventKind::AlarmSet, QStringLiteral("TEMP MAX")},
                      {kT0 + 6, odd, EventKind::CommandRefused, QStringLiteral("register 4 value 250; crc")},
                      {kT0 + 7, kDevice, EventKind::Run, QString()}}));

    QBuffer readings;
    readings.open(QIODevice::WriteOnly);
    QString why;
    QVERIFY2(WriteReadingsCsv(store, 0, kNoLimitFrom, kNoLimitTo, readings, &why), qPrintable(why));
    // Every line has all columns, blank where the block holds no such quantity, and ends with
    // CRLF; 655 in register 10 reads 65.5 and 0x105 in register 13 reads 261.
    QCOMPARE(readings.data(),
             QByteArray(
                 "time,device,block,input_setting_pct,run,max_output_pct,min_output_pct,input_pct,output_pct,"
                 "temperature_c,alarms,full_scale_v,current_r_a,current_s_a,current_t_a,voltage_v\r\n"
                 "2026-12-10T08:00:00.123Z,/dev/ttyUSB0#1,0,12.34,1,100.0,0.5,,,,,,,,,\r\n"
                 "2026-12-10T08:00:01.001Z,/dev/ttyUSB0#1,10,,,,,65.5,100.0,150,261,380.0,,,,\r\n"
                 "2026-12-10T08:00:02.002Z,/dev/ttyUSB0#1,20,,,,,,,,,,0.1,2.2,33.3,6553.5\r\n"
                 "2026-12-10T08:00:03.000Z,\"tcp://host,\"\"a\"\"#9\",20,,,,,,,,,,0.7,0.0,0.0,0.0\r\n"));

    // A span: from inclusive, to exclusive; one device.
    QBuffer span;
    span.open(QIODevice::WriteOnly);
    // From included, to excluded: of the blocks at 1001 and 2002 ms only the first is written, so
    // header and block give two CRLFs.
    QVERIFY(WriteReadingsCsv(store, *store.DeviceId(kDevice), kT0 + 1001, kT0 + 2002, span, &why));
    QCOMPARE(span.data().count("\r\n"), 2);
    QVERIFY(span.data().contains("08:00:01.001Z"));

    QBuffer events;
    events.open(QIODevice::WriteOnly);
    QVERIFY(WriteEventsCsv(store, 0, kNoLimitFrom, kNoLimitTo, events, &why));
    QCOMPARE(events.data(), QByteArray("time,device,kind,detail\r\n"
                                       "2026-12-10T08:00:00.005Z,/dev/ttyUSB0#1,alarm-set,TEMP MAX\r\n"
                                       "2026-12-10T08:00:00.006Z,\"tcp://host,\"\"a\"\"#9\",command-refused,"
                                       "register 4 value 250; crc\r\n"
                                       "2026-12-10T08:00:00.007Z,/dev/ttyUSB0#1,run,\r\n"));

    // Writes the row of the recording's only minute, which no later block has closed.
    QVERIFY(store.CatchUpMinutes());
    QBuffer minutes;
    minutes.open(QIODevice::WriteOnly);
    QVERIFY(WriteMinutesCsv(store, *store.DeviceId(kDevice), kNoLimitFrom, kNoLimitTo, minutes, &why));
    // Splitting on '\n' gives the header, one row and an empty tail.
    const QList<QByteArray> lines = minutes.data().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith("time,device,blocks,input_setting_pct_min,input_setting_pct_mean,"));
    // The minute holds three blocks; each quantity gives min, mean and max, the mean with more
    // decimals, as 12.34, 12.3400, 12.34.
    QVERIFY2(
        lines[1].startsWith("2026-12-10T08:00:00.000Z,/dev/ttyUSB0#1,3,12.34,12.3400,12.34,1,1.00,1,100.0,"),
        lines[1].constData());
    QVERIFY(lines[1].endsWith(",6553.5,6553.500,6553.5\r"));
}

void TestHistory::trendCsvHasEveryBlockKept() {
    // Three weeks of a device, a block of currents every minute on the minute, its minute rows written,
    // trimmed to 14 days of blocks; then two blocks in a minute whose row is not written yet.
    const QString path = m_dir.filePath(QStringLiteral("trend-csv.sqlite"));
    HistoryStore store;
    QVERIFY(store.Open(path, HistoryStore::Access::ReadWrite, nullptr));
    const DeviceKey other{QStringLiteral("COM9"), 3};
    std::vector<BlockSample> blocks;
    // 30240 minutes, one block each; the other device's single alarm block lies in the first
    // minute.
    const int minutes = 21 * 24 * 60;
    for (int m = 0; m < minutes; ++m)
        blocks.push_back(Block(kT0 + m * 60000LL, 20, {{20, quint16(m % 1000)}}));
    blocks.push_back(Block(kT0 + 5000, 10, {{13, 0x10}}, other));
    QVERIFY(store.Append(blocks, {}));
    const qint64 last = kT0 + (minutes - 1) * 60000LL;
    // Trimming at the last block's time keeps blocks from last − 14 days on, 14 × 24 × 60 + 1 of
    // them, and the minute rows of all.
    QVERIFY(store.Trim(last));
    // Two blocks in the minute after the last, whose row is not written yet.
    QVERIFY(store.Append({Block(last + 60000, 20, {{20, 2500}}), Block(last + 61000, 10, {{13, 0x21}})}, {}));
    const int id = *store.DeviceId(kDevice);
    const qint64 oldest = *store.OldestBlock(id);
    QCOMPARE(oldest, last - 14 * kDay);

    // Ten minutes before the oldest block to the end: three lines for each minute row, then every block.
    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    QString why;
    // From ten minutes before the oldest block: ten minute rows of three lines each, then every
    // kept block, 30 + 20161 + 2 lines after the header.
    QVERIFY2(WriteTrendCsv(store, id, oldest - 600000, last + 120000, csv, &why), qPrintable(why));
    QList<QByteArray> lines = csv.data().split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.takeFirst() + '\n', ReadingsCsvHeader());
    QCOMPARE(lines.size(), 3 * 10 + 14 * 24 * 60 + 1 + 2);
    // The value register 20 had in the first minute shown, since the block of minute m holds m mod
    // 1000.
    const int before = int((oldest - 600000 - kT0) / 60000) % 1000;
    const QByteArray minuteStart = IsoUtcMs(oldest - 600000).toLatin1() + ",/dev/ttyUSB0#1,";
    QCOMPARE(lines[0],
             minuteStart + "min,,,,,,,,,," + CsvValue(Quantity::CurrentR, before) + ",0.0,0.0,0.0\r");
    // A minute of one block has that block's value as its mean, shown with two more decimals.
    QCOMPARE(lines[1], minuteStart + "mean,,,,,,,,,," + CsvValue(Quantity::CurrentR, before) +
                           "00,0.000,0.000,0.000\r");
    QCOMPARE(lines[2],
             minuteStart + "max,,,,,,,,,," + CsvValue(Quantity::CurrentR, before) + ",0.0,0.0,0.0\r");
    QVERIFY2(lines[30].startsWith(IsoUtcMs(oldest).toLatin1() + ",/dev/ttyUSB0#1,20,"),
             lines[30].constData());
    for (int i = 30; i < lines.size(); ++i)
        QVERIFY2(!lines[i].contains(",min,") && !lines[i].contains(",max,"), lines[i].constData());
    // The newest minute, which has no row yet, and nothing of the other device.
    QCOMPARE(lines.last(),
             IsoUtcMs(last + 61000).toLatin1() + ",/dev/ttyUSB0#1,10,,,,,0.0,0.0,0,33,0.0,,,,\r");
    // The last line is the block 10 of the open minute, 0x21 shown as 33; no line names the other
    // device.
    QVERIFY(!csv.data().contains("COM9"));

    // Where only minute rows are left, they alone; the alarms' bits at any time and throughout.
    QVERIFY(store.CatchUpMinutes());
    QBuffer rows;
    rows.open(QIODevice::WriteOnly);
    // The other device's block was trimmed, leaving only its minute row; alarm 0x10 shows as 16 in
    // min and max, and the mean leaves the alarms blank.
    QVERIFY(WriteTrendCsv(store, *store.DeviceId(other), kNoLimitFrom, kNoLimitTo, rows, &why));
    QCOMPARE(rows.data().count("\r\n"), 1 + 3);
    QVERIFY2(rows.data().contains(",COM9#3,min,,,,,0.0,0.0,0,16,0.0,,,,\r\n") &&
                 rows.data().contains(",COM9#3,mean,,,,,0.000,0.000,0.00,,0.000,,,,\r\n") &&
                 rows.data().contains(",COM9#3,max,,,,,0.0,0.0,0,16,0.0,,,,\r\n"),
             rows.data().constData());

    // The minute rows of every device, in time order.
    QBuffer all;
    all.open(QIODevice::WriteOnly);
    // Up to 120 s after kT0: the first two minutes, ordered by time, then by device within a
    // minute.
    QVERIFY(WriteMinutesCsv(store, 0, kNoLimitFrom, kT0 + 120000, all, &why));
    QVERIFY(all.data().startsWith(MinutesCsvHeader()));
    QStringList order;
    for (const QByteArray& line : all.data().split('\n').mid(1, 3))
        order << QString::fromLatin1(line.left(line.indexOf(',', 25)));
    QCOMPARE(order, (QStringList{"2026-12-10T08:00:00.000Z,/dev/ttyUSB0#1", "2026-12-10T08:00:00.000Z,COM9#3",
                                 "2026-12-10T08:01:00.000Z,/dev/ttyUSB0#1"}));
    QCOMPARE(all.data().count("\r\n"), 1 + 3);
}

void TestHistory::trendDrawsBlocksWhereTheyAreKept() {
    // A recording that starts within a minute: its minute row must not be drawn before its first block.
    const QString path = m_dir.filePath(QStringLiteral("trend-start.sqlite"));
    HistoryStore store;
    QVERIFY(store.Open(path, HistoryStore::Access::ReadWrite, nullptr));
    std::vector<BlockSample> blocks;
    // Blocks from 48 s to 179 s, register 20 holding the second, so the first reads 4.8 and the
    // last 17.9.
    for (int s = 48; s < 180; ++s)
        blocks.push_back(Block(kT0 + s * 1000, 20, {{20, quint16(s)}}));
    QVERIFY(store.Append(blocks, {}));
    QVERIFY(store.CatchUpMinutes());
    const TrendData trend = QueryTrend(store, 1, kT0 - 300000, kT0 + 180000, 800, {Quantity::CurrentR});
    QVERIFY(!trend.anyMinuteRows);
    const QList<QPointF> points = trend.series[0].Points();
    // The first point is the first block, not the start of its minute.
    QCOMPARE(points.first(), QPointF(double(kT0 + 48000), 4.8));
    QCOMPARE(points.last(), QPointF(double(kT0 + 179000), 17.9));

    // Alarms read every three seconds shade every column between two readings; a pause ends them.
    std::vector<BlockSample> alarms;
    // Alarm blocks every 3 s from 200 s to 227 s, then one alone at 260 s.
    for (int s = 0; s < 30; s += 3)
        alarms.push_back(Block(kT0 + 200000 + s * 1000, 10, {{13, 0x10}}));
    alarms.push_back(Block(kT0 + 260000, 10, {{13, 0x10}}));
    QVERIFY(store.Append(alarms, {}));
    const TrendData shaded = QueryTrend(store, 1, kT0 + 200000, kT0 + 270000, 700, {});
    const auto shadedAt = [&](qint64 t) {
        return shaded.alarms[size_t(ColumnReducer(kT0 + 200000, kT0 + 270000, 700).Column(t))];
    };
    // Every column from 200 s to 227 s is shaded, the 3 s between readings bridged; at 240 s, in
    // the 33 s gap, none.
    for (qint64 t = kT0 + 200000; t <= kT0 + 227000; t += 100)
        QCOMPARE(shadedAt(t), quint16(0x10));
    QCOMPARE(shadedAt(kT0 + 240000), quint16(0));
    QCOMPARE(shadedAt(kT0 + 260000), quint16(0x10));

    // A span of a month: the two whole minutes with rows inside the column are drawn from their rows;
    // the first minute (it starts before the first block) and the newest minute rows from the blocks.
    const TrendData month = QueryTrend(store, 1, kT0 - 20 * kDay, kT0 + 10 * kDay, 800, {Quantity::CurrentR});
    QVERIFY(!month.anyMinuteRows);
    // Blocks are drawn from the first one on; the column keeps its low, the first block's 4.8, and
    // its high, 17.9 from the row of the minute starting at 120 s, placed at that minute's start.
    QCOMPARE(month.blocksFrom, kT0 + 48000);
    QCOMPARE(month.minutesForBlocks, 2);
    QCOMPARE(month.series[0].Points(),
             (QList<QPointF>{{double(kT0 + 48000), 4.8}, {double(kT0 + 120000), 17.9}}));
}

void TestHistory::trendColumnsFromMinuteRows_data() {
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QList<Quantity>>("quantities");
    QTest::addColumn<bool>("wide");
    const QList<Quantity> currents{Quantity::CurrentS, Quantity::Voltage, Quantity::Temperature};
    const QList<Quantity> all{Quantity::CurrentR,      Quantity::CurrentS,    Quantity::CurrentT,
                              Quantity::Voltage,       Quantity::Temperature, Quantity::OutputQuantity,
                              Quantity::InputQuantity, Quantity::InputSetting};
    // Six hours after kT0.
    const qint64 end = kT0 + 6 * 3600000;
    // 21600 s over 100 columns gives 216 s per column, whose borders are the multiples of 216 the
    // spikes sit on.
    QTest::newRow("whole recording, 100 columns") << kT0 << end << 100 << all << true;
    // Eight hourly columns, from an hour before the recording to an hour after it.
    QTest::newRow("a column per hour") << kT0 - 3600000 << end + 3600000 << 8 << currents << true;
    // A span whose ends fall within minutes, not on their borders.
    QTest::newRow("span inside minutes") << kT0 + 17000 << end - 23000 << 150 << all << true;
    // 200 columns over six hours are 108 s each, and no minute rows are expected to be used.
    QTest::newRow("narrow columns") << kT0 << end << 200 << currents << false;
    QTest::newRow("alarm register drawn")
        << kT0 << end << 100 << QList<Quantity>{Quantity::CurrentR, Quantity::Alarms} << false;
}

void TestHistory::trendColumnsFromMinuteRows() {
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(int, columns);
    QFETCH(QList<Quantity>, quantities);
    QFETCH(bool, wide);
    // Six hours of noisy blocks with spikes, a block a second in turn, paused for ten minutes; alarms
    // that come and go. Spikes also sit on both sides of minute borders, of the borders of the 100 and
    // of the hourly columns below, and of the pause. One minute lost its row (a crash, and no start
    // since to catch up). The recording stopped in its last minute, whose row was written then, and
    // went on in that minute with spikes. At the end the clock was set back by over an hour for two
    // blocks with spikes and an alarm, into a minute that had its row.
    const QString path = m_dir.filePath(QStringLiteral("trend-minutes.sqlite"));
    // Seconds after kT0: the minute whose row is deleted at 3 h, the end at 6 h, the 30 s before
    // the end appended after a reopen, and the set-back blocks at 5000 s plus their block number.
    constexpr qint64 kLost = 3 * 3600, kEnd = 6 * 3600, kGoneOn = kEnd - 30, kSetBack = 5000;
    // Built once, on the first row, together with the file; later rows read the same file and
    // compare against the same blocks.
    static std::vector<BlockSample> blocks;
    if (blocks.empty()) {
        // Each pair straddles a border: minutes (1799, 1800), columns of 216 s, hours, and the
        // pause's ends 7199 and 7800.
        const std::set<qint64> spikes = {1799,         1800,     4199,         4200,     216 * 7 - 1, 216 * 7,
                                         216 * 23 - 1, 216 * 23, 216 * 61 - 1, 216 * 61, 3599,        3600,
                                         14399,        14400,    7199,         7800};
        // A fixed seed, so every run builds the same recording.
        QRandomGenerator random(7);
        for (qint64 s = 0; s < kEnd; ++s) {
            // The ten-minute pause, seconds 7200 to 7799.
            if (s >= 7200 && s < 7800)
                continue;
            // Blocks 0, 10 and 20 in turn by the second.
            const quint8 block = quint8(10 * (s % 3));
            std::array<quint16, 10> regs{};
            for (quint16& r : regs)
                r = quint16(1000 + random.bounded(100));
            // About one block in 200 gets a single outlier of 5000 or 3.
            if (random.bounded(200) == 0)
                regs[size_t(random.bounded(10))] = quint16(random.bounded(2) ? 5000 : 3);
            // Index 3 of block 10 is register 13, the alarms: mostly 0, about one block in 40 a
            // single bit from 0 to 8.
            if (block == 10)
                regs[3] = random.bounded(40) == 0 ? quint16(1 << random.bounded(9)) : 0;
            // Whole blocks at 7000 or 1 by the second's parity: the lost minute's first six
            // seconds, the last ten seconds and each spike.
            if ((s >= kLost && s < kLost + 6) || s >= kEnd - 10 || spikes.count(s))
                regs.fill(s % 2 ? 7000 : 1);
            // Time jittered by under 900 ms within its second, so blocks stay in time order.
            BlockSample b = Block(kT0 + s * 1000 + random.bounded(900), block, {});
            b.registers = regs;
            blocks.push_back(b);
        }
        // Splits 30 s before the end: the first part is written and its minutes caught up, the
        // store reopened, then the rest appended.
        const auto split = std::find_if(blocks.begin(), blocks.end(), [&](const BlockSample& b) {
            return b.utcMs >= kT0 + kGoneOn * 1000;
        });
        const std::vector<BlockSample> first(blocks.begin(), split), then(split, blocks.end());
        std::vector<BlockSample> setBack;
        for (quint8 block : {quint8(10), quint8(20)}) {
            // Blocks at 5010.95 s and 5020.95 s, long before the end, all registers 2 or 9000 and
            // alarm bit 8 set; they land in minutes that already have rows.
            BlockSample b = Block(kT0 + (kSetBack + block) * 1000 + 950, block, {});
            b.registers.fill(block == 10 ? 2 : 9000);
            b.registers[3] = 0x100;
            setBack.push_back(b);
            // Also kept in `blocks`, so the expected cells include them.
            blocks.push_back(b);
        }
        HistoryStore store;
        QVERIFY(store.Open(path, HistoryStore::Access::ReadWrite, nullptr));
        QVERIFY(store.Append(first, {}));
        QVERIFY(store.CatchUpMinutes());
        QVERIFY(store.Open(path, HistoryStore::Access::ReadWrite, nullptr));
        QVERIFY(store.Append(then, {}));
        QVERIFY(store.Append(setBack, {}));
        store.Close();
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        // Deleting the row of the minute at 3 h leaves it as a crash would, with blocks but no
        // row.
        const QByteArray lost =
            "DELETE FROM minute WHERE time_ms = " + QByteArray::number(kT0 + kLost * 1000);
        QCOMPARE(sqlite3_exec(db, lost.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        // Exactly one row had that time.
        QCOMPARE(sqlite3_changes(db), 1);
        sqlite3_close(db);
    }

    HistoryStore store;
    QVERIFY(store.Open(path, HistoryStore::Access::ReadOnly, nullptr));
    // The default source may use minute rows; TrendSource::Blocks reads blocks only; both must
    // give the same cells.
    const TrendData fast = QueryTrend(store, 1, from, to, columns, quantities);
    const TrendData exact = QueryTrend(store, 1, from, to, columns, quantities, TrendSource::Blocks);
    // Minute rows are used for the wide rows only, and never by the blocks-only query.
    QCOMPARE(fast.minutesForBlocks > 0, wide);
    QCOMPARE(exact.minutesForBlocks, 0);
    QVERIFY(!fast.anyMinuteRows);
    // Each column's lowest and highest value of each quantity, straight from the blocks recorded.
    for (int i = 0; i < quantities.size(); ++i) {
        const Quantity q = quantities[i];
        // Expected low and high per column straight from the blocks; a column with none stays at
        // infinity, matching cell.any being false.
        std::vector<double> low(size_t(columns), qInf()), high(size_t(columns), -qInf());
        const ColumnReducer grid(from, to, columns);
        for (const BlockSample& b : blocks) {
            const int c = grid.Column(b.utcMs);
            // A negative column is a block outside the span.
            if (c < 0 || b.block != Info(q).block)
                continue;
            // The raw register at the quantity's offset within its block, scaled as the store
            // scales it.
            const double v = ScaledValue(q, b.registers[size_t(Info(q).reg - b.block)]);
            low[size_t(c)] = std::min(low[size_t(c)], v);
            high[size_t(c)] = std::max(high[size_t(c)], v);
        }
        for (const TrendData* trend : {&fast, &exact}) {
            for (int c = 0; c < columns; ++c) {
                const ColumnReducer::Cell& cell = trend->series[size_t(i)].Cells()[size_t(c)];
                QCOMPARE(cell.any, low[size_t(c)] != qInf());
                if (cell.any) {
                    QCOMPARE(cell.low, low[size_t(c)]);
                    QCOMPARE(cell.high, high[size_t(c)]);
                }
            }
        }
    }
    // The alarm bits of each column: in wide columns exactly those read in it; in narrow ones they are
    // also held between readings, the same whichever way the columns were read.
    QCOMPARE(fast.alarms, exact.alarms);
    if (wide) {
        // For wide columns, the OR of the masked alarm bits of each column's block-10 blocks.
        std::vector<quint16> alarms(size_t(columns), 0);
        const ColumnReducer grid(from, to, columns);
        for (const BlockSample& b : blocks)
            if (const int c = grid.Column(b.utcMs); c >= 0 && b.block == 10)
                alarms[size_t(c)] |= quint16(b.registers[3] & kAlarmMask);
        QCOMPARE(fast.alarms, alarms);
    }
    // The set-back blocks' bit 8 shows in some column in every row, each span covering 5010 s.
    QVERIFY(std::any_of(fast.alarms.begin(), fast.alarms.end(), [](quint16 a) { return a & 0x100; }));
}

void TestHistory::docsAgreeWithTheTable() {
    // The user's page on the history names each quantity with the register and scale the panel uses,
    // and the alarms by the names above their LEDs.
    QFile page(qEnvironmentVariable("Z7_SOURCE_DIR") + QStringLiteral("/docs/history.md"));
    // QVERIFY2 names the file when it cannot be opened; the source folder comes from an
    // environment variable.
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
    const QString text = QString::fromUtf8(page.readAll());
    for (const QuantityInfo& q : kQuantities) {
        // Bit quantities are shown by their bits, the others by their divisor, as "÷ 10".
        const QString scale = q.kind == QuantityKind::Bit    ? QStringLiteral("bit 0")
                              : q.kind == QuantityKind::Bits ? QStringLiteral("bits 0 to 8")
                                                             : QStringLiteral("÷ %1").arg(q.divisor);
        // One Markdown table row per quantity: key, register, scale, unit, block and label, in
        // that order and spacing.
        const QString row = QStringLiteral("| `%1` | %2 | %3 | %4 | %5 | %6 |")
                                .arg(QLatin1String(q.key))
                                .arg(q.reg)
                                .arg(scale, QString::fromUtf8(q.unit))
                                .arg(q.block)
                                .arg(QString::fromUtf8(q.label));
        QVERIFY2(text.contains(row), qPrintable(row));
    }
    for (int k = 0; k < kAlarmCount; ++k) {
        // Each alarm as its bit number followed by its name in backticks.
        const QString name = QStringLiteral("%1 `%2`").arg(k).arg(QLatin1String(kAlarmNames[size_t(k)]));
        QVERIFY2(text.contains(name), qPrintable(name));
    }
    // and every kind of event in its list of events.
    for (int k = 0; k < kEventKindCount; ++k) {
        const QString kind = QStringLiteral("`%1`").arg(QLatin1String(EventKindKeyword(EventKind(k))));
        QVERIFY2(text.contains(kind), qPrintable(kind));
    }
    // The README shows the export's header as the program writes it.
    QFile readme(qEnvironmentVariable("Z7_SOURCE_DIR") + QStringLiteral("/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    // The header without its line end must stand on a line of its own.
    QVERIFY(readme.readAll().contains("\n" + ReadingsCsvHeader().trimmed() + "\n"));
}

void TestHistory::reductionKeepsEveryExtreme_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("samples");
    // Column counts from 1 to 1920 against 5 or 10000 samples, so some columns get many samples
    // and some none.
    for (int columns : {1, 7, 640, 1920})
        for (int samples : {5, 10000})
            QTest::newRow(qPrintable(QStringLiteral("%1 columns, %2 samples").arg(columns).arg(samples)))
                << columns << samples;
}

void TestHistory::reductionKeepsEveryExtreme() {
    QFETCH(int, columns);
    QFETCH(int, samples);
    // A noisy signal with one-sample spikes up and down at random places.
    QRandomGenerator random(42);
    // One sample per second at a random time within it, so time order follows the index.
    const qint64 from = kT0, to = kT0 + qint64(samples) * 1000;
    std::vector<std::pair<qint64, double>> data;
    for (int i = 0; i < samples; ++i) {
        double v = 100.0 + random.bounded(10.0);
        // About one sample in 50 is a spike, up or down, its value unique by its index.
        if (random.bounded(50) == 0)
            v = random.bounded(2) ? 900.0 + i : -500.0 - i;
        data.emplace_back(from + i * 1000 + random.bounded(1000), v);
    }
    ColumnReducer reducer(from, to, columns);
    for (const auto& [t, v] : data)
        reducer.Add(t, v);
    const QList<QPointF> points = reducer.Points();
    // At most four points per column, whatever the number of samples.
    QVERIFY(points.size() <= 4 * columns);
    for (int i = 1; i < points.size(); ++i)
        QVERIFY(points[i].x() >= points[i - 1].x());
    // Every column's lowest and highest sample is among the points drawn in that column.
    std::vector<double> low(size_t(columns), qInf()), high(size_t(columns), -qInf());
    for (const auto& [t, v] : data) {
        // Every sample lies within [from, to), so its column is a valid index.
        const int c = reducer.Column(t);
        low[size_t(c)] = std::min(low[size_t(c)], v);
        high[size_t(c)] = std::max(high[size_t(c)], v);
    }
    std::vector<double> drawnLow(size_t(columns), qInf()), drawnHigh(size_t(columns), -qInf());
    for (const QPointF& p : points) {
        const int c = reducer.Column(qint64(p.x()));
        drawnLow[size_t(c)] = std::min(drawnLow[size_t(c)], p.y());
        drawnHigh[size_t(c)] = std::max(drawnHigh[size_t(c)], p.y());
    }
    // A column without samples stays at infinity on both sides, drawn and expected alike.
    QCOMPARE(drawnLow, low);
    QCOMPARE(drawnHigh, high);
}

// Runs the cases without a GUI application object.
QTEST_GUILESS_MAIN(TestHistory)
#include "tst_History.moc"
