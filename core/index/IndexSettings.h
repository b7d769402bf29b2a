// The trips index's settings (group "Trips" of the stored settings) with their defaults:
//   gapSeconds      180    recordings closer than this form one trip
//   brakingG        0.45   hard braking
//   accelerationG   0.35   hard acceleration
//   corneringG      0.45   hard cornering
//   speedLimitKmh   100    speeding (held for speedingSeconds, default 5)
//   server          ""     postgresql://user:password@host:port/database for a shared index
//   database        ""     the local index file (default: trips.sqlite in the user's data folder)
// Used by the trips command and window.
#pragma once

#include "core/index/DrivingEvents.h"
#include "core/index/TripIndex.h"

#include <string>

struct TripSettings {
    int64_t gapMs = 0;
    EventThresholds thresholds;
    std::string server;
    std::string localPath;
};

TripSettings ReadTripSettings();
// $XDG_DATA_HOME/Quillent/trips.sqlite (~/.local/share/Quillent/trips.sqlite).
std::string DefaultTripIndexPath();

// Opens the index the settings name: the shared server when one is set (falling back to the
// local file with a notice when it cannot be used), else the local file.
std::unique_ptr<TripIndex> OpenTripIndex(const TripSettings& settings, std::string* error,
                                         std::string* notice);
