#pragma once

/// The one "Game.dat" record, with its defaults until the file is read.
class BasicGameData {};
