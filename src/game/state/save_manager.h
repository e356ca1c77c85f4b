#pragma once

/// The game's saves.
class Game_SaveManager {};
