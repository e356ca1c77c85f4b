#pragma once

/// The screen shown while the game starts and while a reset loads: the start-up notice on a dark screen, faded in
/// before the loading and out after it. Each fade pumps the window's messages, so the window stays alive.
void FadeInLoadingScreen();
void FadeOutLoadingScreen();
