#include "core/index/TripIndex.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

std::atomic<int> g_connections{0};

constexpr int kSqliteBusyTimeoutMs = 5000;
// SQLite result codes that mean the file is no database or a damaged one.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

QVariant optionalDouble(bool has, double value) {
    return has ? QVariant(value) : QVariant(QMetaType(QMetaType::Double));
}

std::string text(const QString& s) {
    return s.toStdString();
}

} // namespace

struct TripIndex::Connection {
    QString name;
    QSqlDatabase db;
    std::vector<std::unique_ptr<QSqlQuery>> statements;
};

QSqlDatabase& TripIndex::db() {
    return m_connection->db;
}

void EnsureCoreApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quillent";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

IndexLocation IndexLocation::sqlite(const std::string& path) {
    IndexLocation l;
    l.dialect = SqlDialect::Sqlite;
    l.sqlitePath = path;
    return l;
}

std::optional<IndexLocation> IndexLocation::fromServerUrl(const std::string& url, std::string* error) {
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid() || (u.scheme() != "postgresql" && u.scheme() != "postgres") || u.host().isEmpty()) {
        *error =
            "The index server \"" + url + "\" is no postgresql://user:password@host:port/database address.";
        return std::nullopt;
    }
    IndexLocation l;
    l.dialect = SqlDialect::Postgres;
    l.host = text(u.host());
    l.port = u.port(5432);
    l.database = text(u.path().mid(1));
    if (l.database.empty())
        l.database = "quillent";
    l.user = text(u.userName());
    l.password = text(u.password());
    return l;
}

std::string IndexLocation::describe() const {
    if (dialect == SqlDialect::Sqlite)
        return sqlitePath;
    return (user.empty() ? "" : user + "@") + host + ":" + std::to_string(port) + "/" + database;
}

std::unique_ptr<TripIndex> TripIndex::open(const IndexLocation& location, std::string* error,
                                           std::string* notice) {
    EnsureCoreApplication();
    std::unique_ptr<TripIndex> index(new TripIndex);
    index->m_location = location;
    if (location.dialect == SqlDialect::Sqlite) {
        const QFileInfo file(QString::fromStdString(location.sqlitePath));
        QDir().mkpath(file.absolutePath());
    }
    if (!index->connect(error))
        return nullptr;
    bool damaged = false;
    if (index->prepareSchema(error, notice, &damaged))
        return index;
    if (!damaged || location.dialect != SqlDialect::Sqlite)
        return nullptr;

    // Set the damaged file aside (with its journal) and start a new one.
    index.reset();
    const QString path = QString::fromStdString(location.sqlitePath);
    const QString aside = path + ".damaged-" + QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss");
    if (!QFile::rename(path, aside)) {
        *error = "The trips index " + location.sqlitePath + " is damaged and cannot be set aside.";
        return nullptr;
    }
    for (const char* suffix : {"-wal", "-shm"})
        if (QFile::exists(path + suffix))
            QFile::rename(path + suffix, aside + suffix);
    const std::string message =
        "The trips index was damaged. It has been set aside as " + text(aside) + " and is being built again.";
    std::string ignored;
    auto fresh = open(location, error, &ignored);
    if (fresh && notice)
        *notice = message;
    return fresh;
}

std::unique_ptr<TripIndex> TripIndex::openWithFallback(const IndexLocation& location,
                                                       const std::string& fallbackPath, std::string* error,
                                                       std::string* notice) {
    std::string why;
    if (auto index = open(location, &why, notice))
        return index;
    if (location.dialect == SqlDialect::Sqlite) {
        *error = why;
        return nullptr;
    }
    auto local = open(IndexLocation::sqlite(fallbackPath), error, notice);
    if (local && notice)
        *notice = "The shared trips index at " + location.describe() + " cannot be used (" + why +
                  "). The local index is used instead.";
    return local;
}

TripIndex::~TripIndex() {
    if (!m_connection)
        return;
    m_connection->statements.clear();
    m_connection->db.close();
    m_connection->db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection->name);
}

bool TripIndex::connect(std::string* error) {
    m_connection = std::make_unique<Connection>();
    m_connection->name = QString("quillent-trips-%1").arg(++g_connections);
    QSqlDatabase& database = m_connection->db;
    if (m_location.dialect == SqlDialect::Sqlite) {
        database = QSqlDatabase::addDatabase("QSQLITE", m_connection->name);
        if (!database.isValid()) {
            *error = "The SQLite driver of Qt SQL is missing.";
            return false;
        }
        database.setDatabaseName(QString::fromStdString(m_location.sqlitePath));
        database.setConnectOptions(QString("QSQLITE_BUSY_TIMEOUT=%1").arg(kSqliteBusyTimeoutMs));
    } else {
        database = QSqlDatabase::addDatabase("QPSQL", m_connection->name);
        if (!database.isValid()) {
            *error = "The PostgreSQL driver of Qt SQL is missing.";
            return false;
        }
        database.setHostName(QString::fromStdString(m_location.host));
        database.setPort(m_location.port);
        database.setDatabaseName(QString::fromStdString(m_location.database));
        database.setUserName(QString::fromStdString(m_location.user));
        database.setPassword(QString::fromStdString(m_location.password));
        database.setConnectOptions(QString("connect_timeout=%1").arg(m_location.connectTimeoutSeconds));
    }
    if (!database.open()) {
        const QString why = db().lastError().databaseText().trimmed();
        *error = "The trips index at " + m_location.describe() +
                 " cannot be opened: " + text(why.isEmpty() ? db().lastError().text() : why);
        return false;
    }
    return true;
}

bool TripIndex::exec(const std::string& sql) {
    QSqlQuery q(db());
    if (!q.exec(QString::fromStdString(sql)))
        return failed(QString::fromStdString(sql.substr(0, 40)), q.lastError());
    return true;
}

bool TripIndex::failed(const QString& what, const QSqlError& error) {
    m_error = text(what) + ": " + text(error.text());
    return false;
}

bool TripIndex::prepareSchema(std::string* error, std::string* notice, bool* damaged) {
    const bool sqlite = m_location.dialect == SqlDialect::Sqlite;
    auto damagedError = [](const QSqlError& e) {
        const int code = e.nativeErrorCode().toInt();
        return code == kSqliteCorrupt || code == kSqliteNotADatabase;
    };
    if (sqlite) {
        QSqlQuery q(db());
        if (!q.exec("PRAGMA quick_check") || !q.next()) {
            *damaged = damagedError(q.lastError());
            *error =
                "The trips index " + m_location.sqlitePath + " cannot be read: " + text(q.lastError().text());
            return false;
        }
        if (q.value(0).toString() != "ok") {
            *damaged = true;
            *error = "The trips index " + m_location.sqlitePath + " is damaged.";
            return false;
        }
        q.finish();
        // WAL: readers go on while the indexer writes, and a killed program leaves the last
        // committed state.
        if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL")) {
            *error = m_error;
            return false;
        }
    }

    // The version, when there is an index already.
    int version = 0;
    {
        QSqlQuery q(db());
        if (q.exec("SELECT value FROM index_meta WHERE name = 'schema'") && q.next())
            version = q.value(0).toInt();
    }
    if (version != 0 && version != kIndexSchemaVersion) {
        // The index only repeats what the cards hold: one of another version is built again.
        if (!begin())
            return (*error = m_error, false);
        for (const auto& sql : IndexDropStatements(m_location.dialect))
            if (!exec(sql))
                return (rollback(), *error = m_error, false);
        if (!commit())
            return (*error = m_error, false);
        if (notice)
            *notice = "The trips index was made by another version of Quillent (" + std::to_string(version) +
                      "). It is being built again.";
    }
    if (version != kIndexSchemaVersion) {
        if (!begin())
            return (*error = m_error, false);
        for (const auto& sql : IndexSchemaStatements(m_location.dialect))
            if (!exec(sql))
                return (rollback(), *error = m_error, false);
        QSqlQuery q(db());
        q.prepare("DELETE FROM index_meta WHERE name = 'schema'");
        q.exec();
        q.prepare("INSERT INTO index_meta (name, value) VALUES ('schema', ?)");
        q.addBindValue(QString::number(kIndexSchemaVersion));
        if (!q.exec()) {
            failed("schema version", q.lastError());
            rollback();
            *error = m_error;
            return false;
        }
        if (!commit())
            return (*error = m_error, false);
    }
    return true;
}

bool TripIndex::begin() {
    if (!db().transaction())
        return failed("begin", db().lastError());
    return true;
}

bool TripIndex::commit() {
    if (!db().commit()) {
        failed("commit", db().lastError());
        db().rollback();
        return false;
    }
    return true;
}

void TripIndex::rollback() {
    db().rollback();
}

namespace {

enum Statement {
    kFind,
    kDeleteEvents,
    kDeleteRecording,
    kDeleteBox,
    kInsert,
    kInsertBox,
    kInsertEvents,
    kStatements
};

const char* const kStatementText[kStatements] = {
    "SELECT id FROM recordings WHERE path = ?",
    "DELETE FROM driving_events WHERE recording_id = ?",
    "DELETE FROM recordings WHERE id = ?",
    "DELETE FROM recording_boxes WHERE id = ?",
    "INSERT INTO recordings (card, path, name, kind, start_ms, gps_clock, length_ms, channels, size_bytes, "
    "mtime_ms, has_gps, distance_m, max_kmh, mean_kmh, min_lat, max_lat, min_lon, max_lon, track, "
    "events_key) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
    "INSERT INTO recording_boxes (id, min_lat, max_lat, min_lon, max_lon) VALUES (?, ?, ?, ?, ?)",
    "INSERT INTO driving_events (recording_id, type, offset_ms, utc_ms, lat, lon, strength) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)",
};

} // namespace

QSqlQuery& TripIndex::statement(int which) {
    auto& statements = m_connection->statements;
    if (statements.empty())
        statements.resize(kStatements);
    auto& q = statements[size_t(which)];
    if (!q) {
        q = std::make_unique<QSqlQuery>(db());
        q->prepare(kStatementText[which]);
    }
    return *q;
}

bool TripIndex::removeRecording(int64_t id) {
    for (int which : {kDeleteEvents, kDeleteRecording, kDeleteBox}) {
        if (which == kDeleteBox && m_location.dialect != SqlDialect::Sqlite)
            continue;
        QSqlQuery& q = statement(which);
        q.addBindValue(QVariant::fromValue<qlonglong>(id));
        if (!q.exec())
            return failed("remove", q.lastError());
        q.finish();
    }
    return true;
}

bool TripIndex::putRecording(IndexedRecording& rec, int64_t knownId) {
    if (knownId < 0) {
        QSqlQuery& find = statement(kFind);
        find.addBindValue(QString::fromStdString(rec.path));
        if (!find.exec())
            return failed("find", find.lastError());
        knownId = find.next() ? find.value(0).toLongLong() : 0;
        find.finish();
    }
    if (knownId > 0 && !removeRecording(knownId))
        return false;

    QSqlQuery& q = statement(kInsert);
    const bool box = rec.box.has_value();
    const BoundingBox b = rec.box.value_or(BoundingBox{});
    for (const QVariant& v : {QVariant(QString::fromStdString(rec.card)),
                              QVariant(QString::fromStdString(rec.path)),
                              QVariant(QString::fromStdString(rec.name)),
                              QVariant(rec.kind),
                              QVariant(qlonglong(rec.startUtcMs)),
                              QVariant(rec.gpsClock ? 1 : 0),
                              QVariant(qlonglong(rec.lengthMs)),
                              QVariant(rec.channels),
                              QVariant(qlonglong(rec.sizeBytes)),
                              QVariant(qlonglong(rec.mtimeMs)),
                              QVariant(rec.hasGps ? 1 : 0),
                              QVariant(rec.distanceM),
                              QVariant(rec.maxKmh),
                              QVariant(rec.meanKmh),
                              optionalDouble(box, b.minLat),
                              optionalDouble(box, b.maxLat),
                              optionalDouble(box, b.minLon),
                              optionalDouble(box, b.maxLon),
                              QVariant(QString::fromStdString(EncodeTrack(rec.track))),
                              QVariant(QString::fromStdString(rec.eventsKey))})
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return failed("insert " + QString::fromStdString(rec.name), q.lastError());
    rec.id = q.value(0).toLongLong();
    q.finish();

    if (box && m_location.dialect == SqlDialect::Sqlite) {
        QSqlQuery& qb = statement(kInsertBox);
        qb.addBindValue(QVariant::fromValue<qlonglong>(rec.id));
        qb.addBindValue(b.minLat);
        qb.addBindValue(b.maxLat);
        qb.addBindValue(b.minLon);
        qb.addBindValue(b.maxLon);
        if (!qb.exec())
            return failed("box", qb.lastError());
        qb.finish();
    }
    if (!rec.events.empty()) {
        QSqlQuery& qe = statement(kInsertEvents);
        QVariantList ids, types, offsets, times, lats, lons, strengths;
        for (const DrivingEvent& e : rec.events) {
            ids << QVariant::fromValue<qlonglong>(rec.id);
            types << QString(DrivingEventName(e.type));
            offsets << QVariant::fromValue<qlonglong>(e.offsetMs);
            times << QVariant::fromValue<qlonglong>(e.utcMs);
            lats << optionalDouble(e.hasPlace, e.lat);
            lons << optionalDouble(e.hasPlace, e.lon);
            strengths << e.strength;
        }
        for (auto* list : {&ids, &types, &offsets, &times, &lats, &lons, &strengths})
            qe.addBindValue(*list);
        if (!qe.execBatch())
            return failed("events", qe.lastError());
        qe.finish();
    }
    return true;
}

std::map<std::string, std::pair<int64_t, FileStamp>> TripIndex::stamps(const std::string& card) {
    std::map<std::string, std::pair<int64_t, FileStamp>> out;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    q.prepare("SELECT id, path, size_bytes, mtime_ms, events_key FROM recordings WHERE card = ?");
    q.addBindValue(QString::fromStdString(card));
    if (!q.exec()) {
        failed("stamps", q.lastError());
        return out;
    }
    while (q.next())
        out[text(q.value(1).toString())] = {
            q.value(0).toLongLong(),
            FileStamp{q.value(2).toLongLong(), q.value(3).toLongLong(), text(q.value(4).toString())}};
    return out;
}

std::vector<IndexedRecording> TripIndex::recordings(const std::string& card, bool withTracks) {
    std::vector<IndexedRecording> out;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    const QString columns =
        "id, card, path, name, kind, start_ms, gps_clock, length_ms, channels, size_bytes, "
        "mtime_ms, has_gps, distance_m, max_kmh, mean_kmh, min_lat, max_lat, min_lon, max_lon, "
        "events_key" +
        QString(withTracks ? ", track" : "");
    if (card.empty()) {
        q.prepare("SELECT " + columns + " FROM recordings ORDER BY start_ms, path");
    } else {
        q.prepare("SELECT " + columns + " FROM recordings WHERE card = ? ORDER BY start_ms, path");
        q.addBindValue(QString::fromStdString(card));
    }
    if (!q.exec()) {
        failed("recordings", q.lastError());
        return out;
    }
    std::map<int64_t, size_t> byId;
    while (q.next()) {
        IndexedRecording r;
        r.id = q.value(0).toLongLong();
        r.card = text(q.value(1).toString());
        r.path = text(q.value(2).toString());
        r.name = text(q.value(3).toString());
        r.kind = q.value(4).toInt();
        r.startUtcMs = q.value(5).toLongLong();
        r.gpsClock = q.value(6).toInt() != 0;
        r.lengthMs = q.value(7).toLongLong();
        r.channels = q.value(8).toInt();
        r.sizeBytes = q.value(9).toLongLong();
        r.mtimeMs = q.value(10).toLongLong();
        r.hasGps = q.value(11).toInt() != 0;
        r.distanceM = q.value(12).toDouble();
        r.maxKmh = q.value(13).toDouble();
        r.meanKmh = q.value(14).toDouble();
        if (!q.value(15).isNull())
            r.box = BoundingBox{q.value(15).toDouble(), q.value(16).toDouble(), q.value(17).toDouble(),
                                q.value(18).toDouble()};
        r.eventsKey = text(q.value(19).toString());
        if (withTracks)
            r.track = DecodeTrack(text(q.value(20).toString()), r.startUtcMs);
        byId[r.id] = out.size();
        out.push_back(std::move(r));
    }
    if (!withTracks || out.empty())
        return out;

    QSqlQuery e(db());
    e.setForwardOnly(true);
    const QString eventColumns = "e.recording_id, e.type, e.offset_ms, e.utc_ms, e.lat, e.lon, e.strength";
    if (card.empty()) {
        e.prepare("SELECT " + eventColumns + " FROM driving_events e ORDER BY e.utc_ms");
    } else {
        e.prepare("SELECT " + eventColumns +
                  " FROM driving_events e JOIN recordings r ON r.id = e.recording_id WHERE r.card = ? "
                  "ORDER BY e.utc_ms");
        e.addBindValue(QString::fromStdString(card));
    }
    if (!e.exec()) {
        failed("events", e.lastError());
        return out;
    }
    while (e.next()) {
        auto it = byId.find(e.value(0).toLongLong());
        DrivingEvent ev;
        if (it == byId.end() || !DrivingEventFromName(text(e.value(1).toString()), &ev.type))
            continue;
        ev.offsetMs = e.value(2).toLongLong();
        ev.utcMs = e.value(3).toLongLong();
        ev.hasPlace = !e.value(4).isNull();
        ev.lat = e.value(4).toDouble();
        ev.lon = e.value(5).toDouble();
        ev.strength = e.value(6).toDouble();
        out[it->second].events.push_back(ev);
    }
    return out;
}

std::vector<PlaceHit> TripIndex::recordingsNear(double lat, double lon, double radiusM,
                                                const std::string& card) {
    std::vector<PlaceHit> out;
    // The box around the circle, in degrees.
    const double dLat = radiusM / 111195.0;
    const double dLon = radiusM / (111195.0 * std::max(0.01, std::cos(lat * M_PI / 180.0)));
    QSqlQuery q(db());
    q.setForwardOnly(true);
    QString sql =
        m_location.dialect == SqlDialect::Sqlite
            ? "SELECT r.id, r.path, r.start_ms, r.track FROM recording_boxes b JOIN recordings r ON "
              "r.id = b.id WHERE b.max_lat >= ? AND b.min_lat <= ? AND b.max_lon >= ? AND b.min_lon <= ?"
            : "SELECT r.id, r.path, r.start_ms, r.track FROM recordings r WHERE r.max_lat >= ? AND "
              "r.min_lat <= ? AND r.max_lon >= ? AND r.min_lon <= ?";
    if (!card.empty())
        sql += " AND r.card = ?";
    q.prepare(sql);
    q.addBindValue(lat - dLat);
    q.addBindValue(lat + dLat);
    q.addBindValue(lon - dLon);
    q.addBindValue(lon + dLon);
    if (!card.empty())
        q.addBindValue(QString::fromStdString(card));
    if (!q.exec()) {
        failed("place", q.lastError());
        return out;
    }
    while (q.next()) {
        const auto track = DecodeTrack(text(q.value(3).toString()), q.value(2).toLongLong());
        PlaceHit best;
        best.distanceM = radiusM + 1;
        for (size_t i = 0; i < track.size(); ++i) {
            // The nearest point of each line piece, with the moment there by time along it.
            const TrackPoint& b = track[i];
            const TrackPoint& a = (i == 0 || b.breakBefore) ? b : track[i - 1];
            const double k = std::cos(lat * M_PI / 180.0);
            const double ax = (a.lon - lon) * k, ay = a.lat - lat, bx = (b.lon - lon) * k, by = b.lat - lat;
            const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
            const double t = len2 > 0 ? std::clamp(-(ax * dx + ay * dy) / len2, 0.0, 1.0) : 0.0;
            const double d = std::hypot(ax + t * dx, ay + t * dy) * 111195.0;
            if (d < best.distanceM) {
                best.distanceM = d;
                best.offsetMs = a.offsetMs + int64_t(std::llround(t * double(b.offsetMs - a.offsetMs)));
            }
        }
        if (best.distanceM <= radiusM) {
            best.recordingId = q.value(0).toLongLong();
            best.path = text(q.value(1).toString());
            out.push_back(best);
        }
    }
    return out;
}

bool TripIndex::clear() {
    m_connection->statements.clear();
    if (!begin())
        return false;
    for (const auto& sql : IndexDropStatements(m_location.dialect))
        if (!exec(sql))
            return (rollback(), false);
    if (!commit())
        return false;
    std::string error;
    bool damaged = false;
    if (!prepareSchema(&error, nullptr, &damaged)) {
        m_error = error;
        return false;
    }
    return true;
}
