#pragma once

namespace ReZev {

/// The library-wide fair lock around the public start, end and message step. Recursive for its owner.
void EnterApiLock();
void UnlockApiLock();
/// Tears the lock down; the next entry sets it up again.
void DestroyApiLock();

}  // namespace ReZev
