// A learner's learning record as the tutor's file record.db, for their
// browser: the tutor's own schema (tutor/common/record_schema.h) in a
// fresh SQLite database, as bytes.
#pragma once
#include <string>

#include "store.h"

std::string record_file(const store::Record& r);
