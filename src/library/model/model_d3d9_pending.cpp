// Model drawing on Direct3D 9 is not built yet: its bodies draw nothing and report failure, and there is nothing
// of theirs to release.
#include "library/model/model_back_end.h"

namespace ReZev {

int MV1_D3D9_BeginDraw(MODELHANDLE*) { return -1; }
int MV1_D3D9_DrawMesh(MODELMESH*, int) { return -1; }
int MV1_D3D9_CreateModelBaseVertexBuffers(int, int, int) { return -1; }
int MV1_D3D9_CreateModelVertexBuffers(int, int) { return -1; }
int MV1_D3D9_RefreshShapeVertices(int) { return -1; }
int MV1_D3D9_ReleaseTriListBuffers(MODELTRILISTDEF*) { return 0; }
int MV1_D3D9_ReleaseModelBaseVertexBuffers(int) { return 0; }
int MV1_D3D9_ReleaseModelVertexBuffers(int) { return 0; }

}  // namespace ReZev
