#pragma once

namespace ReZev {

/// Registers the model handle types and sets the model defaults at library start; 0 (a negative result would
/// fail the start).
int MV1_StartUp();
/// Deletes every model and tears the model handle types down at library end; 0.
int MV1_ShutDown();
/// Registers the "Live2DModel" type and binds the Live2D core when it is present; -1 without it, and the start
/// goes on.
int Live2D_StartUp();
int Live2D_ShutDown();

}  // namespace ReZev
