/*
 * Separates callers from the graphics API: model code calls the MV1_BackEnd functions, and these
 * pass their arguments on to the MV1_D3D9 or MV1_D3D11 bodies declared below. A new dispatched
 * operation needs a declaration in each group.
 */
#pragma once

// The back-end-neutral model operations: each goes to the Direct3D 9 body (system 1) or the Direct3D 11 body
// (system 2) and does nothing, returning 0, under any other system.

#include "library/model/model_types.h"

namespace ReZev {

[[nodiscard]] int MV1_BackEnd_BeginDraw(MODELHANDLE* model);
[[nodiscard]] int MV1_BackEnd_DrawMesh(MODELMESH* mesh, int triList);
[[nodiscard]] int MV1_BackEnd_EndDraw();
// Has no body in either group; it returns 0 without using `base`.
[[nodiscard]] int MV1_BackEnd_ModelBaseReleased(MODELBASEHANDLE* base);
[[nodiscard]] int MV1_BackEnd_ReleaseTriListBuffers(MODELTRILISTDEF* list);
[[nodiscard]] int MV1_BackEnd_ReleaseModelBaseVertexBuffers(int base);
// `model` is a handle value; MV1_ReleaseBaseBuffers calls this for the Models of a base once the
// base's own records are gone.
[[nodiscard]] int MV1_BackEnd_ReleaseModelVertexBuffers(int model);
[[nodiscard]] int MV1_BackEnd_CreateModelBaseVertexBuffers(int base, int argument, int async);
// MV1_FinishBaseBuffers calls this for each Model that is not still loading and ignores a failure.
[[nodiscard]] int MV1_BackEnd_CreateModelVertexBuffers(int model, int async);
[[nodiscard]] int MV1_BackEnd_RefreshShapeVertices(int model);
// Reaches a body under Direct3D 11 only; under Direct3D 9 it returns 0.
[[nodiscard]] int MV1_BackEnd_ShutDown();

// Direct3D 11 bodies.
[[nodiscard]] int MV1_D3D11_BeginDraw(MODELHANDLE* model);
[[nodiscard]] int MV1_D3D11_DrawMesh(MODELMESH* mesh, int triList);
[[nodiscard]] int MV1_D3D11_EndDraw();
[[nodiscard]] int MV1_D3D11_CreateModelBaseVertexBuffers(int base, int argument, int async);
[[nodiscard]] int MV1_D3D11_CreateModelVertexBuffers(int model, int async);
[[nodiscard]] int MV1_D3D11_RefreshShapeVertices(int model);
[[nodiscard]] int MV1_D3D11_ReleaseTriListBuffers(MODELTRILISTDEF* list);
[[nodiscard]] int MV1_D3D11_ReleaseModelBaseVertexBuffers(int base);
[[nodiscard]] int MV1_D3D11_ReleaseModelVertexBuffers(int model);
[[nodiscard]] int MV1_D3D11_ShutDown();

// Direct3D 9 bodies.
[[nodiscard]] int MV1_D3D9_BeginDraw(MODELHANDLE* model);
[[nodiscard]] int MV1_D3D9_DrawMesh(MODELMESH* mesh, int triList);
[[nodiscard]] int MV1_D3D9_EndDraw();
[[nodiscard]] int MV1_D3D9_CreateModelBaseVertexBuffers(int base, int argument, int async);
[[nodiscard]] int MV1_D3D9_CreateModelVertexBuffers(int model, int async);
[[nodiscard]] int MV1_D3D9_RefreshShapeVertices(int model);
[[nodiscard]] int MV1_D3D9_ReleaseTriListBuffers(MODELTRILISTDEF* list);
[[nodiscard]] int MV1_D3D9_ReleaseModelBaseVertexBuffers(int base);
[[nodiscard]] int MV1_D3D9_ReleaseModelVertexBuffers(int model);

}  // namespace ReZev
