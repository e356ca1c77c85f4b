#pragma once

/// The game's music and sound effects.
class Game_SoundManager {};
