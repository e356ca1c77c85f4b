#pragma once

class Game_Character;
class Game_Event;

/// Runs the current route of `c` with the character steps: any number of settings commands, then at most one turn
/// or movement, and nothing while the character moves, jumps or waits.
void RunMoveRoute(Game_Character& c);
/// The same for an event's own route, with the event steps, which fire its touch trigger on the way.
void RunOwnMoveRoute(Game_Event& e);
