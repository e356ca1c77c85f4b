#pragma once

namespace ReZev {

/// 0 when input is ready (now or before), -1 when its set-up fails.
int InitInputSystem();
int TermInputSystem();
int InitInputCharBuffer();
int TermInputCharBuffer();
/// The text-input step; it may run window messages itself.
int TextInputStep();
int UpdateKeyboardStateGuarded(int flag);
int UpdatePadVibration();

}  // namespace ReZev
