#pragma once

#include <cstdint>

enum DatabaseKind : int32_t { kUserDatabase = 0, kVariableDatabase = 1, kSystemDatabase = 2 };

/// One of the game's three databases, empty until read.
class Database {};
