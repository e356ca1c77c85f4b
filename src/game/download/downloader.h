#pragma once

/// The URL download state.
class Game_Downloader {};
