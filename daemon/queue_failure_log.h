// The failure report of the queue thread's database work (the filling of the
// process queue and the maintenance of the queue table): a lock conflict of
// the database layer, or a message that names a "deadlock", is an expected
// collision with another instance and is logged at debug level; any other
// failure as an error. The queue connection is then tested and rebuilt when
// it is broken. Run by the thread that owns the queue data sets.
#pragma once

#include <exception>
#include <string>

class TDaemonContext;

// Logs ConflictPrefix or ErrorPrefix + the message + ")", then
// CheckDatabaseConnection(QUAdoConnection). Never raises.
void LogQueueDatabaseFailure(TDaemonContext& Context, const std::exception& Error, const std::u16string& ConflictPrefix,
                             const std::u16string& ErrorPrefix);
