// The server's tables, the same on SQLite and PostgreSQL, and the steps
// that bring a database to the version this server writes.
#pragma once
#include "db.h"

namespace schema {

// The version this server writes.
int latest();
// The version the database holds (0: none of ours yet).
int version(db::Database& d);
// Brings the database to `to` (the latest by default) in one transaction,
// which other servers starting at the same time wait for; returns the
// version it held before. Throws db::Error, also for a database written by
// a newer server, which is left as it is.
int migrate(db::Database& d, int to = latest());

}  // namespace schema
