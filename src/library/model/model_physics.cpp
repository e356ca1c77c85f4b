// A Model's physics objects: its rigid bodies and joints leave their world before they are deleted, each once,
// and then the world's own objects go in the reverse order of their making.
#include <btBulletDynamicsCommon.h>

#include "library/model/model_state.h"
#include "library/model/model_system.h"

namespace ReZev {
namespace {

// Constraints hold their bodies: they leave the world first, so no body is touched after it is deleted.
void RemoveConstraints(btDynamicsWorld* world) {
  for (int i = world->getNumConstraints() - 1; i >= 0; --i) {
    btTypedConstraint* constraint = world->getConstraint(i);
    world->removeConstraint(constraint);
    delete constraint;
  }
}

template <typename T>
void DeleteAndClear(T*& object) {
  delete object;
  object = nullptr;
}

}  // namespace

int MV1_ReleaseModelPhysics(MODELHANDLE* model) {
  MODELBASEHANDLE* base = model->base;
  btDynamicsWorld* world = model->physics.world;
  if (world) RemoveConstraints(world);
  for (int i = 0; base && model->joints && i < base->jointCount; ++i)
    if (model->joints[i].link == 0) model->joints[i].constraint = nullptr;
  for (int i = 0; base && model->rigidBodies && i < base->rigidBodyCount; ++i) {
    MODELRIGIDBODY& record = model->rigidBodies[i];
    if (record.mode != 0) continue;
    if (record.body) {
      if (world) world->removeRigidBody(record.body);
      delete record.body;
    }
    delete record.motionState;
    delete record.shape;
    record = {record.mode, nullptr, nullptr, nullptr};
  }
  // A body the world does not drive is deleted with the world when it is in it, else here; either way its shape,
  // which no world owns, goes after the world.
  for (int i = 0; base && model->rigidBodies && i < base->rigidBodyCount; ++i) {
    MODELRIGIDBODY& record = model->rigidBodies[i];
    if (record.mode == 0 || !record.body || record.body->getBroadphaseHandle()) continue;
    delete record.body;
    delete record.motionState;
    record.body = nullptr;
    record.motionState = nullptr;
  }
  (void)MV1_DestroyPhysicsWorld(&model->physics);  // -1 only for a model that never had a world.
  for (int i = 0; base && model->rigidBodies && i < base->rigidBodyCount; ++i) {
    MODELRIGIDBODY& record = model->rigidBodies[i];
    if (record.mode == 0) continue;
    delete record.shape;
    record = {record.mode, nullptr, nullptr, nullptr};
  }
  return 0;
}

int MV1_DestroyPhysicsWorld(MODELPHYSICSWORLD* physics) {
  btDynamicsWorld* world = physics->world;
  if (!world) return -1;
  RemoveConstraints(world);
  btCollisionObjectArray& objects = world->getCollisionObjectArray();
  for (int i = world->getNumCollisionObjects() - 1; i >= 0; --i) {
    btCollisionObject* object = objects[i];
    if (btRigidBody* body = btRigidBody::upcast(object); body && body->getMotionState()) delete body->getMotionState();
    world->removeCollisionObject(object);
    delete object;
  }
  // The sixth object first and the first last.
  DeleteAndClear(physics->ground);
  DeleteAndClear(physics->world);
  DeleteAndClear(physics->solver);
  DeleteAndClear(physics->broadphase);
  DeleteAndClear(physics->dispatcher);
  DeleteAndClear(physics->configuration);
  return 0;
}

}  // namespace ReZev
