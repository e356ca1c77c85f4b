#pragma once

// The back-end-neutral model operations: each goes to the Direct3D 9 body (system 1) or the Direct3D 11 body
// (system 2) and does nothing, returning 0, under any other system.

#include "library/model/model_types.h"

namespace ReZev {

int MV1_BackEnd_BeginDraw(MODELHANDLE* model);
int MV1_BackEnd_DrawMesh(MODELMESH* mesh, int triList);
int MV1_BackEnd_EndDraw();
int MV1_BackEnd_ModelBaseReleased(MODELBASEHANDLE* base);
int MV1_BackEnd_ReleaseTriListBuffers(MODELTRILISTDEF* list);
int MV1_BackEnd_ReleaseModelBaseVertexBuffers(int base);
int MV1_BackEnd_ReleaseModelVertexBuffers(int model);
int MV1_BackEnd_CreateModelBaseVertexBuffers(int base, int argument, int async);
int MV1_BackEnd_CreateModelVertexBuffers(int model, int async);
int MV1_BackEnd_RefreshShapeVertices(int model);
int MV1_BackEnd_ShutDown();

// Direct3D 11 bodies.
int MV1_D3D11_BeginDraw(MODELHANDLE* model);
int MV1_D3D11_DrawMesh(MODELMESH* mesh, int triList);
int MV1_D3D11_EndDraw();
int MV1_D3D11_CreateModelBaseVertexBuffers(int base, int argument, int async);
int MV1_D3D11_CreateModelVertexBuffers(int model, int async);
int MV1_D3D11_RefreshShapeVertices(int model);
int MV1_D3D11_ReleaseTriListBuffers(MODELTRILISTDEF* list);
int MV1_D3D11_ReleaseModelBaseVertexBuffers(int base);
int MV1_D3D11_ReleaseModelVertexBuffers(int model);
int MV1_D3D11_ShutDown();

// Direct3D 9 bodies.
int MV1_D3D9_BeginDraw(MODELHANDLE* model);
int MV1_D3D9_DrawMesh(MODELMESH* mesh, int triList);
int MV1_D3D9_EndDraw();
int MV1_D3D9_CreateModelBaseVertexBuffers(int base, int argument, int async);
int MV1_D3D9_CreateModelVertexBuffers(int model, int async);
int MV1_D3D9_RefreshShapeVertices(int model);
int MV1_D3D9_ReleaseTriListBuffers(MODELTRILISTDEF* list);
int MV1_D3D9_ReleaseModelBaseVertexBuffers(int base);
int MV1_D3D9_ReleaseModelVertexBuffers(int model);

}  // namespace ReZev
