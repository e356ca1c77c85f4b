#pragma once

/// The current map.
class Game_MapState {};
