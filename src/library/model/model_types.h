#pragma once

// The records behind the two model handle types. A ModelBase (type 13) holds what every copy of one model shares:
// frames, materials, textures, meshes, triangle lists, shapes and the back end's shared vertex buffers. A Model
// (type 14) is one drawable copy with its own frame matrices, colours, visibility, shape buffers and physics.
//
// Every array is a library block owned by its record (MemAlloc / MemFree) unless a field says it is borrowed.
// Matrices of frames are 3 x 4: row i holds the i-th output coordinate's factors for x, y, z and then its
// translation. They are doubles when the draw settings ask for double precision and floats otherwise.

#include <cstdint>

#include "library/base/handle.h"

class btCollisionShape;
class btDefaultMotionState;
class btRigidBody;
class btTypedConstraint;
class btCollisionConfiguration;
class btDispatcher;
class btBroadphaseInterface;
class btConstraintSolver;
class btDynamicsWorld;

namespace ReZev {

struct ColourF {
  float r, g, b, a;
};

/// A frame's or copy's placement; which member is live follows the double-precision setting.
union MATRIX3X4 {
  float f[3][4];
  double d[3][4];
};

/// Colour scales of a frame or mesh: diffuse, ambient, specular, emissive.
struct MODELCOLOURSCALE {
  ColourF diffuse, ambient, specular, emissive;
};

/// Vertex kinds of a triangle list.
enum ModelVertexKind : uint16_t {
  kModelVertexRigid = 0,
  kModelVertexSkin4 = 1,
  kModelVertexSkin8 = 2,
  kModelVertexSkinFree = 3,  // Blended on the CPU before each draw.
};
inline constexpr int kModelVertexKinds = 4;
/// Matrices in one draw's palette: 54 of three rows.
inline constexpr int kModelPaletteMatrices = 54;
inline constexpr int kModelMaxWeights = 8;
inline constexpr int kModelMaxTexCoordSets = 8;

/// Where a frame's or mesh's change bits sit in the model's change words.
struct MODELCHANGEDESC {
  uint32_t ownBit;  // One bit of word `ownWord`.
  int32_t ownWord;
  int32_t firstWord;  // The frame's mask covers words firstWord .. firstWord + wordCount - 1.
  int32_t wordCount;
  uint32_t* masks;  // wordCount masks (borrowed from the base's data), or null when the own bit is all.
};

struct MODELFRAMEDEF {
  int32_t parent;  // -1 for a top frame.
  int32_t firstChild, nextSibling;
  float boxMin[3], boxMax[3];
  int32_t noCull;
  int32_t meshCount;
  int32_t firstMesh;
  int32_t shapeCount;  // Shapes that morph meshes of this frame.
  int32_t boneCount;   // Entries of the frame's bone-matrix array.
  MODELCHANGEDESC change;
  void* ownedBuffer;
  int32_t ownedBufferFlag;
};

struct MODELMATERIALDEF {
  int32_t type;  // 0 standard, 1 and 2 toon, 3 to 8 special.
  ColourF diffuse, ambient, specular, emissive;
  float power;
  ColourF globalAmbient;
  int32_t addColour[3];
  int32_t blendMode;       // Library blend codes; 1 alpha.
  int32_t blendParam;      // 0-255.
  int32_t textureCount;    // Diffuse textures; 0 none.
  int32_t texture;         // Index into the Model's texture slots.
  int32_t subTexture;      // Second texture, used with two or more.
  int32_t subTextureMode;  // 1 add, 2 modulate, 3 modulate 2x, else blend by texture alpha.
  int32_t normalMapCount, normalMap;
  int32_t specularMapCount, specularMap;
  int32_t toonDiffuseGradation;   // Texture index; -1 stepped ramp, -2 smooth ramp.
  int32_t toonSpecularGradation;  // The same.
  int32_t toonDiffuseBlendMode;   // 0 blend by texture alpha, 2 modulate.
  int32_t toonSpecularBlendMode;
  int32_t toonSpecularGradationMode;
  int32_t toonSecondSwitch;
  int32_t sphereMap, sphereMode;  // -1 none.
  int32_t alphaTest, alphaFunction, alphaReference;
  ColourF outlineColour;
  float outlineWidth, outlineDotWidth;
  int32_t blendColour[3];  // Blend colour factor, 0-255 each.
};

struct MODELTEXTUREDEF {
  int32_t nameFlag;
  void* names[2];
  int32_t secondFlag;
  void* secondBuffers[2];
  int32_t thirdFlag;
  void* thirdBuffers[2];
  void* furtherBuffers[2];
  HandleValue graph;
  int32_t alpha[2];            // Alpha flags of the two image kinds.
  int32_t kind;                // Which alpha flag applies.
  int32_t addressU, addressV;  // Library address modes (1 wrap .. 4 border).
  int32_t filter;              // 0 point, 1 linear, 2 anisotropic.
  float scaleU, scaleV;
};

/// A vertex as a mesh lists it.
struct MODELMESHVERTEX {
  int32_t position;     // Into the mesh definition's positions.
  int32_t normal;       // Into the mesh definition's normals.
  uint8_t diffuse[4];   // Blue, green, red, alpha.
  uint8_t specular[4];  // Blue, green, red, alpha.
  float uv[2][2];
};

struct MODELPOSITION {
  float position[3];
  int16_t bones[kModelMaxWeights];  // Into the triangle list's bones; -1 ends the list.
  float weights[kModelMaxWeights];
};

struct MODELNORMAL {
  float normal[3], tangent[3], binormal[3];
};

struct MODELVERTEXBUFFER;

struct MODELMESHDEF {
  int32_t frame;
  int32_t material;
  int32_t vertexCount;
  MODELMESHVERTEX* vertices;
  int32_t positionCount;
  MODELPOSITION* positions;
  MODELNORMAL* normals;
  int32_t texCoordSets;  // 0 to 8.
  int32_t usesVertexColours;
  int32_t vertexColoursAlpha;
  uint8_t secondList;
  uint8_t cullMode;  // 0 none, 1 back faces, 2 front faces.
  uint8_t shapeMesh;
  uint8_t positionsChanged;
  int32_t usesVertexDiffuse, usesVertexSpecular;
  int32_t firstTriList, triListCount;
  MODELCHANGEDESC change;
  void* ownedBuffer;
  int32_t ownedBufferFlag;
};

struct MODELTRILISTDEF {
  MODELMESHDEF* mesh;
  uint16_t kind;
  uint16_t sysMemStride;
  int32_t vertexCount;
  int32_t maxWeights;
  int32_t boneCount;
  int32_t* bones;          // Into the frame's bone-matrix array.
  int32_t* vertexIndices;  // Mesh vertex of each list vertex.
  uint16_t indexCount, outlineIndexCount;
  uint16_t* indices;
  uint16_t* outlineIndices;
  int32_t copiesPerBatch;  // Copies that fit in one draw; the base's copies-per-draw value limits it.
  // Placement in the shared buffers.
  MODELVERTEXBUFFER* buffer;
  int32_t firstVertex, firstIndex, firstOutlineIndex;
  // Back-end scratch of the free-bone path.
  void* sysMemVertices;
  void* outlinePositions;
  void* skinVertexBlock;
  uint8_t skinnedThisDraw;
  void* ownedBuffers[2];
  int32_t ownedBufferFlags[2];
};

struct MODELSHAPEVERTEX {
  int32_t meshVertex;  // Vertex of the shape's mesh.
  float position[3];
  float normal[3];
};

struct MODELSHAPEDEF {
  int32_t frame;
  int32_t mesh;
  int32_t mode;  // 0 weights add attachment values, 1 own weight alone, other modes are skipped.
  int32_t vertexCount;
  MODELSHAPEVERTEX* vertices;
  void* ownedBuffer;
  int32_t ownedBufferFlag;
};

struct MODELFURTHERRECORD {
  int32_t present;
  void* buffers[2];
};

struct MODELBLOCK {
  MODELBLOCK* next;
};

/// One shared vertex and index buffer of a back end.
struct MODELVERTEXBUFFER {
  int32_t vertexCount;
  int32_t indexCount;
  void* vertexData;  // CPU copies while filling.
  void* indexData;
  int32_t stride;
  void* objects;  // The back end's buffer pair.
  MODELVERTEXBUFFER* next;
  MODELVERTEXBUFFER* previous;
};

/// Lists: texture-coordinate key (9) x normal map (2) x vertex-kind key (3).
inline constexpr int kModelVertexBufferLists = 54;

struct MODELHANDLE;

struct MODELBASEHANDLE {
  HANDLEHEAD header;
  void* dataBlock;
  int32_t modelCount;
  MODELHANDLE* firstModel;
  MODELHANDLE* lastModel;
  int32_t copiesPerDraw;
  int32_t sortByMaterial;
  int32_t referenceCount;
  int32_t ownerReleased;  // The handle's own reference is gone; later deletions of the handle drop nothing.
  int32_t frameCount;
  MODELFRAMEDEF* frames;
  int32_t materialCount;
  MODELMATERIALDEF* materials;
  int32_t textureCount;
  MODELTEXTUREDEF* textures;
  int32_t texturesOwned;
  int32_t meshCount;
  MODELMESHDEF* meshes;
  int32_t shapeCount;
  MODELSHAPEDEF* shapes;
  int32_t rigidBodyCount, jointCount;
  int32_t triListCount;
  MODELTRILISTDEF* triLists;
  void* extraBuffer;
  intptr_t extraValues[9];
  int32_t furtherCount;
  MODELFURTHERRECORD* further;
  int32_t changeWordCount;
  // The back end's buffer lists.
  int32_t vertexBufferCount;
  int32_t vertexBuffersSetUp;
  int32_t listCounts[kModelVertexBufferLists];
  MODELVERTEXBUFFER* listFirst[kModelVertexBufferLists];
  MODELVERTEXBUFFER* listLast[kModelVertexBufferLists];
  int32_t creationArgument;
  MODELBLOCK* blocks;
};

struct MODELMESH;

struct MODELFRAME {
  MODELHANDLE* model;
  MODELFRAMEDEF* def;
  MODELFRAME* parent;
  MODELFRAME* firstChild;
  MODELFRAME* nextSibling;
  MATRIX3X4 matrix;  // Local to world.
  MODELMESH* meshes;
  MODELCHANGEDESC* change;
  uint8_t ownVisible, ownColourSet;
  MODELCOLOURSCALE ownColour;
  float ownOpacity;
  uint8_t visible, colourSet;
  MODELCOLOURSCALE colour;
  float opacity;
  uint8_t drawMark;
  uint8_t shapesNeedRefresh;
  int32_t textureTransformUse;
  float textureTransform[4][4];
  MATRIX3X4** boneMatrices;  // boneCount pointers (borrowed).
  void* workBuffers[4];
  uint8_t workPresent[4];
  void* workList;
};

struct MODELMESH {
  MODELFRAME* frame;
  MODELMESHDEF* def;
  MODELMATERIALDEF* material;
  MODELCHANGEDESC* change;
  uint8_t ownVisible, ownColourSet;
  MODELCOLOURSCALE ownColour;
  float ownOpacity;
  uint8_t visible, colourSet;
  MODELCOLOURSCALE colour;
  float opacity;
  uint8_t semiTransparentEvaluated, semiTransparent;
  int32_t blendModeOverride;   // -1 the material's.
  int32_t blendParamOverride;  // -1 the material's.
  float (*shapePositions)[3];  // Morphed positions and normals of each mesh position, with shapes.
  float (*shapeNormals)[3];
  void* workBuffers[2];
  uint8_t workPresent[2];
  void* workList;
};

struct MODELTEXTURE {
  MODELTEXTUREDEF* def;
  int32_t ownAlpha;
  int32_t ownGraphFlag;
  HandleValue ownGraph;
  void* ownBuffers[6];
  int32_t userGraphFlag;
  HandleValue userGraph;
  int32_t userAlpha;
};

/// One Model's per-list buffers: a CPU position block and the back end's own vertex buffer, each null when absent.
struct MODELTRILISTBUFFER {
  void* positions;
  void* vertexBuffer;
};

struct MODELATTACHSLOT {
  uint8_t used;
  uint8_t noShapes;  // Excluded from shape weights.
  struct MODELATTACHDATA* data;
};

/// What an attachment drives: frames and, per shape, a value.
struct MODELATTACHDATA {
  int32_t frameCount;
  int32_t* frames;
  float* shapeValues;  // One per shape of the base.
};

struct MODELFRAMEATTACH {
  uint8_t used;
  float blendRate;
  MODELATTACHDATA* data;
};

struct MODELRIGIDBODY {
  int32_t mode;  // 0 driven by the physics world.
  btRigidBody* body;
  btCollisionShape* shape;            // Owned.
  btDefaultMotionState* motionState;  // Owned.
};

struct MODELJOINT {
  int32_t link;
  btTypedConstraint* constraint;
};

/// The physics library's objects; the fifth is the dynamics world. Each is owned.
struct MODELPHYSICSWORLD {
  btCollisionConfiguration* configuration;
  btDispatcher* dispatcher;
  btBroadphaseInterface* broadphase;
  btConstraintSolver* solver;
  btDynamicsWorld* world;
  btCollisionShape* ground;
};

struct MODELHANDLE {
  HANDLEHEAD header;
  void* dataBlock;
  MODELHANDLE* previousModel;
  MODELHANDLE* nextModel;
  HandleValue baseHandle;
  MODELBASEHANDLE* base;
  MODELFRAME* frames;
  int32_t drawPending;
  uint8_t shapesNeedRefresh;
  uint8_t shapesOff;
  MODELRIGIDBODY* rigidBodies;
  MODELJOINT* joints;
  MODELTRILISTBUFFER* triListBuffers;
  MODELMESH* meshes;
  MODELTEXTURE* textures;
  int32_t texturesOwned;
  uint8_t workPresent[4];
  void* workBuffers[4];
  void* workList;
  int32_t attachUsed, attachSlots;
  MODELATTACHSLOT* attachments;
  MODELFRAMEATTACH* frameAttachments;  // attachSlots entries per frame.
  uint8_t frameChangeMarks[2];
  float* shapeWeights;  // One per shape of the base.
  uint32_t* changeWords;
  int32_t changeWordCount;
  // Model-wide colour and visibility.
  uint8_t visible, colourSet;
  MODELCOLOURSCALE colour;
  float opacity;
  // Draw settings.
  uint8_t multiplyAlpha;
  int32_t outlineOnly, noOutline;
  int32_t zEnable, zWrite, zFunction, zBias;
  uint8_t wireframe;
  int32_t maxAnisotropy;
  int32_t packedCopies;
  float (*packedMatrices)[3][4];  // For every copy one matrix per frame.
  MODELPHYSICSWORLD physics;
};

}  // namespace ReZev
