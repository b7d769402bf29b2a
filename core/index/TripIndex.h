// The trips index: per recording of a card or folder its outline, decimated track, figures,
// bounding box and driving events, in an SQLite file in the user's data folder (WAL, writes in
// transactions, an R*Tree of the boxes) or on a PostgreSQL server shared by several PCs.
// Used by the card indexer (writes), the trips command and window (reads).
//
// Threading: one TripIndex is one database connection and belongs to the thread that opened it;
// a background indexer opens its own on the same location.
#pragma once

#include "core/index/DrivingEvents.h"
#include "core/index/IndexSchema.h"
#include "core/index/TrackSummary.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where an index lives.
struct IndexLocation {
    SqlDialect dialect = SqlDialect::Sqlite;
    std::string sqlitePath; // SQLite: the database file
    std::string host;       // PostgreSQL
    int port = 5432;
    std::string database;
    std::string user;
    std::string password;
    int connectTimeoutSeconds = 5;

    static IndexLocation sqlite(const std::string& path);
    // "postgresql://user:password@host:port/database"; nothing and *error set when it is no such URL.
    static std::optional<IndexLocation> fromServerUrl(const std::string& url, std::string* error);
    // For messages: the file, or "user@host:port/database" (never the password).
    std::string describe() const;
};

// What the index holds of one recording.
struct IndexedRecording {
    int64_t id = 0;
    std::string card; // the card or folder it was indexed under
    std::string path; // absolute
    std::string name; // file name
    int kind = 1;     // RecordingKind
    int64_t startUtcMs = 0;
    bool gpsClock = false; // start from the GPS clock rather than the file name
    int64_t lengthMs = 0;
    int channels = 0;
    int64_t sizeBytes = 0;
    int64_t mtimeMs = 0;
    bool hasGps = false;
    double distanceM = 0;
    double maxKmh = 0;
    double meanKmh = 0;
    std::optional<BoundingBox> box;
    std::vector<TrackPoint> track; // decimated; utcMs filled from startUtcMs
    std::string eventsKey;         // thresholds the events were found with
    std::vector<DrivingEvent> events;
};

// A recording whose route passed within the radius of a point, and the moment it was closest.
struct PlaceHit {
    int64_t recordingId = 0;
    std::string path;
    int64_t offsetMs = 0;
    double distanceM = 0;
};

struct FileStamp {
    int64_t sizeBytes = 0;
    int64_t mtimeMs = 0;
    std::string eventsKey;
};

class TripIndex {
public:
    // The index must be given up (a damaged file that cannot be set aside, a server that is down).
    // `notice` receives a message the user should read even when the index opened (a damaged file
    // was set aside and a new one started, an index of another version was started again).
    static std::unique_ptr<TripIndex> open(const IndexLocation& location, std::string* error,
                                           std::string* notice = nullptr);
    // A PostgreSQL location that cannot be reached falls back to the SQLite file `fallbackPath`,
    // with a message in *notice saying so.
    static std::unique_ptr<TripIndex> openWithFallback(const IndexLocation& location,
                                                       const std::string& fallbackPath, std::string* error,
                                                       std::string* notice);
    ~TripIndex();
    TripIndex(const TripIndex&) = delete;
    TripIndex& operator=(const TripIndex&) = delete;

    const IndexLocation& location() const { return m_location; }
    SqlDialect dialect() const { return m_location.dialect; }
    const std::string& lastError() const { return m_error; }

    // Writes happen inside one transaction at a time.
    bool begin();
    bool commit();
    void rollback();

    // Replaces what the index holds for rec.path (its events with it); sets rec.id. `knownId`
    // (from stamps()) spares looking the path up: 0 when the path is new, -1 when unknown.
    bool putRecording(IndexedRecording& rec, int64_t knownId = -1);
    bool removeRecording(int64_t id);

    // Size, time and thresholds of every recording indexed under `card`, by path.
    std::map<std::string, std::pair<int64_t, FileStamp>> stamps(const std::string& card);
    // Every recording indexed under `card` (every card when empty), by start; tracks and events
    // decoded when asked.
    std::vector<IndexedRecording> recordings(const std::string& card, bool withTracks = true);
    // Recordings of `card` (every card when empty) whose route passed within `radiusM` of a point.
    std::vector<PlaceHit> recordingsNear(double lat, double lon, double radiusM,
                                         const std::string& card = {});
    // Drops every table and starts an empty index (rebuild from scratch; tests of a shared server).
    bool clear();

private:
    TripIndex() = default;
    bool connect(std::string* error);
    bool prepareSchema(std::string* error, std::string* notice, bool* damaged);
    bool exec(const std::string& sql);
    bool failed(const class QString& what, const class QSqlError& error);
    // The statements of the indexer's loop, prepared once per connection.
    class QSqlQuery& statement(int which);
    class QSqlDatabase& db();

    // The connection and its prepared statements (Qt SQL stays inside the core library).
    struct Connection;
    IndexLocation m_location;
    std::unique_ptr<Connection> m_connection;
    std::string m_error;
};

// The thread's QCoreApplication is needed for the database drivers; the command-line tool and
// tests create one when there is none.
void EnsureCoreApplication();
