#pragma once

#include <cstdint>

namespace ReZev {

/// The socket notification that the network pump dispatches: the socket and an event word whose low 16 bits are
/// the event (1 read, 2 write, 8 accept, 16 connect, 32 close) and whose high 16 bits the error.
constexpr unsigned kNetWorkMessage = 0x505;

/// The per-step network work: with `flag` 1 it first deletes handles that failed or were closed; then it
/// dispatches every pending socket notification. 0, at once while the layer is not started.
[[nodiscard]] int ProcessNetWorkEvents(int flag);
/// The reaction to one socket notification; 0 when no handle owns the socket.
[[nodiscard]] int NetWorkWindowMessage(void* window, unsigned message, intptr_t socket, intptr_t event_word);
/// Takes a waiting connection from the listening handle as a new handle; 1, or -1.
[[nodiscard]] int AcceptNetWork();
/// Moves the bytes that have arrived into the handle's receive ring, message by message; 0, or -1.
[[nodiscard]] int RecvSocket(int handle);
/// Sends what the handle's send ring holds as one message; 0, or -1.
[[nodiscard]] int SendSocket(int handle);
/// Logs the text with the last socket error; -1.
[[nodiscard]] int NetWorkLog(const char16_t* format, ...);
/// Ends the layer; 0, at once while it is not started.
[[nodiscard]] int TermNetWork();

}  // namespace ReZev
