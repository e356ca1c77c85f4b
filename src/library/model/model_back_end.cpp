/*
 * Forwards each model operation to the Direct3D 9 or Direct3D 11 function of the same purpose.
 * Every dispatched call passes two small lambdas to Dispatch, which runs only the one matching
 * g_ActiveGraphicsSystem and returns its result unchanged. No state is kept here, so the choice is
 * made anew at each call.
 */
#include "library/model/model_back_end.h"

#include "library/graphics/graphics_system.h"

namespace ReZev {
namespace {

constexpr int kSystemD3D9 = 1;
constexpr int kSystemD3D11 = 2;

// Runs the body of the active back end; 0 under any other system.
template <typename D3D9, typename D3D11>
[[nodiscard]] int Dispatch(D3D9&& d3d9, D3D11&& d3d11) {
  switch (g_ActiveGraphicsSystem) {
    case kSystemD3D9:
      return d3d9();
    case kSystemD3D11:
      return d3d11();
    default:
      // Callers cannot tell this 0 from a 0 returned by a back end, so it does not prove that
      // anything was drawn or created.
      return 0;
  }
}

}  // namespace

int MV1_BackEnd_BeginDraw(MODELHANDLE* model) {
  return Dispatch([&] { return MV1_D3D9_BeginDraw(model); }, [&] { return MV1_D3D11_BeginDraw(model); });
}
int MV1_BackEnd_DrawMesh(MODELMESH* mesh, int triList) {
  return Dispatch([&] { return MV1_D3D9_DrawMesh(mesh, triList); }, [&] { return MV1_D3D11_DrawMesh(mesh, triList); });
}
int MV1_BackEnd_EndDraw() {
  return Dispatch([] { return MV1_D3D9_EndDraw(); }, [] { return MV1_D3D11_EndDraw(); });
}
// Needs no dispatch: the base is not looked at and the result is 0 under every system.
int MV1_BackEnd_ModelBaseReleased(MODELBASEHANDLE*) { return 0; }
int MV1_BackEnd_ReleaseTriListBuffers(MODELTRILISTDEF* list) {
  return Dispatch([&] { return MV1_D3D9_ReleaseTriListBuffers(list); },
                  [&] { return MV1_D3D11_ReleaseTriListBuffers(list); });
}
// The release goes to the system active now, not to the one that made the buffers, so it must
// happen before the active system changes.
int MV1_BackEnd_ReleaseModelBaseVertexBuffers(int base) {
  return Dispatch([&] { return MV1_D3D9_ReleaseModelBaseVertexBuffers(base); },
                  [&] { return MV1_D3D11_ReleaseModelBaseVertexBuffers(base); });
}
int MV1_BackEnd_ReleaseModelVertexBuffers(int model) {
  return Dispatch([&] { return MV1_D3D9_ReleaseModelVertexBuffers(model); },
                  [&] { return MV1_D3D11_ReleaseModelVertexBuffers(model); });
}
int MV1_BackEnd_CreateModelBaseVertexBuffers(int base, int argument, int async) {
  return Dispatch([&] { return MV1_D3D9_CreateModelBaseVertexBuffers(base, argument, async); },
                  [&] { return MV1_D3D11_CreateModelBaseVertexBuffers(base, argument, async); });
}
int MV1_BackEnd_CreateModelVertexBuffers(int model, int async) {
  return Dispatch([&] { return MV1_D3D9_CreateModelVertexBuffers(model, async); },
                  [&] { return MV1_D3D11_CreateModelVertexBuffers(model, async); });
}
int MV1_BackEnd_RefreshShapeVertices(int model) {
  return Dispatch([&] { return MV1_D3D9_RefreshShapeVertices(model); },
                  [&] { return MV1_D3D11_RefreshShapeVertices(model); });
}
int MV1_BackEnd_ShutDown() {
  // Direct3D 9 has no shut-down body, so its branch simply reports 0.
  return Dispatch([] { return 0; }, [] { return MV1_D3D11_ShutDown(); });
}

}  // namespace ReZev
