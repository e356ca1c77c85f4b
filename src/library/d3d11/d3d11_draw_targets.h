#pragma once

// Where Direct3D 11 drawing goes: render-target slot 0 (a shadow map, a render-target graph or the screen), the
// further slots, the depth buffer that goes with the draw target, the flag that the draw target has an alpha
// channel, and the device objects and shader constants of shadow maps. Main thread only, except the creation of a
// shadow map's objects, which a loader thread reaches with its asynchronous flag.

namespace ReZev {

struct D3D11GRAPHTEXTURE;
struct GRAPHDATA;
struct GRAPHORIG;
struct SHADOWMAPDATA;
struct ID3D11ShaderResourceView;
struct ID3D11RenderTargetView;

/// Binds the draw target: `newShadowMap` when given, else `newGraph`'s first tile at slot 0's face and level,
/// else the screen; a multisampled previous graph is resolved first. -1 without a device.
[[nodiscard]] int Graphics_D3D11_SetDrawScreen(GRAPHDATA* newGraph, GRAPHDATA* oldGraph, SHADOWMAPDATA* newShadowMap);
/// Binds face `face`, level `mip` of `graph` to slot `slot` (no graph: the slot is emptied); -1 without a device
/// or programmable shaders, or for a graph that is not a render target, which leaves the slot as it was.
[[nodiscard]] int Graphics_D3D11_SetRenderTargetSlot(int slot, int graph, int face, int mip);
/// The render-target view that slot `slot` of the draw settings names, a graph or shadow map still loading waited
/// for: a shadow map's, a graph's face and level of its first tile, the cache's for the set-size value, and in slot
/// 0 the screen (its sub back buffer once there is one) for any other value. Null for an empty slot.
[[nodiscard]] ID3D11RenderTargetView* Graphics_D3D11_DrawTargetViewOfSlot(int slot);
/// The depth buffer of slot 0's target: a shadow map's own, a graph's own, the screen's for a graph of the
/// screen's size and the screen, none for a graph of another size. 0.
[[nodiscard]] int Graphics_D3D11_ApplyDepthBuffer();
/// Keeps the graphics core's draw-target alpha flag; 0.
[[nodiscard]] int Graphics_D3D11_UpdateDrawTargetAlphaFlag();
/// What was drawn into `tile`'s multisample texture at `face`, into the texture that drawing and copies read (in
/// the format of `orig`, the tile's image); nothing for a tile without one.
void Graphics_D3D11_ResolveTileMultisample(const D3D11GRAPHTEXTURE& tile, int face, const GRAPHORIG& orig);
/// Forgets the graph each render-target slot was given, at the end of the back end: a handle value of this life may
/// name another graph in the next.
void Graphics_D3D11_ForgetSlotGraphs();

/// Makes the colour and depth textures and views of a shadow map that are missing; -1 after logging why, with
/// what was made left for the release.
[[nodiscard]] int Graphics_D3D11_ShadowMap_CreateTexture(SHADOWMAPDATA* shadowMap, int async);
[[nodiscard]] int Graphics_D3D11_ShadowMap_ReleaseTexture(SHADOWMAPDATA* shadowMap);
/// The view of the texture that drawing into `shadowMap` fills, for drawing that reads it; null before it is made.
[[nodiscard]] ID3D11ShaderResourceView* Graphics_D3D11_ShadowMap_TextureView(SHADOWMAPDATA* shadowMap);
void Graphics_D3D11_ShadowMap_SetPixelConstants();
void Graphics_D3D11_ShadowMap_SetVertexConstants();
[[nodiscard]] int Graphics_D3D11_ShadowMap_SetUse();

}  // namespace ReZev
