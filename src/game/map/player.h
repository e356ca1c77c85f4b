#pragma once

/// The player with the followers.
class Game_Player {};
