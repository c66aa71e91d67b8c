// Meteor showers. Stand-in: no showers.
#pragma once

void Meteor_Update();
