#include "world/meteor.h"

void Meteor_Update() {}
