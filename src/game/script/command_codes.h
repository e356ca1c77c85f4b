#pragma once

#include <cstdint>

/// The first number parameter of every script command. docs/scripting.md gives each command's parameters.
enum CommandCode : int32_t {
  kCommandNone = 0,  // an empty line; the end of every list

  // Messages, choices and the download keep the codes that the editor writes.
  kCommandMessage = 101,
  kCommandChoice = 102,
  kCommandCloseChoice = 104,
  kCommandCloseMessage = 105,
  kCommandDownload = 260,

  // Control.
  kCommandIfNumber = 1000,
  kCommandIfString = 1001,
  kCommandElse = 1002,
  kCommandEndBranch = 1003,
  kCommandChoiceCase = 1004,
  kCommandLoop = 1005,
  kCommandLoopEnd = 1006,
  kCommandBreak = 1007,
  kCommandWait = 1008,
  kCommandCallCommon = 1009,

  // Values.
  kCommandSetNumber = 1100,
  kCommandSetString = 1101,
  kCommandDatabaseRead = 1102,
  kCommandDatabaseWrite = 1103,

  // Sound.
  kCommandSoundById = 1200,
  kCommandSoundByFile = 1201,
  kCommandSoundLoad = 1202,
  kCommandSoundUnload = 1203,
  kCommandSoundTime = 1204,

  // The game.
  kCommandSave = 1300,
  kCommandLoad = 1301,
  kCommandDebugText = 1302,
  kCommandReturnToTitle = 1303,

  // Pictures.
  kCommandPictureShow = 1400,
  kCommandPictureShowCorners = 1401,
  kCommandPictureShowText = 1402,
  kCommandPictureMove = 1403,
  kCommandPictureErase = 1404,
  kCommandPictureDelayReset = 1405,
  kCommandPictureEffect = 1406,
  kCommandPictureQuery = 1407,
  kCommandScreenMask = 1408,
  kCommandPictureMoveCorners = 1409,

  // The screen.
  kCommandScreenTone = 1500,
  kCommandScreenFilter = 1501,
  kCommandScreenTransition = 1502,
  kCommandScreenSaveRegion = 1503,

  // The map and its characters.
  kCommandEventPlace = 1600,
  kCommandTransfer = 1601,
  kCommandMoveRoute = 1602,
  kCommandParty = 1603,
  kCommandEraseEvent = 1604,
  kCommandCharacterEffect = 1605,
  kCommandCharacterGraphic = 1606,
  kCommandMapScroll = 1607,
  kCommandMapShake = 1608,
  kCommandMapZoom = 1609,
  kCommandMapTiles = 1610,
  kCommandTileset = 1611,
  kCommandPositionQuery = 1612,
  kCommandPassabilityQuery = 1613,
  kCommandTerrainQuery = 1614,
};
